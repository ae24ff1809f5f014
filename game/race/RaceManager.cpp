#include "game/race/RaceManager.h"

#include "engine/app/App.h"
#include "engine/core/Check.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/car/SolidCarPhysics.h"
#include "game/kit/BaseController.h"
#include "game/kit/InputRouter.h"
#include "game/kit/LocalRoster.h"
#include "game/kit/RaceCamera.h"
#include "game/progress/ClockText.h"
#include "game/progress/ListMapAndCar.h"
#include "game/race/GameManager.h"
#include "game/race/RaceCountdown.h"
#include "game/race/RaceEnd.h"
#include "game/race/RaceSetup.h"

namespace qv::game {

void RaceManager::OnCreate() {
    Instance = this;
    _offline.Attach(this);
    RegisterCourse();
}

void RaceManager::OnRemoved() {
    if (Instance == this)
        Instance = nullptr;
    UnregisterCourse();
    // The layer table outlives the scene: the next scene gets it back as this race found it.
    if (_actorsRuleChanged) {
        const int actors = Layers::IndexOf("Actors");
        Physics::SetLayersCollide(actors, actors, _actorsCollidedBefore);
        _actorsRuleChanged = false;
    }
}

void RaceManager::OnStart() {
    QV_CHECK_ERR(gameManager && listMapAndCar,
                 "RaceManager needs its game manager and catalogue; the race is not set up");
    link().SetUp();

    // Online the checkpoints come with the map the master announces (HandleCreateMap checks them then).
    if (Checkpoints.empty() && gameManager->statusNetwork == StatusNetwork::Offline)
        Log::Warning("No checkpoints: set up the list of checkpoints on the race controller");
    if (StartPositions.empty())
        Log::Warning("List of StartPositions is empty. You should provide at least one start position.");
    if (!ClosedLoopTrack && Laps >= 2)
        Log::Warning("Track is open and doesn't loop. Laps value is > 1 in RaceManager inspector and will "
                     "ignored.");
    App::SetFrameRateTarget(300);
}

void RaceManager::OnFrame() {
    if (!_firstFrameDone) {
        _firstFrameDone = true;
        FirstFrame();
    }
}

void RaceManager::OnPhysicsStep() {
    // The clock and the rule before the countdown: the step that says "GO !" leaves the clock at 0,
    // and each later step adds the one the cars have just driven.
    RaceStep();
    _countdown.Step(*this, Time::physicsStep);
}

void RaceManager::FirstFrame() {
    _isPlaying = false;
    if (SceneObject* panel = hud.EndGamePanel.get())
        panel->SetActive(false);
    if (Button* b = hud.CameraChangeButton.get()) {
        b->RemoveAllListeners();
        b->AddListener([this] { OnCameraChange(); });
    }
    for (Label* score : {hud.ScoreText1.get(), hud.ScoreText2.get(), hud.ScoreText3.get()})
        if (score)
            score->text.clear();
    if (Button* b = hud.RespawnButton.get())
        b->object().SetActive(false);

    Players.clear();
    _playerOrder.clear();
    LocalRoster::GetOrCreate(); // where ReturnToMenu goes, online too
    for (Button* b : {hud.BackButton.get(), hud.BackToMenuButton.get()}) {
        if (!b)
            continue;
        b->RemoveAllListeners();
        b->AddListener([this] { ReturnToMenu(); });
    }
    link().Begin();
}

void RaceManager::InitTestMode() {
    RaceSetup::FillTestRoster(*this);
}

void RaceManager::BuildMap(int index) {
    RaceSetup::BuildMap(*this, index);
}

void RaceManager::ChooseBots() {
    RaceSetup::ChooseBots(*this);
}

void RaceManager::ManagerStart() {
    InitPlayers();
    UpdateNoPlayersCollisions();
    DisableControlForPlayers();
    StartCountdown();
}

void RaceManager::InitPlayers() {
    RaceSetup::SpawnGrid(*this);
}

void RaceManager::AnnounceRacer(BaseController& car, bool isBot) {
    for (auto& fn : onRacerSpawned)
        fn(car, isBot);
}

void RaceManager::SetUpCameras(const std::vector<SceneObject*>& humans,
                               const std::vector<SceneObject*>& bots) {
    std::vector<Weak<RaceCamera>> available;
    for (auto& c : CameraControllers) {
        RaceCamera* cam = c.get();
        if (!cam)
            return; // an empty entry ends the camera set-up
        cam->object().SetActive(false);
        if (humans.size() < 2 || !cam->IsSinglePlayerCamera) {
            cam->BotPlayers.assign(bots.begin(), bots.end());
            cam->HumanPlayers.assign(humans.begin(), humans.end());
            cam->RefreshTargets();
            available.emplace_back(cam);
        }
    }
    if (humans.size() == 1)
        InitRespawnButton(humans[0]->Get<BaseController>());
    _cameraControllersAvailable = available;
    if (DynamicCameras) {
        if (!_cameraControllersAvailable.empty())
            ChangeActiveCameraController(0);
        else
            Log::Error(
                "No camera available found. Please ensure at least one camera is configurated in RaceManager "
                "inspector.");
    }
    if (InputRouter* router = InputRouter::Instance.get())
        router->onChangeCamera = [this] { OnCameraChange(); };
}

void RaceManager::InitRespawnButton(BaseController* vehicle) {
    Button* b = hud.RespawnButton.get();
    if (!b || !vehicle)
        return;
    b->RemoveAllListeners();
    // Only a solid car gets the button; the other models put themselves back when stuck or lost.
    SolidCarPhysics* solid = vehicle->Get<SolidCarPhysics>();
    if (!solid)
        return;
    Weak<SolidCarPhysics> car = solid;
    b->AddListener([car] {
        if (SolidCarPhysics* c = car.get())
            c->Respawn();
    });
    b->object().SetActive(true);
}

std::vector<BaseController*> RaceManager::UpdatePlayersList() {
    return link().Racers();
}

void RaceManager::EnableControlForPlayers() {
    link().EnableControls();
}

void RaceManager::DisableControlForPlayers() {
    link().DisableControls();
}

void RaceManager::DisableControlForPlayer(BaseController* controller) {
    if (controller)
        controller->DisableControls();
}

void RaceManager::UpdateCountdownText(const std::string& text) {
    Label* label = hud.StartGameCountdown.get();
    if (!label)
        return;
    if (text.empty())
        label->object().SetActive(false);
    else
        label->text = text;
}

void RaceManager::ShowEndGameScreen(const std::string& text) {
    if (SceneObject* panel = hud.EndGamePanel.get())
        panel->SetActive(true);
    if (Label* l = hud.EndGameRanking.get())
        l->text = text;
}

void RaceManager::ReturnToMenu() {
    QV_CHECK(!_testMode, "In Test Mode, you can't quit current scene.");
    if (LocalRoster* roster = LocalRoster::Instance.get())
        roster->ReturnToLobby();
}

// One pass switches the chosen camera on and the others off, so two are not left active together.
// The index counts within the available cameras, not within CameraControllers.
void RaceManager::ChangeActiveCameraController(int index) {
    for (size_t i = 0; i < _cameraControllersAvailable.size(); ++i)
        if (RaceCamera* cam = _cameraControllersAvailable[i].get())
            cam->object().SetActive(static_cast<int>(i) == index);
}

void RaceManager::OnCameraChange() {
    if (CameraControllers.empty())
        return;
    _currentCamera = (_currentCamera + 1) % static_cast<int>(CameraControllers.size());
    ChangeActiveCameraController(_currentCamera);
}

void RaceManager::ShowClock() {
    if (Label* t = hud.timeText.get())
        t->text = ClockText(timeHandle);
}

void RaceManager::SetClockPanelShown(bool shown) {
    Label* t = hud.timeText.get();
    if (!t)
        return;
    if (Transform* panel = t->transform().parent())
        panel->object().SetActive(shown);
}

void RaceManager::UpdateNoPlayersCollisions() {
    if (!NoCollisions)
        return;
    const int actors = Layers::IndexOf("Actors");
    // The old rule is saved on the first call only; a second call would otherwise save the false
    // written below, and OnRemoved would restore that.
    if (!_actorsRuleChanged) {
        _actorsCollidedBefore = Physics::LayersCollide(actors, actors);
        _actorsRuleChanged = true;
    }
    Physics::SetLayersCollide(actors, actors, false);
}

// The running race.

void RaceManager::Go() {
    _isPlaying = true;
    for (auto& c : _cameraControllersAvailable)
        if (RaceCamera* cam = c.get())
            cam->GameHasStarted = true;
    EnableControlForPlayers();
    _currentGameTime = 0;
}

void RaceManager::RaceStep() {
    if (!_isPlaying)
        return;
    // The racers of this step: removals wait for the end of the frame, so the rule below cannot change
    // who is present and one list serves both the forgetting and the ranking.
    const std::vector<BaseController*> present = UpdatePlayersList();
    // A car removed since the last step (a leaver's, a bot taken out of the race, a car destroyed)
    // must not be in the ranking the rule reads, also where the ranking is not rebuilt below.
    ranking.Forget(present);
    _currentGameTime += Time::physicsStep;
    // The ranking first, then the rule: the rule sees a finish in the step it happened, so the race
    // time of a finisher is the sum of its laps to the step.
    if (hud.EndGamePanel)
        RankAndDetectFinish(present);
    if (_isPlaying && !link().Online()) {
        if (!_rule)
            _rule = RaceRule::ForMode(modeGame);
        _rule->Step(*this);
    }
}

void RaceManager::RankAndDetectFinish(std::vector<BaseController*> list) {
    ranking.Rank(std::move(list));
    if (ranking.order.empty())
        return;
    ranking.ShowBoard(hud.ScoreText1.get(), hud.ScoreText2.get(), hud.ScoreText3.get(), ClosedLoopTrack,
                      Laps);
    if (ranking.Finish(FirstFinisherEndsRace))
        EndRace();
}

void RaceManager::ForgetDepartedRacers() {
    if (ranking.order.empty())
        return;
    ranking.Forget(UpdatePlayersList());
}

void RaceManager::ShowNotice(const std::string& text) {
    // The end hides the notice for good: nothing shows it again over the results.
    if (_raceEnded)
        return;
    if (Label* l = hud.addTime.get()) {
        l->object().SetActive(true);
        l->text = text;
        timeActiveAddTime = 0;
    }
}

void RaceManager::NoticeTimer(float limit) {
    Label* l = hud.addTime.get();
    if (!l || !l->object().activeSelf())
        return;
    timeActiveAddTime += Time::physicsStep;
    if (timeActiveAddTime > limit) {
        l->object().SetActive(false);
        timeActiveAddTime = 0;
    }
}

// The end.

void RaceManager::EndRace() {
    // At most once: a later rule of the same step (or of any step) that would end it does nothing.
    if (_raceEnded)
        return;
    _raceEnded = true;
    _endedOnFrame = Time::frameCount;
    DisableControlForPlayers();
    _isPlaying = false;
    ShowFinalRanking(ranking.order);
}

void RaceManager::ShowFinalRanking(const std::vector<BaseController*>& list) {
    RaceEnd::ShowFinalRanking(*this, list);
}

int RaceManager::CoinsForTier(int tier, int m) {
    return RaceEnd::CoinsForTier(tier, m);
}

void RaceManager::HandleEndGameOffline() {
    DisableControlForPlayers();
    _isPlaying = false;
}

void RaceManager::HandleEndGame() {
    // A race ended by another device before this one has ranked anyone (at "GO !", or during the
    // countdown) ranks its racers in grid order, where they all still stand level.
    if (ranking.order.empty())
        ranking.order = UpdatePlayersList();
    // The device whose own ranking ended the race has written its results already: one final ranking
    // per device and race.
    EndRace();
}

} // namespace qv::game
