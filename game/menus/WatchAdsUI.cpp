/*
 * Writes the coin labels and requests a video once at start, then polls the saved ready flag every
 * frame to enable the button. A later change of the coins shows only after another ShowCoins call.
 */
#include "game/menus/WatchAdsUI.h"

#include "engine/core/SceneObject.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/progress/PrefKeys.h"
#include "game/progress/RewardAdControl.h"

#include <string>

namespace qv::game {

void WatchAdsUI::OnCreate() {
    Instance = this;
    if (Button* b = buttonWatchAds.get())
        b->AddListener([this] { ButtonWatchAdsX3(); });
}

void WatchAdsUI::OnStart() {
    ShowCoins();
    RequestRewardAd();
}

void WatchAdsUI::ShowCoins() {
    if (Label* l = currentCoinsText.get())
        l->text = std::to_string(coins);
    // The long long factor keeps 500,000,000 coins from overflowing a 32-bit int at 2,500,000,000.
    if (Label* l = x3CoinsText.get())
        l->text = std::to_string(5LL * coins);
}

void WatchAdsUI::OnFrame() {
    if (Button* b = buttonWatchAds.get())
        b->interactable = PrefKeys::IsFlagSet(PrefStore::Main().GetString(PrefKeys::RequestRewardAds));
}

void WatchAdsUI::ButtonWatchAdsX3() {
    ShowRewardAd(RewardKind::GiftCoins);
    object().SetActive(false);
}

} // namespace qv::game
