#pragma once
// What the screens ask of the rewarded-video controller. A screen first writes the reward it wants
// into "VideoAdRewarded" (0 lend the selected car, 1 multiply the race's coins, 2 multiply the star
// gift) and then calls ShowRewardAdNormal; whether a video is ready is published in the saved flag
// "RequestRewardAds", which the video buttons poll every frame. One controller serves the whole run:
// it registers itself while it lives and `Current()` finds it (nullptr when the scene has none).

namespace qv::game {

/// Reward kinds written to "VideoAdRewarded" before a video is shown.
enum class RewardKind { LendCar = 0, RaceCoins = 1, GiftCoins = 2 };

class RewardAdControl {
public:
    virtual ~RewardAdControl();

    /// Loads a fresh rewarded video unless one is already waiting.
    virtual void RequestRewardAdNormal() = 0;
    /// Shows the waiting video, if any; the reward follows from "VideoAdRewarded".
    virtual void ShowRewardAdNormal() = 0;

    /// The live controller, or nullptr.
    static RewardAdControl* Current();

protected:
    /// A controller calls this when it becomes the run's controller...
    void Register();
    /// ...and this when it goes (the destructor does it too).
    void Unregister();
};

/// Writes `kind` to "VideoAdRewarded" and asks the live controller to show its video (nothing when
/// there is no controller).
void ShowRewardAd(RewardKind kind);
/// Asks the live controller for a video (nothing when there is none).
void RequestRewardAd();

} // namespace qv::game
