#include "game/content/scenes/RaceOfflineScene.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "game/content/Catalogue.h"
#include "game/content/scenes/FlyOverCamera.h"
#include "game/content/scenes/UiBuilder.h"
#include "game/foundations/ListMapAndCar.h"
#include "game/foundations/kit/InputRouter.h"
#include "game/foundations/kit/RaceCamera.h"
#include "game/race/RaceManager.h"
#include "game/race/RaceRecorder.h"
#include "game/race_state/GameManager.h"

namespace qv::game {

RaceSceneOptions& RaceOptions() {
    static RaceSceneOptions options;
    return options;
}

namespace {

const Vec4 kPanel{0.05f, 0.07f, 0.12f, 0.72f};
const Vec4 kAccent{0.98f, 0.62f, 0.1f, 1};
const Vec4 kButton{0.12f, 0.16f, 0.26f, 0.85f};

RaceCamera* MakeRaceCamera(const std::string& name, RaceCameraKind kind, float distance, float height, float fov) {
    SceneObject* o = Scene::Create(name);
    auto* cam = o->Add<Camera>();
    cam->fieldOfView = fov;
    cam->farClip = 1500;
    auto* rc = o->Add<RaceCamera>();
    rc->kind = kind;
    rc->distance = distance;
    rc->height = height;
    o->SetActive(false);
    return rc;
}

// The race HUD, laid out on the 1920x1080 reference canvas.
void BuildHud(RaceManager& rm) {
    using namespace ui;
    SceneObject* canvas = Canvas("HUD", 10);

    // Mode clock, top centre: its panel is shown only in timed modes.
    SceneObject* clock = Panel(canvas, "TimePanel", {{0.5f, 0}, {0, 70}, {360, 96}}, kPanel);
    rm.timeText = Text(clock, "TimeText", {{0.5f, 0.5f}, {0, 0}, {340, 90}}, "00:00:00", 60, Vec4(1));
    rm.addTime = Text(canvas, "AddTime", {{0.5f, 0}, {0, 160}, {800, 70}}, "", 46, kAccent);
    rm.addTime->object().SetActive(false);

    // Live scoreboard, top left: rank, name, lap.
    SceneObject* board = Panel(canvas, "ScorePanel", {{0, 0}, {250, 190}, {420, 230}}, kPanel);
    rm.ScoreText1 = Text(board, "ScoreText1", {{0, 0.5f}, {45, 0}, {60, 210}}, "", 30, Vec4(1), TextAlign::Left);
    rm.ScoreText2 = Text(board, "ScoreText2", {{0, 0.5f}, {210, 0}, {250, 210}}, "", 30, Vec4(1), TextAlign::Left);
    rm.ScoreText3 = Text(board, "ScoreText3", {{1, 0.5f}, {-50, 0}, {80, 210}}, "", 30, Vec4(1), TextAlign::Right);

    // Countdown over its backdrop, centre.
    SceneObject* backdrop = Panel(canvas, "CountdownBackground", {{0.5f, 0.5f}, {0, -120}, {640, 200}}, kPanel);
    rm.backgroundCountdownText = backdrop;
    rm.StartGameCountdown = Text(backdrop, "StartGameCountdown", {{0.5f, 0.5f}, {0, 0}, {620, 190}}, "", 120, kAccent);

    // End panel ("FINISH!!!") with its ranking text and a way back.
    SceneObject* end = Panel(canvas, "EndGamePanel", {{0.5f, 0.5f}, {0, 0}, {900, 620}}, kPanel);
    Text(end, "Title", {{0.5f, 0}, {0, 80}, {860, 110}}, "FINISH!!!", 96, kAccent);
    rm.EndGameRanking = Text(end, "EndGameRanking", {{0.5f, 0.5f}, {0, 20}, {820, 300}}, "", 40);
    rm.BackToMenuButton = TextButton(end, "BackToMenuButton", {{0.5f, 1}, {0, -80}, {380, 100}}, "MENU", kButton);
    rm.EndGamePanel = end;

    // Buttons: back (top left), camera and respawn (right).
    rm.BackButton = IconButton(canvas, "BackButton", {{0, 0}, {80, 70}, {110, 110}},
                               static_cast<int>(Icon::ArrowLeft), kButton);
    rm.CameraChangeButton = TextButton(canvas, "CameraChangeButton", {{1, 0}, {-130, 70}, {200, 100}}, "CAM",
                                       kButton, 36);
    rm.RespawnButton = TextButton(canvas, "RespawnButton", {{1, 0}, {-130, 190}, {200, 100}}, "RESET",
                                  kButton, 36);
}

void BuildRaceOffline() {
    if (!Content::EnsureTemplates()) {
        Log::Error("The race cannot be built: the game's content did not load");
        return;
    }
    SceneObject* catalogueObject = Scene::Create("ListMapAndCar");
    auto* catalogue = catalogueObject->Add<ListMapAndCar>();
    Content::FillCatalogue(*catalogue);

    SceneObject* gmObject = Scene::Create("GameManager");
    auto* gm = gmObject->Add<GameManager>();
    gm->statusNetwork = StatusNetwork::Offline;

    Scene::Create("InputRouter")->Add<InputRouter>();

    const RaceSceneOptions& options = RaceOptions();
    SceneObject* rmObject = Scene::Create("RaceManager");
    auto* rm = rmObject->Add<RaceManager>();
    rm->gameManager = gm;
    rm->listMapAndCar = catalogue;
    rm->StartPositions = Content::StartPositions();
    rm->StartAngleDegree = Content::StartAngleDegree();
    rm->DynamicCameras = true;

    if (options.report)
        rmObject->Add<RaceRecorder>();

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
    } else {
        // Until racers are spawned the chase camera looks down the start straight from behind the grid.
        chase->object().SetActive(true);
        const Vec3 grid = rm->StartPositions.empty() ? Vec3(0) : rm->StartPositions.back();
        const Quat heading = EulerDegrees(0, static_cast<float>(rm->StartAngleDegree), 0);
        chase->transform().SetPositionAndRotation(grid - heading * kForward * 12.0f + kUp * 4.0f,
                                                  heading * EulerDegrees(10, 0, 0));
    }
    BuildHud(*rm);
}

} // namespace

void RegisterRaceOfflineScene() { Scenes::Register("RaceOffline", BuildRaceOffline); }

} // namespace qv::game
