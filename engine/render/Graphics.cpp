/*
 * Holds one process-wide list of quality levels, the index of the current one and the sample count
 * in force. The getters and SetQuality first go through EnsureLoaded, which reads the JSON file
 * once; LoadQualityLevels validates a whole file and hands the result to SetQualityLevels, which
 * swaps the list in. Either of those two called earlier also counts as loading, so the default
 * file does not replace their list later.
 */
#include "engine/render/Graphics.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include <fstream>

namespace qv {
namespace {

// The values are matched to QualityLevel by position, so reordering its fields means reordering
// these rows.
std::vector<QualityLevel> BuiltInLevels() {
    // Same as data/quality.json, so a missing data folder still gives six usable levels.
    return {
        {"Very Low", 0, 0, 1, 0.5f, 32, false},        {"Low", 512, 40, 1, 0.55f, 64, false},
        {"Medium", 1024, 70, 1, 0.6f, 128, false},     {"High", 1024, 100, 1, 0.67f, 256, false},
        {"Very High", 2048, 150, 2, 0.85f, 512, true}, {"Ultra", 4096, 200, 4, 1.0f, 1024, true},
    };
}

struct State {
    std::vector<QualityLevel> levels;
    int current = 3;
    // Held apart from the level's own count, since SetQuality may change level while the render
    // targets keep their old samples.
    int msaa = 1;
    bool loaded = false;
};

State& S() {
    static State s = [] {
        State st;
        st.levels = BuiltInLevels();
        st.msaa = st.levels[st.current].msaa;
        return st;
    }();
    return s;
}

// The levels file is read the first time anything asks for a level.
void EnsureLoaded() {
    State& s = S();
    if (s.loaded)
        return;
    // Set before the attempt, so a missing or bad file is tried and reported once and not on every
    // getter call.
    s.loaded = true;
    Graphics::LoadQualityLevels(std::string(QV_DATA_DIR) + "/quality.json");
}

} // namespace

bool Graphics::LoadQualityLevels(const std::string& path) {
    State& s = S();
    s.loaded = true;
    std::ifstream in(path);
    QV_CHECK_OR(in, false, "Quality levels: cannot open {}; using the built-in levels", path);
    // With exceptions off, a syntax error yields a discarded value, which the next test catches.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("levels") || !doc["levels"].is_array() ||
        doc["levels"].empty()) {
        Log::Warning("Quality levels: {} has no \"levels\" list; using the built-in levels", path);
        return false;
    }
    // Levels gather in a local list, so one bad entry rejects the file and leaves the list in
    // place untouched.
    std::vector<QualityLevel> levels;
    for (const auto& j : doc["levels"]) {
        QV_CHECK_OR(j.is_object() && j.contains("name") && j["name"].is_string(), false,
                    "Quality levels: an entry of {} has no name; using the built-in levels", path);
        QualityLevel l;
        try {
            l.name = j["name"].get<std::string>();
            // An absent key keeps the QualityLevel default, a number out of range is clamped (a
            // renderScale of 2 becomes 1), and a value of the wrong type throws into the catch
            // below.
            l.shadowResolution = std::clamp(j.value("shadowResolution", l.shadowResolution), 0, 8192);
            l.shadowDistance = std::max(0.0f, j.value("shadowDistance", l.shadowDistance));
            l.msaa = std::clamp(j.value("msaa", l.msaa), 1, 16);
            l.renderScale = std::clamp(j.value("renderScale", l.renderScale), 0.25f, 1.0f);
            l.particleBudget = std::max(0, j.value("particleBudget", l.particleBudget));
            l.softShadows = j.value("softShadows", l.softShadows);
        } catch (const nlohmann::json::exception& e) {
            Log::Warning("Quality levels: level \"{}\" of {} is malformed ({}); using the built-in levels",
                         l.name, path, e.what());
            return false;
        }
        levels.push_back(std::move(l));
    }
    SetQualityLevels(std::move(levels));
    return true;
}

void Graphics::SetQualityLevels(std::vector<QualityLevel> levels) {
    State& s = S();
    s.loaded = true;
    s.levels = levels.empty() ? BuiltInLevels() : std::move(levels);
    // The index must stay inside the new list: with level 3 current and two levels given, it
    // becomes 1. An empty list was replaced above, so the upper bound is at least 0.
    s.current = std::clamp(s.current, 0, static_cast<int>(s.levels.size()) - 1);
    s.msaa = s.levels[s.current].msaa;
}

void Graphics::SetQuality(int q, bool applyExpensive) {
    EnsureLoaded();
    State& s = S();
    const int clamped = std::clamp(q, 0, static_cast<int>(s.levels.size()) - 1);
    if (clamped != q)
        Log::Warning("Quality level {} does not exist; using {}", q, clamped);
    s.current = clamped;
    shadowRange = s.levels[clamped].shadowDistance;
    // Going from built-in Ultra to Low without this leaves msaa() at 4 while level().msaa says 1.
    if (applyExpensive)
        s.msaa = s.levels[clamped].msaa;
}

int Graphics::quality() {
    EnsureLoaded();
    return S().current;
}

int Graphics::qualityCount() {
    EnsureLoaded();
    return static_cast<int>(S().levels.size());
}

std::string Graphics::QualityName(int q) {
    EnsureLoaded();
    const auto& l = S().levels;
    return q >= 0 && q < static_cast<int>(l.size()) ? l[q].name : std::string();
}

// The reference points into the list, so it must not be kept across a call that replaces the
// levels.
const QualityLevel& Graphics::level() {
    EnsureLoaded();
    return S().levels[S().current];
}

const std::vector<QualityLevel>& Graphics::levels() {
    EnsureLoaded();
    return S().levels;
}

int Graphics::msaa() {
    EnsureLoaded();
    return S().msaa;
}

} // namespace qv
