#include "game/race/GameManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Navigation.h"
#include "game/kit/CoverFade.h"
#include "game/kit/LocalRoster.h"
#include "game/kit/RaceCamera.h"
#include "game/progress/PrefKeys.h"
#include "game/progress/RewardAdControl.h"
#include "game/race/RaceManager.h"
#include "game/sound/SoundManager.h"

#include <algorithm>

namespace qv::game {

RaceCamera* GameManager::MainCamera() const {
    return mainCamera.get();
}

void GameManager::OnCreate() {
    Instance = this;
    RegisterSession();
    netView = Get<NetView>();
}

static void RemoveRoster() {
    if (LocalRoster* roster = LocalRoster::Instance.get()) {
        LocalRoster::Instance = nullptr;
        Remove(&roster->object());
    }
}

void GameManager::OnRemoved() {
    if (Instance == this)
        Instance = nullptr;
    UnregisterSession();
    // Leaving a race scene, by any way, ends its roster: the next race builds its own.
    RemoveRoster();
}

void GameManager::OnStart() {
    // A video for the results screen's coins button, loading while the race runs.
    RequestRewardAd();
    if (statusNetwork == StatusNetwork::Offline)
        StartSequence(TranstationStartScene(1));
}

void GameManager::PlayClick() {
    SoundManager::ClickRight();
}

bool GameManager::paused() const {
    const SceneObject* p = pauseGamePanel.get();
    return p && p->activeSelf();
}

void GameManager::OnFrame() {
    switch (statusGame) {
        case StatusGame::Nothing:
            if (Ui::BackPressed())
                PauseGame();
            break;
        case StatusGame::SearchingForPlayer:
            if (Ui::BackPressed())
                PauseGame();
            SearchingStep();
            break;
        case StatusGame::Start:
            StartStep();
            break;
        case StatusGame::Playing:
            PlayingStep();
            break;
        case StatusGame::End:
            EndStep();
            break;
    }
}

Sequence GameManager::TranstationStartScene(float time) {
    return FadeOutCover(bgTranstation, time);
}

void GameManager::MuteTempAudio(bool mute) {
    for (AudioSource* s : Scene::FindAll<AudioSource>(true))
        if (s->object().name.find("TempAudio") != std::string::npos)
            s->SetMute(mute);
}

void GameManager::PauseGame() {
    if (SceneObject* p = pauseGamePanel.get())
        p->SetActive(true);
    if (statusNetwork == StatusNetwork::Offline)
        Time::scale = 0;
    PlayClick();
    MuteTempAudio(true);
}

void GameManager::ResumeGame() {
    PlayClick();
    if (SceneObject* p = pauseGamePanel.get())
        p->SetActive(false);
    ReturnTimeScaleNormal();
    MuteTempAudio(false);
}

void GameManager::ReturnTimeScaleNormal() {
    if (Time::scale != 1)
        Time::scale = 1;
}

void GameManager::ExitGame() {
    DisconnectFromRooms();
    PlayClick();
    RemoveRoster();
    Scenes::Load("Menu");
    ReturnTimeScaleNormal();
}

void GameManager::RestartOrNextLevelGame(int type) {
    PlayClick();
    PrefStore& prefs = PrefStore::Main();
    if (type == 1) {
        // One level on from the level just raced (not from whatever the store holds now, which a
        // second press may have moved already), never past the levels the stars have opened, and the
        // career ends at its last level: next level there races the last level again.
        const int raced = RaceManager::Instance.get() ? RaceManager::Instance.get()->currentLevel
                                                      : prefs.GetInt(PrefKeys::CurrentIDLevel);
        int opened = 0;
        for (int n = 0; n <= kLastCareerLevel; ++n)
            opened += prefs.GetInt(PrefKeys::StarOfLevel(n)) > 0;
        prefs.SetInt(PrefKeys::CurrentIDLevel, std::clamp(std::min(raced + 1, opened), 0, kLastCareerLevel));
    }
    RemoveRoster();
    // A race scene must begin at time scale 1, also when the restart was chosen while paused.
    ReturnTimeScaleNormal();
    Scenes::Load("RaceOffline");
}

void GameManager::RestartGameOnlineMode() {
    PlayClick();
    DisconnectFromRooms();
    RemoveRoster();
    ReturnTimeScaleNormal();
    Scenes::Load("RaceOnline");
}

void GameManager::HandleEndGame() {
    // One results screen per race, however many ways the end was reached.
    if (_endSequenceStarted)
        return;
    _endSequenceStarted = true;
    StartSequence(EndSequence());
}

Sequence GameManager::EndSequence() {
    co_await WaitSeconds(2);
    if (SceneObject* panel = endGamePanel.get())
        panel->SetActive(true);
}

} // namespace qv::game
