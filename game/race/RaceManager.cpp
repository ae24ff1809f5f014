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
#include "game/foundations/ClockText.h"
#include "game/foundations/ListMapAndCar.h"
#include "game/foundations/PrefKeys.h"
#include "game/foundations/SubSkin.h"
#include "game/foundations/kit/RaceCamera.h"
#include "game/race_state/GameManager.h"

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

void RaceManager::OnCreate() { Instance = this; }

void RaceManager::OnRemoved() {
    if (Instance == this)
        Instance = nullptr;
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
        idMap = Random::Range(0, static_cast<int>(catalogue->listMap.size()));
        if (static_cast<size_t>(idMap) < catalogue->listExtraPositionXStart.size())
            for (Vec3& p : StartPositions)
                p.x += catalogue->listExtraPositionXStart[static_cast<size_t>(idMap)];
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
    }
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
    _cameraControllersAvailable = CameraControllers;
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
        Log::Warning("The catalogue has {} cars, too few for map {}; using map 0", catalogue.listCar.size(), idMap);
        idMap = 0;
    }

    const size_t m = static_cast<size_t>(idMap);
    if (m < catalogue.listExtraPositionXStart.size())
        for (Vec3& p : StartPositions)
            p.x += catalogue.listExtraPositionXStart[m];
    BuildMap(idMap);

    const int car = CheckedIndex(prefs.GetInt(PrefKeys::MainIDSkin), catalogue.listCar.size(), "car");
    TestHumanPlayers.assign(1, catalogue.listCar.empty() ? Weak<SceneObject>() : catalogue.listCar[static_cast<size_t>(car)]);

    SetClockPanelShown(modeGame != 0);
    switch (modeGame) {
        case 0: ChooseBots(); break;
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
        default: break;
    }
    if (modeGame != 3 && map)
        if (SceneObject* pickups = map->FindChild("TimeObject"))
            pickups->SetActive(false);
}

void RaceManager::BuildMap(int index) {
    ListMapAndCar& catalogue = *listMapAndCar;
    if (index < 0 || static_cast<size_t>(index) >= catalogue.listMap.size() || !catalogue.listMap[static_cast<size_t>(index)]) {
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
    Physics::SetLayersCollide(actors, actors, false);
}

} // namespace qv::game
