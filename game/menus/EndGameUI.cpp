/*
 * Shows the outcome of a race and pays it out, once. The first activation sets _done, hides the
 * objects in hideWhileShown and goes to ShowOnline or ShowOffline by the GameManager's
 * statusNetwork. Both read the Result keys from the pref store and add the race's coins to the
 * purse, so the race end must have written those keys before the panel becomes active. From then
 * on OnFrame keeps the video button up to date.
 */
#include "game/menus/EndGameUI.h"

#include "engine/core/SceneObject.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/progress/ClockText.h"
#include "game/progress/PrefKeys.h"
#include "game/progress/RewardAdControl.h"
#include "game/race/GameManager.h"

#include <string>

namespace qv::game {

const char* EndGameUI::PlaceText(int place) {
    static const char* const kTexts[] = {"1ST", "2ND", "3RD", "4TH"};
    return place >= 1 && place <= 4 ? kTexts[place - 1] : "";
}

// First place gives 4 - 1 = 3 stars and third gives 1; fourth or an unknown place gives none.
int EndGameUI::StarsByPlace(int place) {
    return place >= 1 && place <= 3 ? 4 - place : 0;
}

int EndGameUI::StarsByExtraTime(float x) {
    if (x >= 8)
        return 3;
    if (x >= 4)
        return 2;
    if (x >= 0)
        return 1;
    return 0;
}

// Only the first two places move the rating; any other value, an unknown place included, leaves it
// as it is.
int EndGameUI::EloChange(int place) {
    if (place == 1)
        return 15;
    if (place == 2)
        return -7;
    return 0;
}

static void SetShown(const Weak<SceneObject>& o, bool shown) {
    if (SceneObject* obj = o.get())
        obj->SetActive(shown);
}

void EndGameUI::OnRemoved() {
    // Instance is cleared only if it still points here, so removing an old screen does not wipe
    // out one that has registered since.
    if (Instance == this)
        Instance = nullptr;
}

void EndGameUI::WatchAdsX3Coin() {
    ShowRewardAd(RewardKind::RaceCoins);
}

// While the results show, the coins video can be pressed exactly while a video is ready.
void EndGameUI::OnFrame() {
    if (!_done)
        return;
    // Read again each frame because the flag can change while the screen is up. It also takes over
    // from the false that ShowOffline and ShowOnline leave on the button.
    if (Button* ads = watchAdsButton.get())
        ads->interactable = PrefKeys::IsFlagSet(PrefStore::Main().GetString(PrefKeys::RequestRewardAds));
}

void EndGameUI::OnActivated() {
    // Without this guard, hiding the panel and showing it again would pay the coins, and online
    // the rating change, a second time.
    if (_done)
        return;
    _done = true;
    Instance = this;
    for (const Weak<SceneObject>& o : hideWhileShown)
        SetShown(o, false);
    // A scene without a GameManager is treated as offline.
    const GameManager* gm = GameManager::Instance.get();
    if (gm && gm->statusNetwork == StatusNetwork::Online)
        ShowOnline();
    else
        ShowOffline();
}

static void SetText(const Weak<Label>& l, const std::string& text) {
    if (Label* label = l.get())
        label->text = text;
}

// Lights the row from the left: with filled at 2, stars 0 and 1 are lit and star 2 stays dark. The
// labels are written on all three either way, so they must run from the easiest condition to the
// hardest.
void EndGameUI::FillStars(const std::vector<Weak<SceneObject>>& row, int filled,
                          const char* const labels[3]) {
    for (size_t j = 0; j < row.size() && j < 3; ++j) {
        SceneObject* star = row[j].get();
        if (!star)
            continue;
        if (Transform* full = star->transform().GetChild(0))
            full->object().SetActive(static_cast<int>(j) < filled);
        if (Transform* label = star->transform().GetChild(1))
            if (Label* l = label->object().GetInChildren<Label>(true))
                l->text = labels[j];
    }
}

void EndGameUI::ShowPlace(int place) {
    // A place outside 1 to 4 (a race without the local human in its ranking) shows no badge and no
    // place text, rather than reading past the badge list.
    const bool known = place >= 1 && place <= 4;
    if (Image* badge = iconPosition.get()) {
        if (known && static_cast<size_t>(place - 1) < positionSpriteList.size())
            badge->color = positionSpriteList[static_cast<size_t>(place - 1)];
        if (Label* number = badge->object().GetInChildren<Label>(true); number && known)
            number->text = std::to_string(place); // the badge's own figure, under its colour
        // Fourth place gets its colour and figure but the badge stays hidden; only the place text
        // says "4TH".
        badge->object().SetActive(known && place != 4);
    }
    if (Label* t = positionText.get()) {
        t->text = PlaceText(place);
        t->object().SetActive(known);
    }
}

void EndGameUI::ShowOffline() {
    PrefStore& prefs = PrefStore::Main();
    const std::string result = prefs.GetString(PrefKeys::ResultGame);
    SetText(titleResultGame, result);
    if (Image* bg = backgroundTitle.get()) {
        // The outcome is told by the exact title text, so these strings must match what is stored
        // under ResultGame. Any other text leaves the background as it was and counts as not won
        // below.
        if (result == "WIN!") {
            if (winSprite)
                bg->sprite = winSprite;
            bg->color = winColor;
        } else if (result == "LOSE!") {
            if (loseSprite)
                bg->sprite = loseSprite;
            bg->color = loseColor;
        }
    }
    const bool career = prefs.GetInt(PrefKeys::BigModeGame) == 0;
    const bool won = result == "WIN!";
    // The two conditions are opposites, so one button is offered and not both: next level after a
    // career win, restart after a career loss or outside the career.
    SetShown(nextLevelGO, career && won);
    SetShown(restartGO, !career || !won);

    // Mode 1 is the time trial, numbered as in CarreerUI::ModeName.
    if (prefs.GetInt(PrefKeys::ResultModeGame) == 1) {
        SetShown(result1, false);
        SetShown(result2, true);
        static const char* const kLabels[] = {"+0S", "+4S", "+8S"};
        FillStars(listStar2, StarsByExtraTime(prefs.GetFloat(PrefKeys::ResultExtraTime)), kLabels);
    } else {
        SetShown(result1, true);
        SetShown(result2, false);
        static const char* const kLabels[] = {"3RD", "2ND", "1ST"};
        const int place = prefs.GetInt(PrefKeys::ResultPosition);
        ShowPlace(place);
        FillStars(listStar1, StarsByPlace(place), kLabels);
    }
    const std::string time = ClockText(prefs.GetFloat(PrefKeys::ResultTime));
    SetText(time1, time);
    SetText(time2, time);
    const int coins = prefs.GetInt(PrefKeys::ResultCoin);
    SetText(coins1, std::to_string(coins));
    SetText(coins2, std::to_string(coins));
    PrefKeys::AddInt(prefs, PrefKeys::Coin, coins);
    if (Button* ads = watchAdsButton.get())
        ads->interactable = false;
}

void EndGameUI::ShowOnline() {
    PrefStore& prefs = PrefStore::Main();
    // The place layout, with no stars: an online race earns none.
    SetShown(result1, true);
    SetShown(result2, false);
    static const char* const kLabels[] = {"3RD", "2ND", "1ST"};
    FillStars(listStar1, 0, kLabels);
    FillStars(listStar2, 0, kLabels);
    SetText(titleResultGame, prefs.GetString(PrefKeys::ResultGame));
    const int place = prefs.GetInt(PrefKeys::ResultPosition);
    ShowPlace(place);
    SetText(time1, ClockText(prefs.GetFloat(PrefKeys::ResultTime)));
    const int change = EloChange(place);
    // The rating and the coins of the race in one commit.
    PrefStore::Transaction payout(prefs);
    // The transaction lasts until the method returns, so the rating and coin writes have to stay
    // below its declaration.
    prefs.SetInt(PrefKeys::ResultElo, change);
    const int elo = PrefKeys::AddInt(prefs, PrefKeys::Elo, change);
    // A negative change brings its own minus sign while the others need the plus written: 1015
    // with a change of 15 reads "1015[+15]", 993 with -7 reads "993[-7]", and no change shows as
    // "[+0]".
    SetText(eloText, std::to_string(elo) + (change < 0 ? "[" : "[+") + std::to_string(change) + "]");
    const int coins = prefs.GetInt(PrefKeys::ResultCoin);
    SetText(coins1, std::to_string(coins));
    PrefKeys::AddInt(prefs, PrefKeys::Coin, coins);
    if (Button* ads = watchAdsButton.get())
        ads->interactable = false;
}

} // namespace qv::game
