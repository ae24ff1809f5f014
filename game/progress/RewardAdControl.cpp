/*
 * Passes reward-video requests on to whichever controller registered last, through one shared
 * pointer that is null when there is none.
 */
#include "game/progress/RewardAdControl.h"

#include "engine/prefs/PrefStore.h"
#include "game/progress/PrefKeys.h"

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
    // A controller that goes after another has registered must not clear its successor, so the
    // pointer is reset only by its current holder.
    if (gCurrent == this)
        gCurrent = nullptr;
}

void ShowRewardAd(RewardKind kind) {
    PrefStore::Main().SetInt(PrefKeys::VideoAdRewarded, static_cast<int>(kind));
    if (RewardAdControl* c = RewardAdControl::Current())
        c->ShowRewardAdNormal();
}

void RequestRewardAd() {
    if (RewardAdControl* c = RewardAdControl::Current())
        c->RequestRewardAdNormal();
}

} // namespace qv::game
