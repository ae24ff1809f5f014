#include "game/menus/Menu.h"

#include "engine/app/App.h"
#include "engine/core/Check.h"
#include "engine/core/DeviceClock.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/UiRect.h"
#include "game/kit/CoverFade.h"
#include "game/progress/PrefKeys.h"
#include "game/progress/RewardAdControl.h"
#include "game/sound/SoundManager.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qv::game {

namespace {

PrefStore& Prefs() {
    return PrefStore::Main();
}

bool IsOk(std::string_view key) {
    return PrefKeys::IsFlagSet(Prefs().GetString(key));
}

// The whole text as a decimal integer, nothing before or after it.
template <class T> bool ParseWhole(std::string_view text, T& out) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character it cannot use, so both tests are needed: "12a"
    // leaves p short of end, while a number too large for T is reported through ec.
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// Gives null for a missing object or a missing child as well as for a missing label, so callers
// need only one test.
Label* FirstLabelOfChild(SceneObject* o, size_t child) {
    if (!o)
        return nullptr;
    const auto& kids = o->transform().children();
    if (child >= kids.size())
        return nullptr;
    return kids[child]->object().GetInChildren<Label>(true);
}

} // namespace

void Menu::OnCreate() {
    Instance = this;
}

void Menu::OnRemoved() {
    // Another menu may already have put itself into Instance through OnCreate; resetting without
    // this test would drop that one.
    if (Instance.get() == this)
        Instance.reset();
}

// In 64 bits: a hand-edited rating near the ends of int must not wrap round.
int Menu::EloLevel(int elo) {
    const int64_t d = static_cast<int64_t>(elo) - kFirstElo;
    return d < 0 ? 1 : static_cast<int>(d / kEloPerLevel + 1);
}

float Menu::EloBarWidth(int elo) {
    const int64_t d = static_cast<int64_t>(elo) - kFirstElo;
    if (d < 0)
        return 0;
    return static_cast<float>(d % kEloPerLevel) / kEloPerLevel * kEloBarWidth;
}

void Menu::OnStart() {
    PrefStore& prefs = Prefs();
    Time::scale = 1;
    // First run. Each seeding lands with its guard in one commit: never coins without the guard (seeded
    // twice) nor the guard without the coins.
    if (prefs.GetString(PrefKeys::FirstElo).empty()) {
        PrefStore::Transaction seeding(prefs);
        prefs.SetInt(PrefKeys::Elo, kFirstElo);
        prefs.SetInt(PrefKeys::Coin, kFirstCoins);
        prefs.SetString(PrefKeys::FirstElo, PrefKeys::kFlagOk);
    }
    if (prefs.GetString(PrefKeys::FirstSkin).empty()) {
        PrefStore::Transaction seeding(prefs);
        prefs.SetString(PrefKeys::Skin(0), PrefKeys::kFlagOk);
        prefs.SetString(PrefKeys::FirstSkin, PrefKeys::kFlagOk);
    }
    const int elo = prefs.GetInt(PrefKeys::Elo);
    if (UiRect* bar = progressBarElo.get())
        bar->SetSize(EloBarWidth(elo), kEloBarHeight);
    if (Label* l = levelEloText.get())
        l->text = std::to_string(EloLevel(elo));
    if (Label* l = eloText.get())
        l->text = std::to_string(elo);
    RefreshName();
    RefreshCoins();
    if (prefs.GetInt(PrefKeys::CountRateGame) > kRatePromptAfter &&
        prefs.GetString(PrefKeys::RateGame).empty()) {
        Show(panelRateGame, true);
        prefs.SetInt(PrefKeys::CountRateGame, 0);
    }
    StartSequence(TranstationStartScene(1));
    RequestRewardAd();
    // The car buttons are right from the first frame drawn (TRY stays off when no video can come).
    UpdateCarButtons();
}

void Menu::RefreshCoins() {
    if (Label* l = coinText.get())
        l->text = std::to_string(Prefs().GetInt(PrefKeys::Coin));
}

void Menu::RefreshName() {
    if (Label* l = namePlayerText.get())
        l->text = Prefs().GetString(PrefKeys::NamePlayer);
}

void Menu::Show(const Weak<SceneObject>& o, bool shown) {
    if (SceneObject* p = o.get())
        p->SetActive(shown);
}

void Menu::SetInteractable(const Weak<SceneObject>& o, bool on) {
    if (SceneObject* p = o.get())
        if (Button* b = p->Get<Button>())
            b->interactable = on;
}

void Menu::SetTryLabel(const std::string& text) {
    if (Label* l = FirstLabelOfChild(buttonTry.get(), 0))
        l->text = text;
}

int Menu::ReturnNowTimeBySecond() {
    return DeviceClock::SecondsOfDay();
}

