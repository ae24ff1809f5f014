#include "game/race/RaceManager.h"

#include "engine/app/App.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/car/SolidCarPhysics.h"
#include "game/car/SubSkin.h"
#include "game/kit/BaseController.h"
#include "game/kit/InputRouter.h"
#include "game/kit/LocalRoster.h"
#include "game/kit/RaceCamera.h"
#include "game/kit/VehicleAI.h"
#include "game/kit/VehicleInfo.h"
#include "game/progress/ClockText.h"
#include "game/progress/ListMapAndCar.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"

namespace qv::game {

RaceManager* RaceManager::Instance = nullptr;

namespace {

// A saved index must fall inside its list, or the race would be built from nothing: an index past
// the end (an edited or outdated store) is read as 0.
int CheckedIndex(int value, size_t count, std::string_view what) {
    if (value >= 0 && static_cast<size_t>(value) < count)
        return value;
    Log::Warning("Saved {} {} is outside 0..{}; using 0", what, value, count == 0 ? 0 : count - 1);
    return 0;
}

} // namespace

void RaceManager::OnCreate() {
    Instance = this;
    RegisterCourse();
    netView = Get<NetView>();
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
    GameManager* gm = gameManager.get();
    ListMapAndCar* catalogue = listMapAndCar.get();
    if (!gm || !catalogue) {
        Log::Error("RaceManager needs its game manager and catalogue; the race is not set up");
        return;
    }
    if (gm->statusNetwork == StatusNetwork::Offline) {
        SetUpOffline();
    } else {
        // Each peer draws a map; the master client's is the one announced and built (HandleCreateMap).
        idMap = Random::Range(0, static_cast<int>(catalogue->listMap.size()));
        ShiftGrid(-1, idMap);
    }

    if (Checkpoints.empty())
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
        return;
    }
    RaceStep();
}

void RaceManager::FirstFrame() {
    _isPlaying = false;
    if (SceneObject* panel = EndGamePanel.get())
        panel->SetActive(false);
    if (Button* b = CameraChangeButton.get()) {
        b->RemoveAllListeners();
        b->AddListener([this] { OnCameraChange(); });
    }
    for (Label* score : {ScoreText1.get(), ScoreText2.get(), ScoreText3.get()})
        if (score)
            score->text.clear();
    if (Button* b = RespawnButton.get())
        b->object().SetActive(false);

    Players.clear();
    _playerOrder.clear();
    _isNetworkMode = false;
    LocalRoster::GetOrCreate(); // where ReturnToMenu goes, online too
    GameManager* gm = GameManager::Instance;
    const bool online = gm && gm->statusNetwork == StatusNetwork::Online;
    BindHooks(online);
    for (Button* b : {BackButton.get(), BackToMenuButton.get()}) {
        if (!b)
            continue;
        b->RemoveAllListeners();
        b->AddListener([this] { ReturnToMenu(); });
    }
    if (online)
        return;
    if (LocalRoster::GetOrCreate().Players().empty())
        InitTestMode();
    ManagerStart();
    if (_cameraControllersAvailable.size() <= 1)
        if (Button* b = CameraChangeButton.get())
            b->object().SetActive(false);
}

void RaceManager::BindHooks(bool online) {
    if (online) {
        OnDisableControlForPlayers = [this] { DisableControlForPlayersOnline(); };
        OnEnableControlForPlayers = [this] { EnableControlForPlayersOnline(); };
        OnUpdatePlayersList = [this] { return UpdatePlayersListOnline(); };
    } else {
        OnDisableControlForPlayers = [this] { DisableControlForPlayers(); };
        OnEnableControlForPlayers = [this] { EnableControlForPlayers(); };
        OnUpdatePlayersList = [this] { return UpdatePlayersList(); };
    }
    OnDisableControlForPlayer = [this](BaseController* c) { DisableControlForPlayer(c); };
    OnUpdateCountdownText = [this](const std::string& t) { UpdateCountdownText(t); };
    OnShowEndGameScreen = [this](const std::string& t) { ShowEndGameScreen(t); };
}

void RaceManager::InitTestMode() {
    _testMode = true;
    LocalRoster& roster = LocalRoster::GetOrCreate();
    int count = 0;
    for (auto& t : TestHumanPlayers) {
        SceneObject* tmpl = t.get();
        if (!tmpl || !tmpl->Get<BaseController>()) {
            Log::Warning(
                "{} cannot be used for test mode: test mode needs a template with a racer controller",
                tmpl ? tmpl->name : std::string("(missing)"));
            continue;
        }
        const VehicleInfo* info = tmpl->Get<VehicleInfo>();
        roster.AddPlayer({count++, info ? info->LobbyName : tmpl->name, tmpl->name, -1, false});
    }
    for (auto& t : TestBotPlayers) {
        SceneObject* tmpl = t.get();
        if (!tmpl || !tmpl->Get<BaseController>() || !tmpl->Get<VehicleAI>()) {
            Log::Warning(
                "{} cannot be used for test mode: AI test mode needs a template with a racer controller "
                "and an AI driver",
                tmpl ? tmpl->name : std::string("(missing)"));
            continue;
        }
        roster.AddPlayer(
            {count++, "PLAYER#" + std::to_string(Random::Range(0, 100000)), tmpl->name, -1, true});
    }
}

