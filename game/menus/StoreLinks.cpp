/*
 * Turns the store data file into ready-made links. Load parses the JSON, passes each id through
 * IsApplicationId and puts the scheme in front, filling a local object that reaches the caller
 * only when every entry is valid. Game runs Load on its first call and hands out the same result
 * from then on.
 */
#include "game/menus/StoreLinks.h"

#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>

namespace qv::game {

// The casts to unsigned char matter because the character tests are undefined for negative values.
bool StoreLinks::IsApplicationId(std::string_view id) {
    if (id.empty() || id.size() > 200 || !std::isalpha(static_cast<unsigned char>(id[0])))
        return false;
    for (const char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
            return false;
    return true;
}

bool StoreLinks::Load(const std::string& path, StoreLinks& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // With exceptions switched off, malformed JSON comes back as a discarded value, which the next
    // check catches.
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = path + ": not a JSON object";
        return false;
    }
    auto id = [&](const nlohmann::json& j, const std::string& where, std::string& link) {
        if (!j.is_string() || !IsApplicationId(j.get<std::string>())) {
            error = path + ": " + where + " must be an application id (letters, digits, '_' and '.')";
            return false;
        }
        link = std::string(kScheme) + j.get<std::string>();
        return true;
    };
    StoreLinks links;
    // A bad id has already filled the message, whereas a missing key leaves it as the caller
    // passed it, so it must be empty on entry for the missing-key text to appear.
    if (!doc.contains("game") || !id(doc["game"], "\"game\"", links.game))
        return error.empty() ? (error = path + ": \"game\" is missing", false) : false;
    if (!doc.contains("otherGames") || !doc["otherGames"].is_array() ||
        doc["otherGames"].size() != static_cast<size_t>(kOtherGames)) {
        error = path + ": \"otherGames\" must list " + std::to_string(kOtherGames) + " application ids";
        return false;
    }
    for (size_t i = 0; i < doc["otherGames"].size(); ++i) {
        std::string link;
        if (!id(doc["otherGames"][i], "\"otherGames\"[" + std::to_string(i) + "]", link))
            return false;
        links.otherGames.push_back(std::move(link));
    }
    out = std::move(links);
    return true;
}

const StoreLinks& StoreLinks::Game() {
    // After a failed load otherGames has no elements, so callers must check its size before
    // indexing.
    static const StoreLinks links = [] {
        StoreLinks l;
        std::string error;
        if (!Load(std::string(QV_DATA_DIR) + "/stores.json", l, error))
            Log::Error("Store links: {}; the store buttons open nothing", error);
        return l;
    }();
    return links;
}

} // namespace qv::game
