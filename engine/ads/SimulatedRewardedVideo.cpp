/*
 * Stands in for a real ad provider: loads succeed or fail after a set delay, and a full-screen
 * overlay plays the part of the video. Each video moves through Loading, Loaded or Failed, Showing
 * and Shown; the per-frame ticker drives the load, and the overlay drives the end of the show.
 * Settings, the fill stream and the list of live videos are shared by all instances, the list
 * without owning them. Outcomes go out through the base class's Emit methods, so state changes at
 * once while callbacks run later.
 */
#include "engine/ads/SimulatedRewardedVideo.h"

#include "engine/ads/VideoOverlay.h"
#include "engine/core/Check.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <fstream>

namespace qv {
namespace {

// Read at the moment of use, not copied per video: a Configure during a countdown leaves that
// delay alone but decides whether the load succeeds.
SimulatedAdSettings gSettings;
std::vector<SimulatedRewardedVideo*> gLive; // oldest first
uint64_t gSerial = 0;

// The fill stream: splitmix64, apart from the game's own random source.
uint64_t gFillState = 0x5A17ADFEEDull;
double NextFill() {
    uint64_t z = (gFillState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53
    // and never rounds up to 1.
    return static_cast<double>(z >> 11) * 0x1.0p-53; // [0, 1)
}

bool ParseSeconds(std::string_view key, std::string_view text, float& out, std::string& error) {
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must use up the whole text: "2.5" passes, while "2s" stops at the "s" and is
    // refused. `out` is written only on success.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0 || v > 3600) {
        error = fmt::format("{} must be a number of seconds from 0 to 3600, not \"{}\"", key, text);
        return false;
    }
    out = v;
    return true;
}

bool ParseFill(std::string_view text, float& out, std::string& error) {
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Written as a negated range so that NaN, which from_chars accepts and which fails both
    // comparisons, is refused too.
    if (ec != std::errc() || end != text.data() + text.size() || !(v >= 0 && v <= 1)) {
        error = fmt::format("fill must be a chance from 0 to 1, not \"{}\"", text);
        return false;
    }
    out = v;
    return true;
}

bool ParseReward(std::string_view text, bool& before, std::string& error) {
    if (text == "before" || text == "after") {
        before = text == "before";
        return true;
    }
    error = fmt::format("reward must be \"before\" or \"after\", not \"{}\"", text);
    return false;
}

// Shared by the option string and the JSON file, so both take the same keys and limits. A new key
// must also go into the list in the error text below.
bool Apply(SimulatedAdSettings& s, std::string_view key, std::string_view value, std::string& error) {
    if (key == "fill")
        return ParseFill(value, s.fill, error);
    if (key == "fail") {
        s.fail = std::string(value);
        return true;
    }
    if (key == "delay" || key == "length" || key == "close")
        return ParseSeconds(key, value,
                            key == "delay"    ? s.delay
                            : key == "length" ? s.length
                                              : s.close,
                            error);
    if (key == "reward")
        return ParseReward(value, s.rewardBeforeClose, error);
    error = fmt::format("unknown ad setting \"{}\" (known: fill, fail, delay, length, close, reward)", key);
    return false;
}

} // namespace

// Counts load delays down once per frame, after the frame's removals, so a load asked for in one
// frame reports at the earliest in the next.
struct SimulatedAdsTicker final : FrameSystem {
    void EndOfFrame() override {
        // Walks a copy and looks each pointer up in the live list before using it, so a video
        // destroyed or created during the walk neither leaves a dangling pointer nor upsets the
        // iteration.
        const std::vector<SimulatedRewardedVideo*> live = gLive;
        for (SimulatedRewardedVideo* v : live)
            if (std::find(gLive.begin(), gLive.end(), v) != gLive.end())
                v->Tick(Time::realFrameDelta);
    }
};
static SimulatedAdsTicker gTicker;

// Works on a copy that replaces the settings only after every item has parsed, so an error changes
// nothing. Keys not named keep their present values.
bool SimulatedAdSettings::ApplyOptions(std::string_view text, std::string& error) {
    SimulatedAdSettings next = *this;
    size_t start = 0;
    while (start <= text.size()) {
        // "fill=0.5,,delay=2" gives "fill=0.5", an empty item that is skipped, and "delay=2";
        // start then passes the end and the loop stops. A fail text therefore cannot contain a
        // comma here, though it can in a file.
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        start = comma + 1;
        if (item.empty())
            continue;
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = fmt::format("ad setting \"{}\" needs a value (key=value)", item);
            return false;
        }
        if (!Apply(next, item.substr(0, eq), item.substr(eq + 1), error))
            return false;
    }
    *this = std::move(next);
    return true;
}