void RaceManager::ManagerStart() {
    if (_isNetworkMode) {
        Log::Error("This function should not be called in network mode");
        return;
    }
    InitPlayers();
    UpdateNoPlayersCollisions();
    if (OnDisableControlForPlayers)
        OnDisableControlForPlayers();
    StartSequence(StartGameCountdownCoroutine());
}

void RaceManager::InitPlayers() {
    if (_isNetworkMode) {
        Log::Error("This function should not be called in network mode");
        return;
    }
    LocalRoster& roster = LocalRoster::GetOrCreate();
    std::vector<RosterEntry> entries;
    for (auto& [pos, e] : roster.Players())
        entries.push_back(e);
    if (BotsFirstInStartingLine)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const RosterEntry& a, const RosterEntry& b) { return a.IsBot && !b.IsBot; });

    std::vector<SceneObject*> humans, bots;
    if (entries.size() > StartPositions.size()) {
        Log::Warning(
            "You only have {} start positions in your scene but have {} players ready to start. Either "
            "remove players or add more Start positions in your scene.",
            StartPositions.size(), entries.size());
    } else {
        const Quat heading = EulerDegrees(0, static_cast<float>(StartAngleDegree), 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            const RosterEntry& e = entries[i];
            SceneObject* tmpl = nullptr;
            if (e.VehicleSelectedIndex < 0)
                tmpl = Templates::Get("vehicles/" + e.VehicleName);
            else if (static_cast<size_t>(e.VehicleSelectedIndex) < roster.AvailableVehicles.size())
                tmpl = roster.AvailableVehicles[static_cast<size_t>(e.VehicleSelectedIndex)].get();
            if (!tmpl) {
                Log::Error("There is no car template \"vehicles/{}\"", e.VehicleName);
                continue;
            }
            SceneObject* car = Spawn(*tmpl, StartPositions[i], heading);
            car->name = e.Name;
            auto* controller = car->Get<BaseController>();
            Players[e.Position] = controller;
            _playerOrder.push_back(e.Position);
            if (auto* ai = car->Get<VehicleAI>()) {
                ai->Active = e.IsBot;
                if (e.IsBot)
                    ai->Pace = BotPace();
            }
            (e.IsBot ? bots : humans).push_back(car);
            for (auto& fn : onRacerSpawned)
                if (controller)
                    fn(*controller, e.IsBot);
        }
    }
    SetUpCameras(humans, bots);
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
    if (InputRouter* router = InputRouter::Instance)
        router->onChangeCamera = [this] { OnCameraChange(); };
}

void RaceManager::InitRespawnButton(BaseController* vehicle) {
    Button* b = RespawnButton.get();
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
    std::vector<BaseController*> out;
    out.reserve(_playerOrder.size());
    for (int pos : _playerOrder)
        if (auto it = Players.find(pos); it != Players.end() && it->second)
            out.push_back(it->second.get());
    return out;
}

void RaceManager::EnableControlForPlayers() {
    if (_isNetworkMode) {
        Log::Error("This function should not be called in network mode");
        return;
    }
    const LocalRoster* roster = LocalRoster::Instance;
    const int count = roster ? static_cast<int>(roster->Players().size()) : 0;
    for (int p = 0; p < count; ++p) {
        auto it = Players.find(p);
        if (it == Players.end() || !it->second)
            continue;
        const RosterEntry* e = roster->GetPlayer(p);
        it->second->EnableControls(e && e->IsBot ? -1 : p);
    }
}

void RaceManager::DisableControlForPlayers() {
    if (_isNetworkMode) {
        Log::Error("This function should not be called in network mode");
        return;
    }
    const LocalRoster* roster = LocalRoster::Instance;
    const int count = roster ? static_cast<int>(roster->Players().size()) : 0;
    for (int p = 0; p < count; ++p)
        if (auto it = Players.find(p); it != Players.end() && it->second)
            it->second->DisableControls();
}

void RaceManager::DisableControlForPlayer(BaseController* controller) {
    if (_isNetworkMode) {
        Log::Error("This function should not be called in network mode");
        return;
    }
    if (controller)
        controller->DisableControls();
}

void RaceManager::UpdateCountdownText(const std::string& text) {
    Label* label = StartGameCountdown.get();
    if (!label)
        return;
    if (_isNetworkMode)
        Log::Error("This function should not be called in network mode");
    if (text.empty())
        label->object().SetActive(false);
    else
        label->text = text;
}

void RaceManager::ShowEndGameScreen(const std::string& text) {
    if (SceneObject* panel = EndGamePanel.get())
        panel->SetActive(true);
    if (Label* l = EndGameRanking.get())
        l->text = text;
}

void RaceManager::ReturnToMenu() {
    if (_testMode) {
        Log::Warning("In Test Mode, you can't quit current scene.");
        return;
    }
    if (LocalRoster* roster = LocalRoster::Instance)
        roster->ReturnToLobby();
}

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

