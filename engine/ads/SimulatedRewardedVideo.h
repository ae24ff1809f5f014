#pragma once
// The simulated ads provider: a rewarded video that "loads" after a delay, fills or fails as its
// settings say, and shows a full-screen stand-in video (VideoOverlay) with a countdown to the reward
// and a close button. Everything runs on unscaled time (the fixed frame delta headless), so it also
// works while the game is paused at time scale 0. Whether a load fills is drawn from a random stream of
// its own, so a seeded race plays the same whatever the ad settings are.
//
// Settings come from data/ads.json, then `--ads fill=F,fail=TEXT,delay=S,length=S,close=S,
// reward=before|after`; tests set them with Configure and can inject any event.

#include "engine/ads/RewardedVideo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class VideoOverlay;

struct SimulatedAdSettings {
    float fill = 1;   ///< chance in 0..1 that a load fills (0 never, 1 always)
    std::string fail; ///< not empty: every load fails with this message
    float delay = 1;  ///< seconds (unscaled) a load takes
    float length = 5; ///< seconds (unscaled) the video must run to earn its reward
    float close = 0;  ///< seconds before the close button shows (0: at once, so it can be skipped)
    bool rewardBeforeClose = true; ///< reward reported when earned (before the close) or after the close

    /// Applies "key=value,key=value" (the --ads option) on top of these settings. False, with a message
    /// in `error`, when a key is unknown or a value is out of range; the settings are then unchanged.
    bool ApplyOptions(std::string_view text, std::string& error);
    /// Applies a JSON object with the same keys ("reward": "before" or "after"). False with a message
    /// when the file cannot be read or holds a bad value; the settings are then unchanged.
    bool ApplyFile(const std::string& path, std::string& error);
};

class SimulatedRewardedVideo final : public RewardedVideo {
public:
    enum class State { Idle, Loading, Loaded, Failed, Showing, Shown };

    explicit SimulatedRewardedVideo(std::string adUnitId);
    ~SimulatedRewardedVideo() override;

    void Load(const AdRequest& request) override;
    bool IsLoaded() const override { return _state == State::Loaded; }
    void Show() override;

    State state() const { return _state; }
    const AdRequest& request() const { return _request; }
    /// The overlay while this video shows (nullptr otherwise).
    VideoOverlay* overlay() const;

    /// Settings of every load and show from now on.
    static void Configure(const SimulatedAdSettings& settings);
    static const SimulatedAdSettings& settings();
    /// Seeds the fill stream (start-up passes the run's seed).
    static void Seed(uint64_t seed);

    // Test API: the provider's objects, and events as if the provider had reported them (queued for the
    // next frame boundary like every other event).
    static std::vector<SimulatedRewardedVideo*> Live();
    /// The most recently made object that still exists, or nullptr.
    static SimulatedRewardedVideo* Latest();
    void InjectLoaded();
    void InjectFailedToLoad(std::string message);
    void InjectOpening();
    void InjectRewarded(AdReward reward = {"Reward", 1});
    void InjectClosed();

private:
    friend class VideoOverlay;
    friend struct SimulatedAdsTicker;
    void Tick(float realDelta);
    void FinishLoad();
    // From the overlay.
    void OverlayEarned();
    void OverlayClosed(bool earned);

    State _state = State::Idle;
    AdRequest _request;
    float _loadLeft = 0;
    Weak<VideoOverlay> _overlay;
    uint64_t _serial = 0;
};

} // namespace qv
