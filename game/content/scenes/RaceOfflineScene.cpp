#include "game/content/scenes/RaceOfflineScene.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/content/Catalogue.h"
#include "game/content/scenes/FlyOverCamera.h"
#include "game/content/scenes/RaceScreens.h"
#include "game/content/scenes/SceneServices.h"
#include "game/kit/Autopilot.h"
#include "game/kit/BaseController.h"
#include "game/kit/InputRouter.h"
#include "game/kit/RaceCamera.h"
#include "game/kit/SoundPlayer.h"
#include "game/menus/EndGameUI.h"
#include "game/menus/SettingQuality.h"
#include "game/menus/UiBuilder.h"
#include "game/progress/ListMapAndCar.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"
#include "game/race/RaceRecorder.h"

namespace qv::game {

RaceSceneOptions& RaceOptions() {
    static RaceSceneOptions options;
    return options;
}

namespace {

const Vec4 kAccent{0.98f, 0.62f, 0.1f, 1};

RaceCamera* MakeRaceCamera(const std::string& name, RaceCameraKind kind, float distance, float height,
                           float fov) {
    SceneObject* o = Scene::Create(name);
    auto* cam = o->Add<Camera>();
    cam->fieldOfView = fov;
    cam->farClip = 1500;
    o->Add<AudioListener>(); // the race is heard from the camera in use
    auto* rc = o->Add<RaceCamera>();
    rc->kind = kind;
    rc->distance = distance;
    rc->height = height;
    o->SetActive(false);
    return rc;
}

} // namespace

RaceSceneParts BuildRaceScene(StatusNetwork status) {
    RaceSceneParts parts;
    QV_CHECK_ERR_OR(Content::EnsureTemplates(), parts,
                    "The race cannot be built: the game's content did not load");
    SceneObject* catalogueObject = Scene::Create("ListMapAndCar");
    auto* catalogue = catalogueObject->Add<ListMapAndCar>();
    Content::FillCatalogue(*catalogue);

    SceneObject* gmObject = Scene::Create("GameManager");
    auto* gm = gmObject->Add<GameManager>();
    gm->statusNetwork = status;

    auto* router = Scene::Create("InputRouter")->Add<InputRouter>();
    // The kit's player of car sounds; "SoundManager" is the run's interface sound service.
    Scene::Create("SoundPlayer")->Add<SoundPlayer>();
    BuildSceneServices();

    // The scene's post-processing volume; the saved quality decides which of its effects run.
    Scene::Create("PostProcessing")->Add<PostProcessVolume>();
    // After the game manager in the scene's order, so the quality sees a race scene.
    Scene::Create("SettingQuality")->Add<SettingQuality>();

    const RaceSceneOptions& options = RaceOptions();
    SceneObject* rmObject = Scene::Create("RaceManager");
    auto* rm = rmObject->Add<RaceManager>();
    rm->gameManager = gm;
    rm->listMapAndCar = catalogue;
    rm->StartPositions = Content::StartPositions();
    rm->StartAngleDegree = Content::StartAngleDegree();
    rm->DynamicCameras = true;
    // Every racer finishes its own race and takes the place it crossed the line in; the race ends when
    // the player has finished (or by the mode's clock), not when the first bot does.
    rm->FirstFinisherEndsRace = false;

    if (options.report) {
        RaceRecorder* recorder = rmObject->Add<RaceRecorder>();
        recorder->quitOnResults = options.quitOnResults;
        recorder->resultsShown = [] {
            return EndGameUI::Instance.get() && EndGameUI::Instance.get()->shown();
        };
    }
    if (options.autopilot)
        rm->onRacerSpawned.push_back([](BaseController& car, bool bot) {
            // The human's car of this device (online, the other racers' cars are driven by their owners).
            const Player* p = car.Get<Player>();
            if (!bot && (!p || p->IsMine()))
                car.object().Add<Autopilot>();
        });

    RaceCamera* chase = MakeRaceCamera("ChaseCamera", RaceCameraKind::Chase, 6.5f, 2.6f, 62);
    RaceCamera* far = MakeRaceCamera("FarCamera", RaceCameraKind::FarChase, 11, 4.8f, 58);
    RaceCamera* bumper = MakeRaceCamera("BumperCamera", RaceCameraKind::Bumper, 0, 0, 70);
    rm->CameraControllers = {chase, far, bumper};
    gm->mainCamera = chase;

    if (options.flyCamera) {
        SceneObject* fly = Scene::Create("FlyOverCamera");
        auto* cam = fly->Add<Camera>();
        cam->farClip = 1500;
        cam->depth = 10;
        fly->Add<FlyOverCamera>()->startDistance = options.flyStartDistance;
        fly->Add<AudioListener>();
    } else {
        // Until racers are spawned the chase camera looks down the start straight from behind the grid.
        chase->object().SetActive(true);
        const Vec3 grid = rm->StartPositions.empty() ? Vec3(0) : rm->StartPositions.back();
        const Quat heading = EulerDegrees(0, static_cast<float>(rm->StartAngleDegree), 0);
        chase->transform().SetPositionAndRotation(grid - heading * kForward * 12.0f + kUp * 4.0f,
                                                  heading * EulerDegrees(10, 0, 0));
    }
    SceneObject* hud = BuildRaceHud(*rm, *gm, {.online = status == StatusNetwork::Online});
    BuildTouchControls(hud, *router);
    if (options.flyCamera)
        hud->SetActive(false); // a clear view of the track
    SceneObject* overlay = ui::Canvas("Overlay", 20);
    // The black cover faded out when the race opens; it never catches the pointer. Panels go over it:
    // an online race stays covered until its map exists, and may be paused meanwhile.
    SceneObject* cover = Scene::Create("Transition", &overlay->transform());
    ui::Fill(cover);
    auto* black = cover->Add<Image>();
    black->color = Vec4(0, 0, 0, 1);
    gm->bgTranstation = black;
    SceneObject* statusLayer = Scene::Create("StatusLayer", &overlay->transform());
    ui::Fill(statusLayer);
    BuildResults(overlay, *gm, hud);
    BuildPause(overlay, *gm); // over the results: Escape pauses there too
    parts.gameManager = gm;
    parts.raceManager = rm;
    parts.catalogue = catalogue;
    parts.hud = hud;
    parts.overlay = overlay;
    parts.statusLayer = statusLayer;
    return parts;
}

namespace {

void BuildRaceOffline() {
    BuildRaceScene(StatusNetwork::Offline);
}

} // namespace

void RegisterRaceOfflineScene() {
    Scenes::Register("RaceOffline", BuildRaceOffline);
}

} // namespace qv::game
