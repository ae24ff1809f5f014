/*
 * Switches the mode chooser's panels and buttons, saves which kind of race was picked and pays
 * coin gifts for career stars. At start the stars saved per level are summed into one stored
 * total; the gift's bar and the claim both read that total, so the sum has to come first. The
 * saved count of claimed gifts is the other shared value: it alone fixes the stars and coins of
 * the next gift. The tab and mode handlers switch the panels directly, and no field remembers
 * which page is open.
 */
#include "game/menus/ModeGameUI.h"

#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiRect.h"
#include "game/menus/Menu.h"
#include "game/menus/WatchAdsUI.h"
#include "game/progress/PrefKeys.h"
#include "game/progress/RewardAdControl.h"

#include <algorithm>

#include <string>

namespace qv::game {

// A look without a sprite keeps the image's own and changes only the tint. A null image is
// skipped, so callers can pass whatever their weak reference yields.
void ButtonLook::ApplyTo(Image* image) const {
    if (!image)
        return;
    if (sprite)
        image->sprite = sprite;
    image->color = color;
}

void ModeGameUI::Show(const Weak<SceneObject>& o, bool shown) {
    if (SceneObject* p = o.get())
        p->SetActive(shown);
}

void ModeGameUI::OnStart() {
    PrefStore& prefs = PrefStore::Main();
    // Recounted from the levels at each start, so the stored total is replaced rather than added
    // to. A level with a negative count adds nothing.
    int total = 0;
    for (int n = 0; n < kCareerLevels; ++n)
        if (const int s = prefs.GetInt(PrefKeys::StarOfLevel(n)); s > 0)
            total += s;
    prefs.SetInt(PrefKeys::TotalStar, total);
    if (Label* l = totalStar.get())
        l->text = std::to_string(total);
    Show(offlinePanel, true);
    RefreshGift();
}

int ModeGameUI::ClaimedGifts() {
    PrefStore& prefs = PrefStore::Main();
    const int stored = prefs.GetInt(PrefKeys::CountGetGift);
    const int claimed = std::clamp(stored, 0, kMaxGifts);
    if (claimed != stored) {
        // A hand-edited count would make the next gift's need and coins wrap round.
        Log::Warning("\"CountGetGift\" holds {}, outside 0 to {}; using {}", stored, kMaxGifts, claimed);
        // Writing the clamped count back keeps the same warning from coming up at the next read.
        prefs.SetInt(PrefKeys::CountGetGift, claimed);
    }
    return claimed;
}

void ModeGameUI::RefreshGift() {
    PrefStore& prefs = PrefStore::Main();
    const int claimed = ClaimedGifts();
    const int stars = prefs.GetInt(PrefKeys::TotalStar);
    // At least 3, since the count is never below 0, so the division is sound. With 2 gifts claimed
    // and 6 stars the need is 9: the bar is 200 of 300 wide, the text reads "6/9" and the coins
    // 40.
    const int need = GiftNeed(claimed);
    const float ratio = static_cast<float>(stars) / static_cast<float>(need);
    const bool full = ratio >= 1;
    Show(effectGift, full);
    if (UiRect* bar = progressBarGift.get())
        bar->SetSize(full ? kGiftBarWidth : ratio * kGiftBarWidth, kGiftBarHeight);
    if (Label* l = progressText.get())
        l->text = std::to_string(stars) + "/" + std::to_string(need);
    if (Label* l = coinGiftText.get())
        l->text = std::to_string(GiftCoins(claimed));
}

void ModeGameUI::OfflineButton() {
    greenButton.ApplyTo(offlineButton.get());
    localButton.ApplyTo(onlineButton.get());
    // The tab opens on its own first page: a chooser open under it closes, as BACK would close it.
    BackButton();
    Show(onlinePanel, false);
}

void ModeGameUI::OnlineButton() {
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 2);
    localButton.ApplyTo(offlineButton.get());
    greenButton.ApplyTo(onlineButton.get());
    Show(offlinePanel, false);
    Show(onlinePanel, true);
    Show(carreerPanel, false);
    Show(quickRacePanel, false);
    Show(buttonBack, false);
    Show(buttonPlay, false);
}

void ModeGameUI::CarreerButton() {
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 0);
    Show(carreerPanel, true);
    Show(quickRacePanel, false);
    Show(offlinePanel, false);
    Show(buttonBack, true);
    Show(buttonPlay, true);
}

void ModeGameUI::QuickRaceButton() {
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    Show(quickRacePanel, true);
    Show(carreerPanel, false);
    Show(offlinePanel, false);
    Show(buttonBack, true);
    Show(buttonPlay, true);
}

void ModeGameUI::BackButton() {
    Show(quickRacePanel, false);
    Show(carreerPanel, false);
    Show(buttonBack, false);
    Show(offlinePanel, true);
    Show(buttonPlay, false);
}

// Stars are not spent; each claim only raises the need by 3. With 10 stars and nothing claimed,
// three presses pay 30, 35 and 40 coins, and the fourth stops because it needs 12.
void ModeGameUI::ButtonGift() {
    PrefStore& prefs = PrefStore::Main();
    const int claimed = ClaimedGifts();
    if (prefs.GetInt(PrefKeys::TotalStar) < GiftNeed(claimed))
        return;
    const int gift = GiftCoins(claimed);
    {
        // The coins and the claim in one commit: a gift cut short is neither paid nor used up.
        PrefStore::Transaction claim(prefs);
        PrefKeys::AddInt(prefs, PrefKeys::Coin, gift);
        if (Menu* menu = Menu::Instance.get())
            menu->RefreshCoins();
        prefs.SetInt(PrefKeys::CountGetGift, claimed + 1);
    }
    // The popup's controller gets the plain gift, while the second label shows it fivefold: 30
    // coins read 150.
    if (WatchAdsUI* w = watchAds.get())
        w->coins = gift;
    Show(watchAdsUI, true);
    if (Label* l = watchAdsCurrentCoinsText.get())
        l->text = std::to_string(gift);
    if (Label* l = watchAdsX3CoinsText.get())
        l->text = std::to_string(5 * gift);
    RequestRewardAd();
    // Runs after the count has gone up, so the bar and coins already describe the next gift.
    RefreshGift();
}

} // namespace qv::game
