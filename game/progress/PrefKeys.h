#pragma once
// Names of every saved key of the game, so that writers and readers cannot drift apart by a typo, and the
// kind each key holds, so that tools editing saved progress write what the game will read. Flags are
// strings: set when exactly "OK", clear when empty. Composite keys are a prefix followed at once by a
// decimal index with no leading zeros ("StarOfLevel" and 3 give "StarOfLevel3").

#include "engine/prefs/PrefStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::game {

struct PrefKeys {
    PrefKeys() = delete;

    /// The value of a set flag.
    static constexpr std::string_view kFlagOk = "OK";
    /// True when a flag value is exactly "OK".
    static bool IsFlagSet(std::string_view value) { return value == kFlagOk; }

    // Progress
    static constexpr std::string_view StarOfLevelPrefix =
        "StarOfLevel"; ///< int: stars 0..3 of a career level
    static constexpr std::string_view TotalLevelCompleted = "TotalLevelCompleted"; ///< int
    static constexpr std::string_view TotalStar = "TotalStar";                     ///< int
    static constexpr std::string_view CountGetGift = "CountGetGift"; ///< int: star gifts claimed

    // Currency and rating
    static constexpr std::string_view Coin = "Coin";           ///< int, seeded 2000
    static constexpr std::string_view Elo = "Elo";             ///< int, seeded 1000
    static constexpr std::string_view ResultElo = "ResultElo"; ///< int: rating change of the last online race

    // Car choice
    static constexpr std::string_view MainIDSkin = "MainIDSkin"; ///< int: selected car
    static constexpr std::string_view SubIDSkin = "SubIDSkin"; ///< int: selected sub-skin, shared by all cars
    static constexpr std::string_view SkinPrefix = "Skin";     ///< string flag: car owned
    static constexpr std::string_view TimeIDTryPrefix =
        "TimeIDTry"; ///< int: loan start, s since midnight; -1 over
    static constexpr std::string_view TryStartUnixPrefix =
        "TryStartUnix"; ///< string: loan start, wall-clock s since 1970 as decimal text; "" none

    // Race hand-over from the menu to the race
    static constexpr std::string_view BigModeGame = "BigModeGame";       ///< int: 0 career, 1 quick, 2 online
    static constexpr std::string_view CurrentIDLevel = "CurrentIDLevel"; ///< int: career level 0..47
    static constexpr std::string_view Map = "Map";                       ///< int: quick-race map
    static constexpr std::string_view QuickRaceMode = "QuickRaceMode";   ///< int: mode 0..3
    static constexpr std::string_view SizeRoom = "SizeRoom"; ///< int: racers an online room waits for
    static constexpr std::string_view TypeGame = "TypeGame"; ///< int
    static constexpr std::string_view ModeGame = "ModeGame"; ///< string: room-mode filter

    // Race results handed to the results screen
    static constexpr std::string_view ResultModeGame = "ResultModeGame"; ///< int
    static constexpr std::string_view ResultGame = "ResultGame"; ///< string: "WIN!", "LOSE!", "FINISH!"
    static constexpr std::string_view ResultCoin = "ResultCoin"; ///< int
    static constexpr std::string_view ResultPosition = "ResultPosition";   ///< int: 1-based
    static constexpr std::string_view ResultExtraTime = "ResultExtraTime"; ///< float: race clock at finish, s
    static constexpr std::string_view ResultTime = "ResultTime";           ///< float: elapsed race time, s

    // Online identity
    static constexpr std::string_view NamePlayer = "NamePlayer";           ///< string
    static constexpr std::string_view FirstPlayername = "FirstPlayername"; ///< string flag
    /// string: room server HOST:PORT (after --server and QUORVEL_SERVER; empty: the embedded one)
    static constexpr std::string_view RoomServer = "RoomServer";

    // Rewarded videos
    static constexpr std::string_view RequestRewardAds = "RequestRewardAds"; ///< string flag
    static constexpr std::string_view VideoAdRewarded = "VideoAdRewarded";   ///< int: what the video pays
    static constexpr std::string_view SuccessLoadAds = "SuccessLoadAds";     ///< string flag
    static constexpr std::string_view IDGamePopupAds = "IDGamePopupAds";     ///< int 0..20, seeded 20
    static constexpr std::string_view FirstIDGamePopupAds = "FirstIDGamePopupAds"; ///< string flag

    // Settings, rating prompt and first-run guards
    static constexpr std::string_view QualityGraphic = "QualityGraphic";           ///< int, seeded 3
    static constexpr std::string_view FirstQualityGraphic = "FirstQualityGraphic"; ///< string flag
    static constexpr std::string_view CountRateGame = "CountRateGame";             ///< int
    static constexpr std::string_view RateGame = "RateGame";                       ///< string flag
    static constexpr std::string_view FirstElo = "FirstElo";                       ///< string flag
    static constexpr std::string_view FirstSkin = "FirstSkin";                     ///< string flag

    // Composite keys. A negative index names no key: the result is empty and an error is logged.
    /// "StarOfLevel" + level.
    static std::string StarOfLevel(int level);
    /// "Skin" + car.
    static std::string Skin(int car);
    /// "TimeIDTry" + car.
    static std::string TimeIDTry(int car);
    /// "TryStartUnix" + car.
    static std::string TryStartUnix(int car);

    /// Adds `delta` to the int key `key` and returns the new value. The sum stops at the limits of a
    /// 32-bit int instead of wrapping round (a full purse plus a race's coins stays full).
    static int AddInt(PrefStore& store, std::string_view key, int delta);

    /// The kind a saved key holds; empty for a key the game does not use.
    static std::optional<PrefType> TypeOf(std::string_view key);
};

} // namespace qv::game
