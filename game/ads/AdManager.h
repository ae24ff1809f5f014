#pragma once
// The rewarded-video controller: one object for the whole run (the first scene that holds one keeps
// it; copies in later scenes remove themselves). It keeps one rewarded video of the ads service loaded,
// publishes "RequestRewardAds" = "OK" while one is ready, shows it when a screen asks, and pays the
// reward the screen chose in "VideoAdRewarded" when the service reports it earned: 0 lends the
// selected car for ten minutes, 1 raises the race's coins to five times, 2 raises the star gift to five
// times. Every service callback arrives on the game thread.
//
// A payout may come after the screen that asked for it is gone (a scene load while the video showed):
// the coins are still paid from the saved keys, and only labels that still exist are written. One
// showing pays once, however often the service reports the reward.

#include "engine/core/Component.h"
#include "game/progress/RewardAdControl.h"

#include <memory>
#include <string>

namespace qv {
class RewardedVideo;
struct AdReward;
} // namespace qv

namespace qv::game {

class AdManager : public Component, public RewardAdControl {
    QV_COMPONENT(AdManager)
public:
    static inline Weak<AdManager> Instance;
    /// The video being loaded, ready or shown; owned here, destroyed when replaced.
    static std::unique_ptr<RewardedVideo> m_RewardBasedVideoAd;
    /// The rewarded-video ad unit id, a setting of the build (QV_AD_UNIT_ID).
    static const std::string m_RewardAdIdNormal;
    /// False (`--no-ads`): scenes hold the stand-in that never has a video instead.
    static inline bool videosEnabled = true;

    bool isPaused = false;

    void RequestRewardAdNormal() override;
    void ShowRewardAdNormal() override;
    /// Freezes the game (time scale 0) until `isPaused` clears, then resumes it.
    void StartPause();
    /// Local time of day in seconds, hour * 3600 + minute * 60 + second.
    static int ReturnNowTimeBySecond();

    void OnRewardBasedVideoAdLoaded();
    void OnRewardBasedVideoAdFailedToLoad(const std::string& message);
    void OnRewardBasedVideoAdOpening();
    void OnRewardBasedVideoAdClosed();
    void OnRewardBasedVideoAdRewarded(const AdReward& reward);

    void OnCreate() override;
    void OnRemoved() override;
    void OnAppQuit() override;
    void OnAppPause(bool paused) override;

private:
    Sequence PauseForVideo();
    void LendSelectedCar();
    void PayRaceCoins();
    void PayGiftCoins();
    void Subscribe(RewardedVideo& video);

    bool _rewardOwed = false; // a video was shown and has not paid yet
};

} // namespace qv::game
