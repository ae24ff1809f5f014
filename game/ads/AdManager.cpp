#include "game/ads/AdManager.h"

#include "engine/ads/AdUnitId.h"
#include "engine/ads/RewardedVideoService.h"
#include "engine/core/Check.h"
#include "engine/core/DeviceClock.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Label.h"
#include "game/menus/EndGameUI.h"
#include "game/menus/Menu.h"
#include "game/menus/WatchAdsUI.h"
#include "game/progress/PrefKeys.h"
#include "game/sound/SoundManager.h"

#include <algorithm>
#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace qv::game {

std::unique_ptr<RewardedVideo> AdManager::m_RewardBasedVideoAd;
const std::string AdManager::m_RewardAdIdNormal = kRewardedAdUnitId;

namespace {

PrefStore& Prefs() {
    return PrefStore::Main();
}

// k times a saved amount, held to the int range like every saved sum.
int Times(int k, int amount) {
    const long long v = static_cast<long long>(k) * amount;
    return static_cast<int>(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void SetLabel(const Weak<Label>& label, int value) {
    if (Label* l = label.get())
        l->text = std::to_string(value);
}

} // namespace

void AdManager::OnCreate() {
    if (RewardAdControl::Current() || Instance) {
        Remove(&object());
        return;
    }
    Instance = this;
    Register();
    // No video of an earlier run is ready now.
    Prefs().SetString(PrefKeys::RequestRewardAds, "");
    KeepAcrossScenes(&object());
}

void AdManager::OnRemoved() {
    if (Instance != this)
        return;
    Instance = nullptr;
    Unregister();
    m_RewardBasedVideoAd.reset();
}

void AdManager::Subscribe(RewardedVideo& video) {
    video.onLoaded = [this] { OnRewardBasedVideoAdLoaded(); };
    video.onOpening = [this] { OnRewardBasedVideoAdOpening(); };
    video.onRewarded = [this](const AdReward& reward) { OnRewardBasedVideoAdRewarded(reward); };
    video.onFailedToLoad = [this](const std::string& message) { OnRewardBasedVideoAdFailedToLoad(message); };
    video.onClosed = [this] { OnRewardBasedVideoAdClosed(); };
}

void AdManager::RequestRewardAdNormal() {
    if (!Prefs().GetString(PrefKeys::RequestRewardAds).empty())
        return; // a loaded video is waiting
    // A load still running is abandoned; a video still on screen is destroyed and its closing is never
    // reported.
    if (m_RewardBasedVideoAd) {
        m_RewardBasedVideoAd->Unsubscribe();
        m_RewardBasedVideoAd.reset();
    }
    m_RewardBasedVideoAd = RewardedVideoService::Create(m_RewardAdIdNormal);
    Subscribe(*m_RewardBasedVideoAd);
    m_RewardBasedVideoAd->Load(AdRequest{{"Game"}});
}

void AdManager::ShowRewardAdNormal() {
    if (!PrefKeys::IsFlagSet(Prefs().GetString(PrefKeys::RequestRewardAds)))
        return;
    if (!m_RewardBasedVideoAd) {
        Log::Warning("\"RequestRewardAds\" reads \"OK\" but no video is loaded; nothing to show");
        Prefs().SetString(PrefKeys::RequestRewardAds, "");
        return;
    }
    _rewardOwed = true;
    m_RewardBasedVideoAd->Show();
    Prefs().SetString(PrefKeys::RequestRewardAds, "");
}

void AdManager::OnRewardBasedVideoAdLoaded() {
    Prefs().SetString(PrefKeys::RequestRewardAds, std::string(PrefKeys::kFlagOk));
    isPaused = false;
}

void AdManager::OnRewardBasedVideoAdFailedToLoad(const std::string& message) {
    isPaused = false;
    Prefs().SetString(PrefKeys::RequestRewardAds, "");
}

void AdManager::OnRewardBasedVideoAdOpening() {
    isPaused = true;
}

void AdManager::OnRewardBasedVideoAdClosed() {
    isPaused = false;
    if (PrefKeys::IsFlagSet(Prefs().GetString(PrefKeys::SuccessLoadAds)))
        Prefs().SetString(PrefKeys::SuccessLoadAds, "");
}

void AdManager::OnRewardBasedVideoAdRewarded(const AdReward&) {
    // The service's own reward type and amount mean nothing here: the screen chose the reward.
    QV_CHECK(_rewardOwed,
             "Rewarded video: a reward was reported again for the same showing; it pays nothing");
    _rewardOwed = false;
    isPaused = false;
    Prefs().SetString(PrefKeys::SuccessLoadAds, std::string(PrefKeys::kFlagOk));
    switch (Prefs().GetInt(PrefKeys::VideoAdRewarded)) {
        case 0:
            LendSelectedCar();
            break;
        case 1:
            PayRaceCoins();
            break;
        case 2:
            PayGiftCoins();
            break;
        default:
            break; // no screen asks for another kind: nothing to pay
    }
}

void AdManager::LendSelectedCar() {
    PrefStore& prefs = Prefs();
    const int car = prefs.GetInt(PrefKeys::MainIDSkin);
    PrefStore::Transaction loan(prefs);
    prefs.SetInt(PrefKeys::TimeIDTry(car), ReturnNowTimeBySecond());
    // The wall-clock start of the loan: the menu measures the ten minutes on it, across midnight too.
    prefs.SetString(PrefKeys::TryStartUnix(car),
                    fmt::format("{}", static_cast<long long>(std::floor(DeviceClock::WallSeconds()))));
    RequestRewardAdNormal();
}

void AdManager::PayRaceCoins() {
    SoundManager::ClickRight();
    PrefStore& prefs = Prefs();
    const int coins = prefs.GetInt(PrefKeys::ResultCoin);
    PrefKeys::AddInt(prefs, PrefKeys::Coin, Times(4, coins));
    // The results screen may be gone by now (its scene left while the video showed).
    if (EndGameUI* ui = EndGameUI::Instance.get()) {
        SetLabel(ui->coins1, Times(5, coins));
        SetLabel(ui->coins2, Times(5, coins));
    }
}

void AdManager::PayGiftCoins() {
    WatchAdsUI* panel = WatchAdsUI::Instance.get();
    if (!panel) {
        // The gift's size lived on the panel only; paying a guess would be worse than paying nothing.
        Log::Error("Rewarded video for a star gift, but the gift panel is gone: nothing paid");
        RequestRewardAdNormal();
        return;
    }
    SoundManager::ClickRight();
    PrefStore& prefs = Prefs();
    PrefKeys::AddInt(prefs, PrefKeys::Coin, Times(4, panel->coins));
    if (Menu* menu = Menu::Instance.get())
        menu->RefreshCoins();
    RequestRewardAdNormal();
}

int AdManager::ReturnNowTimeBySecond() {
    return DeviceClock::SecondsOfDay();
}

void AdManager::StartPause() {
    StartSequence(PauseForVideo());
}

Sequence AdManager::PauseForVideo() {
    Log::Debug("The game is paused while a video shows");
    Time::scale = 0;
    while (isPaused)
        co_await NextFrame();
    Time::scale = 1;
    Log::Debug("The video has closed: the game runs again");
}

void AdManager::OnAppQuit() {
    Prefs().SetString(PrefKeys::RequestRewardAds, "");
}

void AdManager::OnAppPause(bool paused) {
    isPaused = paused;
}

} // namespace qv::game
