#pragma once
// The rewarded-video controller of a build without videos: nothing is ever ready, so every video
// button stays off. It clears "RequestRewardAds" when it starts (a flag left by an earlier run must
// not enable a button) and logs "no video ready" when a screen asks to show one. Like the real
// controller it is one object for the whole run: a copy in a later scene removes itself.

#include "engine/core/Component.h"
#include "game/progress/RewardAdControl.h"

namespace qv::game {

class NoRewardAds : public Component, public RewardAdControl {
    QV_COMPONENT(NoRewardAds)
public:
    void RequestRewardAdNormal() override;
    void ShowRewardAdNormal() override;

    void OnCreate() override;
    void OnRemoved() override;
};

} // namespace qv::game