void RaceManager::SetUpOffline() {
    ListMapAndCar& catalogue = *listMapAndCar;
    PrefStore& prefs = PrefStore::Main();
    const size_t maps = catalogue.listMap.size();
    const int kind = prefs.GetInt(PrefKeys::BigModeGame);
    if (kind == 0) {
        const int level = CheckedIndex(prefs.GetInt(PrefKeys::CurrentIDLevel), maps * 4, "career level");
        currentLevel = level;
        idMap = level / 4;
        modeGame = level % 4;
        prefs.SetInt(PrefKeys::ResultModeGame, modeGame);
    } else if (kind == 1) {
        idMap = CheckedIndex(prefs.GetInt(PrefKeys::Map), maps, "quick-race map");
        modeGame = CheckedIndex(prefs.GetInt(PrefKeys::QuickRaceMode), 4, "quick-race mode");
        prefs.SetInt(PrefKeys::ResultModeGame, modeGame);
    }
    // A catalogue without enough opponents for this map cannot field three bots: fall back to map 0.
    if (catalogue.listCar.size() < static_cast<size_t>(idMap) + 4) {
        Log::Warning("The catalogue has {} cars, too few for map {}; using map 0", catalogue.listCar.size(),
                     idMap);
        idMap = 0;
    }

    const size_t m = static_cast<size_t>(idMap);
    if (m < catalogue.listExtraPositionXStart.size())
        for (Vec3& p : StartPositions)
            p.x += catalogue.listExtraPositionXStart[m];
    BuildMap(idMap);

    const int car = CheckedIndex(prefs.GetInt(PrefKeys::MainIDSkin), catalogue.listCar.size(), "car");
    TestHumanPlayers.assign(1, catalogue.listCar.empty() ? Weak<SceneObject>()
                                                         : catalogue.listCar[static_cast<size_t>(car)]);

    SetClockPanelShown(modeGame != 0);
    switch (modeGame) {
        case 0:
            ChooseBots();
            break;
        case 1:
            timeHandle = m < catalogue.listTimeTrial.size() ? catalogue.listTimeTrial[m] : 0;
            ShowClock();
            break;
        case 2:
            timeHandle = 25;
            ShowClock();
            ChooseBots();
            Laps = 10;
            break;
        case 3:
            timeHandle = m < catalogue.listFirstTimeSurvival.size() ? catalogue.listFirstTimeSurvival[m] : 0;
            ShowClock();
            ChooseBots();
            break;
        default:
            break;
    }
    if (modeGame != 3 && map)
        if (SceneObject* pickups = map->FindChild("TimeObject"))
            pickups->SetActive(false);
}

void RaceManager::BuildMap(int index) {
    ListMapAndCar& catalogue = *listMapAndCar;
    if (index < 0 || static_cast<size_t>(index) >= catalogue.listMap.size() ||
        !catalogue.listMap[static_cast<size_t>(index)]) {
        Log::Error("There is no map {} in the catalogue", index);
        return;
    }
    SceneObject* copy = Spawn(*catalogue.listMap[static_cast<size_t>(index)]);
    map = copy;
    SceneObject* cps = copy->FindChild("Checkpoints");
    parentCheckpoints = cps;
    Checkpoints.clear();
    if (cps)
        for (Transform* t : cps->transform().children())
            Checkpoints.emplace_back(&t->object());
    AIWaypoints = copy->FindChild("AIWaypoints");
}

void RaceManager::ChooseBots() {
    ListMapAndCar& catalogue = *listMapAndCar;
    TestBotPlayers.clear();
    for (int k = 3; k >= 1; --k) {
        const size_t i = static_cast<size_t>(idMap + k);
        if (i >= catalogue.listCar.size() || !catalogue.listCar[i])
            continue;
        SceneObject* car = catalogue.listCar[i].get();
        // The skin goes on the catalogue's template itself, so the bot spawned from it shows it.
        if (SubSkin* skin = car->Get<SubSkin>(); skin && !skin->listSkin.empty())
            skin->Apply(Random::Range(0, static_cast<int>(skin->listSkin.size())));
        TestBotPlayers.emplace_back(car);
    }
}

float RaceManager::BotPace() const {
    const ListMapAndCar* catalogue = listMapAndCar.get();
    const size_t m = static_cast<size_t>(idMap);
    return catalogue && m < catalogue->listBotPace.size() ? catalogue->listBotPace[m] : 1.0f;
}

void RaceManager::ShowClock() {
    if (Label* t = timeText.get())
        t->text = ClockText(timeHandle);
}

void RaceManager::SetClockPanelShown(bool shown) {
    Label* t = timeText.get();
    if (!t)
        return;
    if (Transform* panel = t->transform().parent())
        panel->object().SetActive(shown);
}

void RaceManager::UpdateNoPlayersCollisions() {
    if (!NoCollisions)
        return;
    const int actors = Layers::IndexOf("Actors");
    if (!_actorsRuleChanged) {
        _actorsCollidedBefore = Physics::LayersCollide(actors, actors);
        _actorsRuleChanged = true;
    }
    Physics::SetLayersCollide(actors, actors, false);
}

} // namespace qv::game