bool SimulatedAdSettings::ApplyFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = fmt::format("cannot read {}", path);
        return false;
    }
    // With exceptions off, malformed JSON comes back as a discarded value and is reported through
    // `error`.
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = fmt::format("{} is not a JSON object", path);
        return false;
    }
    SimulatedAdSettings next = *this;
    for (const auto& [key, value] : doc.items()) {
        std::string text;
        if (value.is_string())
            text = value.get<std::string>();
        else if (value.is_number())
            text = fmt::format("{}", value.get<double>());
        else {
            error = fmt::format("{}: \"{}\" must be a number or a string", path, key);
            return false;
        }
        if (!Apply(next, key, text, error)) {
            error = fmt::format("{}: {}", path, error);
            return false;
        }
    }
    *this = std::move(next);
    return true;
}

SimulatedRewardedVideo::SimulatedRewardedVideo(std::string adUnitId)
    : RewardedVideo(std::move(adUnitId)), _serial(++gSerial) {
    FrameLoop::AddSystem(&gTicker);
    gLive.push_back(this);
    // The parameter hides the method of the same name and has been moved from, hence the explicit
    // this.
    Log::Info("Rewarded video created for ad unit {}", this->adUnitId());
}

SimulatedRewardedVideo::~SimulatedRewardedVideo() {
    std::erase(gLive, this);
    // A showing overlay stays up until the player closes it; it reports to nobody then.
}

void SimulatedRewardedVideo::Configure(const SimulatedAdSettings& settings) {
    gSettings = settings;
}
const SimulatedAdSettings& SimulatedRewardedVideo::settings() {
    return gSettings;
}
void SimulatedRewardedVideo::Seed(uint64_t seed) {
    // The same seed repeats the same draws, handed out in the order in which loads finish.
    gFillState = seed ^ 0xAD5EED0F17ull;
}

std::vector<SimulatedRewardedVideo*> SimulatedRewardedVideo::Live() {
    return gLive;
}
SimulatedRewardedVideo* SimulatedRewardedVideo::Latest() {
    return gLive.empty() ? nullptr : gLive.back();
}

VideoOverlay* SimulatedRewardedVideo::overlay() const {
    return _overlay.get();
}

void SimulatedRewardedVideo::Load(const AdRequest& request) {
    QV_CHECK(_state != State::Showing, "Rewarded video {}: Load while the video shows is ignored",
             adUnitId());
    // Loading again before the show drops the earlier result or countdown and starts the full
    // delay afresh.
    _request = request;
    _state = State::Loading;
    _loadLeft = gSettings.delay;
    // An instant load still reports at the next frame boundary: the event is queued, not called.
    if (_loadLeft <= 0)
        FinishLoad();
}

void SimulatedRewardedVideo::Tick(float realDelta) {
    if (_state != State::Loading)
        return;
    _loadLeft -= realDelta;
    // The tolerance absorbs float rounding: thirty steps of 1/60 taken from 0.5 may leave a tiny
    // remainder, which would cost one more frame.
    if (_loadLeft <= 1e-6f)
        FinishLoad();
}

void SimulatedRewardedVideo::FinishLoad() {
    // A set failure text wins over the fill chance and takes no draw, so it does not shift the
    // later fills.
    if (!gSettings.fail.empty()) {
        _state = State::Failed;
        EmitFailedToLoad(gSettings.fail);
        return;
    }
    // Draws stay below 1, so a fill of 1 always loads and 0 never does; at 0.3, a draw of 0.2
    // loads and one of 0.3 does not.
    if (NextFill() < gSettings.fill) {
        _state = State::Loaded;
        EmitLoaded();
        return;
    }
    _state = State::Failed;
    EmitFailedToLoad("No fill");
}

void SimulatedRewardedVideo::Show() {
    QV_CHECK(_state == State::Loaded, "Rewarded video {}: Show with no loaded video is ignored", adUnitId());
    _state = State::Showing;
    // Passing this lets the overlay report back through OverlayEarned and OverlayClosed.
    _overlay = VideoOverlay::Open(gSettings.length, gSettings.close, this);
    EmitOpening();
}

void SimulatedRewardedVideo::OverlayEarned() {
    if (gSettings.rewardBeforeClose)
        EmitRewarded({"Reward", 1});
}

// Emits closed before the reward, the reverse of the order when OverlayEarned has already sent it.
// Shown is not Loaded, so another Show needs a new Load.
void SimulatedRewardedVideo::OverlayClosed(bool earned) {
    _state = State::Shown;
    _overlay.reset();
    EmitClosed();
    if (earned && !gSettings.rewardBeforeClose)
        EmitRewarded({"Reward", 1});
}

// Skips the delay, the failure text and the fill draw. Leaving Loading also stops Tick, so a
// pending countdown reports no second result.
void SimulatedRewardedVideo::InjectLoaded() {
    _state = State::Loaded;
    EmitLoaded();
}
void SimulatedRewardedVideo::InjectFailedToLoad(std::string message) {
    _state = State::Failed;
    EmitFailedToLoad(std::move(message));
}
// This and the two injections below only queue the event; the state and any open overlay stay as
// they are.
void SimulatedRewardedVideo::InjectOpening() {
    EmitOpening();
}
void SimulatedRewardedVideo::InjectRewarded(AdReward reward) {
    EmitRewarded(std::move(reward));
}
void SimulatedRewardedVideo::InjectClosed() {
    EmitClosed();
}

} // namespace qv