std::string Menu::LoanText(int seconds) {
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

int Menu::LoanSecondsLeft(int car) {
    if (car < 0 || car >= kLendableCars)
        return -1;
    PrefStore& prefs = Prefs();
    const std::string tryKey = PrefKeys::TimeIDTry(car);
    const std::string stampKey = PrefKeys::TryStartUnix(car);
    const int t = prefs.GetInt(tryKey);
    const std::string stamp = prefs.GetString(stampKey);
    // Writes the "not lent" state to both keys, so the next call finds no stamp and returns at the
    // -1 test without writing again.
    auto end = [&] {
        prefs.SetInt(tryKey, -1);
        prefs.SetString(stampKey, "");
        return -1;
    };
    if (!stamp.empty()) {
        // Measured on the wall clock, so a loan runs its full ten minutes across midnight; a clock
        // set back before the loan began ends it.
        long long start = 0;
        if (!ParseWhole(std::string_view(stamp), start))
            return end();
        const long long now = static_cast<long long>(std::floor(DeviceClock::WallSeconds()));
        // A loan begun at 1000 and read at 1090 has 600 - 90 = 510 seconds left. At exactly 600
        // seconds it is over, so a running loan never reports 0.
        const long long d = now - start;
        if (d >= 0 && d < kLoanSeconds)
            return static_cast<int>(kLoanSeconds - d);
        return end();
    }
    // Without a stamp: never lent (the absent 0, or -1), or a loan of an older store measured on the
    // time of day as it always was.
    if (t == -1 || t == 0)
        return -1;
    const int now = ReturnNowTimeBySecond();
    if (std::abs(now - t) >= kLoanSeconds)
        return end();
    // Lent at second 36000 of the day and read at 36100, this gives 36000 - 36100 + 600 = 500.
    return t - now + kLoanSeconds;
}

// Sets the buttons in two passes: first by whether the car can be lent and is unowned, then the
// owned case on top. The owned block has to stay last, because for car 8 and above the first pass
// shows buy and hides start even when the car is owned.
void Menu::UpdateCarButtons() {
    PrefStore& prefs = Prefs();
    const int i = prefs.GetInt(PrefKeys::MainIDSkin);
    const std::string skin = prefs.GetString(PrefKeys::Skin(i));
    const bool owned = PrefKeys::IsFlagSet(skin);
    const bool unowned = skin.empty();
    const bool ready = IsOk(PrefKeys::RequestRewardAds);
    if (i >= kLendableCars) {
        SetInteractable(buttonTry, false);
        SetTryLabel("TRY");
        Show(buttonBuy, true);
        Show(buttonStart, false);
        Show(buttonTry, false);
    } else {
        Show(buttonTry, true);
        if (unowned) {
            Show(buttonBuy, true);
            Show(buttonStart, false);
            // Asked every frame, which keeps the countdown moving and also ends the loan: once it
            // returns -1, start stays hidden and buy stays shown as set just above. The try button
            // then waits for a ready video.
            const int left = LoanSecondsLeft(i);
            if (left < 0) {
                SetInteractable(buttonTry, ready);
                SetTryLabel("TRY");
            } else {
                SetTryLabel(LoanText(left));
                Show(buttonBuy, false);
                SetInteractable(buttonTry, false);
                Show(buttonStart, true);
            }
        }
    }
    if (owned) {
        Show(buttonBuy, false);
        SetInteractable(buttonTry, false);
        Show(buttonStart, true);
        SetTryLabel("TRY");
    }
}

void Menu::TakeModalTurns() {
    // The first frame sees which modals opened when the scene started (each decides for itself in
    // its own start); every one after the first waits, so one backdrop dims the menu, not three.
    if (!_modalsSorted) {
        _modalsSorted = true;
        for (const Weak<SceneObject>& w : modalTurns) {
            SceneObject* o = w.get();
            if (!o || !o->activeSelf())
                continue;
            if (!_modalOnScreen.get()) {
                _modalOnScreen = w;
                continue;
            }
            o->SetActive(false);
            _modalsWaiting.push_back(w);
        }
        return;
    }
    if (const SceneObject* shown = _modalOnScreen.get(); shown && shown->activeSelf())
        return;
    while (!_modalsWaiting.empty()) {
        const Weak<SceneObject> next = _modalsWaiting.front();
        _modalsWaiting.erase(_modalsWaiting.begin());
        if (SceneObject* o = next.get()) {
            o->SetActive(true);
            _modalOnScreen = next;
            return;
        }
    }
}

void Menu::OnFrame() {
    TakeModalTurns();
    UpdateCarButtons();
    // The exit question is the menu's own answer to the back key; an open panel or a field being
    // typed in takes the key first.
    if (!Ui::BackPressed())
        return;
    if (const SceneObject* exit = panelExitGame.get(); !exit || exit->activeSelf())
        return;
    Show(panelExitGame, true);
    SoundManager::ClickRight();
}

void Menu::PanelSetting() {
    Show(panelSetting, true);
    SoundManager::ClickRight();
}

void Menu::PanelMoreGames() {
    Show(panelMoreGames, true);
    SoundManager::ClickRight();
}

void Menu::PanelModeGames() {
    Show(panelModeGame, true);
    SoundManager::ClickRight();
}

void Menu::PanelEnterName() {
    Show(panelEnterName, true);
    SoundManager::ClickRight();
}

void Menu::LinkToStore(int idGame) {
    if (idGame >= 0 && idGame < static_cast<int>(storeLinks.size()))
        App::OpenLink(storeLinks[static_cast<size_t>(idGame)]);
    SoundManager::ClickRight();
}

// Only asks for the video. No loan is written here; UpdateCarButtons shows one when
// LoanSecondsLeft finds it in the store.
void Menu::ButtonTry() {
    ShowRewardAd(RewardKind::LendCar);
    SoundManager::ClickRight();
}

void Menu::ButtonBuy() {
    PrefStore& prefs = Prefs();
    // The car on show is the one bought; one already owned is not bought again (a second tap that
    // lands after the first one's purchase).
    const int car = prefs.GetInt(PrefKeys::MainIDSkin);
    if (PrefKeys::IsFlagSet(prefs.GetString(PrefKeys::Skin(car)))) {
        Log::Debug("Buy: car {} is owned already", car);
        return;
    }
    int price = 0;
    const Label* label = FirstLabelOfChild(buttonBuy.get(), 1);
    // A price that is not a whole number (a label the showroom never wrote) sells nothing.
    if (!label || !ParseWhole(std::string_view(label->text), price) || price < 0) {
        Log::Warning("Buy: the price label reads \"{}\", not a price", label ? label->text : "");
        if (SoundManager::Instance.get())
            SoundManager::Instance.get()->PlayClickWrong();
        return;
    }
    const int coins = prefs.GetInt(PrefKeys::Coin);
    if (coins < price) {
        if (SoundManager::Instance.get())
            SoundManager::Instance.get()->PlayClickWrong();
        return;
    }
    {
        // The coins and the car in one commit: a purchase cut short takes neither.
        PrefStore::Transaction purchase(prefs);
        prefs.SetInt(PrefKeys::Coin, coins - price);
        RefreshCoins();
        prefs.SetString(PrefKeys::Skin(car), PrefKeys::kFlagOk);
    }
    SoundManager::ClickRight();
}

void Menu::EnterGameplayOffline() {
    SoundManager::ClickRight();
    if (_leaving)
        return;
    _leaving = true;
    StartSequence(TranstationEndScene(1, "RaceOffline"));
}

void Menu::EnterGameplayOnline(int size) {
    SoundManager::ClickRight();
    if (_leaving)
        return;
    QV_CHECK(Scenes::Has("RaceOnline"), "Online races are not in this build");
    Prefs().SetInt(PrefKeys::SizeRoom, size);
    _leaving = true;
    StartSequence(TranstationEndScene(1, "RaceOnline"));
}

void Menu::NeverRateGame() {
    Prefs().SetString(PrefKeys::RateGame, PrefKeys::kFlagOk);
    Show(panelRateGame, false);
    SoundManager::ClickRight();
}

// Leaves the RateGame key unset, unlike the other two answers, so the prompt can return.
void Menu::LaterRateGame() {
    Show(panelRateGame, false);
    SoundManager::ClickRight();
}

void Menu::RateGame() {
    Prefs().SetString(PrefKeys::RateGame, PrefKeys::kFlagOk);
    Show(panelRateGame, false);
    if (!rateLink.empty())
        App::OpenLink(rateLink);
    SoundManager::ClickRight();
}

void Menu::Ranking() {
    SoundManager::ClickRight();
}

void Menu::ExitGame() {
    App::Quit();
    SoundManager::ClickRight();
}

Sequence Menu::TranstationStartScene(float time) {
    return FadeOutCover(bgTranstation, time);
}

Sequence Menu::TranstationEndScene(float time, std::string nameScene) {
    Image* img = bgTranstation.get();
    if (!img) {
        Scenes::Load(nameScene);
        co_return;
    }
    // The cover is the top screen on the way out: no press, key or back reaches the menu, so nothing
    // changes what is about to load.
    ShowCover(*img, true);
    img->color = Vec4(0, 0, 0, 0);
    float elapsed = 0;
    co_await NextFrame();
    for (;;) {
        img = bgTranstation.get();
        if (!img || img->color.a >= 1) {
            Scenes::Load(nameScene);
            co_return;
        }
        elapsed += Time::frameDelta;
        img->color = Vec4(0, 0, 0, Lerp(0, 1, time > 0 ? Clamp01(elapsed / time) : 1));
        co_await NextFrame();
    }
}

} // namespace qv::game
