/*
 * Passes screens' ad requests to the current controller through one shared pointer. The first
 * controller created registers and outlives its scene; later ones remove themselves. The one here
 * never has a video to show.
 */
#include "game/ads/NoRewardAds.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "game/foundations/PrefKeys.h"

namespace qv::game {

namespace {
RewardAdControl* gCurrent = nullptr;
} // namespace

RewardAdControl::~RewardAdControl() {
    Unregister();
}

RewardAdControl* RewardAdControl::Current() {
    return gCurrent;
}

void RewardAdControl::Register() {
    gCurrent = this;
}

void RewardAdControl::Unregister() {
    // A duplicate that never registered also gets here when destroyed, and must not clear the
    // running controller.
    if (gCurrent == this)
        gCurrent = nullptr;
}

void ShowRewardAd(RewardKind kind) {
    // Saved before showing, because the payout reads the kind back from this key.
    PrefStore::Main().SetInt(PrefKeys::VideoAdRewarded, static_cast<int>(kind));
    if (RewardAdControl* c = RewardAdControl::Current())
        c->ShowRewardAdNormal();
}

void RequestRewardAd() {
    if (RewardAdControl* c = RewardAdControl::Current())
        c->RequestRewardAdNormal();
}

void NoRewardAds::OnCreate() {
    if (RewardAdControl::Current()) {
        // The run's controller came with an earlier scene.
        Remove(&object());
        return;
    }
    Register();
    // An "OK" left by an earlier run would announce a video.
    PrefStore::Main().SetString(PrefKeys::RequestRewardAds, "");
    KeepAcrossScenes(&object());
}

void NoRewardAds::OnRemoved() {
    Unregister();
}

void NoRewardAds::RequestRewardAdNormal() {}

void NoRewardAds::ShowRewardAdNormal() {
    Log::Info("Rewarded video: no video ready");
}

} // namespace qv::game
