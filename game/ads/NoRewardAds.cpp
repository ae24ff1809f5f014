/*
 * Stands in as the run's registered reward controller: an instance registers, clears the saved
 * ready flag and outlives its scene only if no controller is current, and showing a video just
 * writes a log line.
 */
#include "game/ads/NoRewardAds.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "game/progress/PrefKeys.h"

namespace qv::game {

void NoRewardAds::OnCreate() {
    if (RewardAdControl::Current()) {
        // The run's controller came with an earlier scene.
        Remove(&object());
        return;
    }
    Register();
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
