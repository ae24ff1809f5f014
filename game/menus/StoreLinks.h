#pragma once
// The app-store pages the menu opens: this game's own (rate the game) and the maker's 21 other
// games, from data/stores.json. A page is "market://details?id=" followed by an application id;
// ids are checked to be plain package names, so a data file cannot slip anything else into the link.

#include <string>
#include <string_view>
#include <vector>

namespace qv::game {

struct StoreLinks {
    static constexpr int kOtherGames = 21;
    static constexpr std::string_view kScheme = "market://details?id=";

    std::string game;                    ///< this game's store link
    std::vector<std::string> otherGames; ///< kOtherGames store links

    /// True for an id of letters, digits, '_' and '.' that starts with a letter.
    static bool IsApplicationId(std::string_view id);
    /// Reads the file; false with a message naming the file and the entry on bad input.
    static bool Load(const std::string& path, StoreLinks& out, std::string& error);
    /// The links of data/stores.json; empty (logged) when the file is unusable.
    static const StoreLinks& Game();
};

} // namespace qv::game
