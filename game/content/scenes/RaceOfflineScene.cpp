#include "game/content/scenes/RaceOfflineScene.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "game/content/Catalogue.h"
#include "game/content/scenes/FlyOverCamera.h"
#include "game/content/scenes/SceneServices.h"
#include "game/content/scenes/UiBuilder.h"
#include "game/foundations/ListMapAndCar.h"
#include "game/foundations/PrefKeys.h"
#include "game/foundations/kit/InputRouter.h"
#include "game/foundations/kit/SoundPlayer.h"
#include "game/foundations/kit/RaceCamera.h"
#include "game/menus/EndGameUI.h"
#include "game/race/Autopilot.h"
#include "game/race/BaseController.h"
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

// The race HUD, laid out on the 1920x1080 reference canvas.
SceneObject* BuildHud(RaceManager& rm) {
    using namespace ui;
    SceneObject* canvas = Canvas("HUD", 10);

    // Mode clock, top centre: its panel is shown only in timed modes.
    SceneObject* clock = Panel(canvas, "TimePanel", {{0.5f, 0}, {0, 50}, {360, 96}}, kPanel);
    rm.timeText = Text(clock, "TimeText", {{0.5f, 0.5f}, {0, 0}, {340, 90}}, "00:00:00", 60, Vec4(1));
    rm.addTime = Text(canvas, "AddTime", {{0.5f, 0}, {0, 160}, {900, 70}}, "", 50, kAccent);
    rm.addTime->object().SetActive(false);

    // Live scoreboard, top left: rank, name, lap.
    // Elements are placed by the corner on their anchor (the pivot sits at the anchor).
    SceneObject* board = Panel(canvas, "ScorePanel", {{0, 0}, {40, 200}, {560, 200}}, kPanel);
    rm.ScoreText1 =
        Text(board, "ScoreText1", {{0, 0.5f}, {24, 0}, {50, 180}}, "", 32, Vec4(1), TextAlign::Left);
    rm.ScoreText2 =
        Text(board, "ScoreText2", {{0, 0.5f}, {74, 0}, {330, 180}}, "", 32, Vec4(1), TextAlign::Left);
    rm.ScoreText3 =
        Text(board, "ScoreText3", {{1, 0.5f}, {-24, 0}, {140, 180}}, "", 32, Vec4(1), TextAlign::Right);

    // Countdown over its backdrop, centre.
    SceneObject* backdrop =
        Panel(canvas, "CountdownBackground", {{0.5f, 0.5f}, {0, -120}, {640, 200}}, kPanel);
    rm.backgroundCountdownText = backdrop;
    rm.StartGameCountdown =
        Text(backdrop, "StartGameCountdown", {{0.5f, 0.5f}, {0, 0}, {620, 190}}, "", 120, kAccent);

    // End panel ("FINISH!!!") with its ranking text and a way back.
    SceneObject* end = Panel(canvas, "EndGamePanel", {{0.5f, 0.5f}, {0, 0}, {900, 620}}, kPanel);
    Text(end, "Title", {{0.5f, 0}, {0, 80}, {860, 110}}, "FINISH!!!", 96, kAccent);
    rm.EndGameRanking = Text(end, "EndGameRanking", {{0.5f, 0.5f}, {0, 20}, {820, 300}}, "", 40);
    rm.BackToMenuButton =
        TextButton(end, "BackToMenuButton", {{0.5f, 1}, {0, -80}, {380, 100}}, "MENU", kButton);
    rm.EndGamePanel = end;

    // Buttons: back (top left), camera and respawn (right).
    rm.BackButton = IconButton(canvas, "BackButton", {{0, 0}, {40, 60}, {110, 110}},
                               static_cast<int>(Icon::ArrowLeft), kButton);
    rm.CameraChangeButton =
        TextButton(canvas, "CameraChangeButton", {{1, 0}, {-40, 60}, {200, 100}}, "CAM", kButton, 36);
    rm.RespawnButton =
        TextButton(canvas, "RespawnButton", {{1, 0}, {-40, 180}, {200, 100}}, "RESET", kButton, 36);
    return canvas;
}

// The results screen on the game manager's end panel, with its buttons bound to the game manager.
void BuildResults(SceneObject* canvas, GameManager& gm) {
    using namespace ui;
    SceneObject* panel = Panel(canvas, "EndGamePanelUI", {{0.5f, 0.5f}, {0, 0}, {1100, 820}}, kPanel);
    gm.endGamePanel = panel;
    auto* ui = panel->Add<EndGameUI>();
    SceneObject* titleBg =
        Panel(panel, "TitleBackground", {{0.5f, 0}, {0, 90}, {560, 130}}, Vec4(0.2f, 0.7f, 0.3f, 1));
    ui->backgroundTitle = titleBg->Get<Image>();
    ui->titleResultGame = Text(titleBg, "Title", {{0.5f, 0.5f}, {0, 0}, {540, 120}}, "", 90);

    // Two layouts: by place, and by time left (time trial).
    auto starRow = [&](SceneObject* parent, std::vector<Weak<SceneObject>>& row) {
        for (int j = 0; j < 3; ++j) {
            SceneObject* star =
                Panel(parent, "Star" + std::to_string(j), {{0.5f, 0}, {(j - 1) * 170.0f, 70}, {120, 120}},
                      Vec4(0.25f, 0.27f, 0.33f, 1));
            star->Get<Image>()->sprite = Sprites::MakeIcon(Icon::Star);
            SceneObject* full =
                Panel(star, "Filled", {{0.5f, 0.5f}, {0, 0}, {120, 120}}, Vec4(1, 0.8f, 0.15f, 1));
            full->Get<Image>()->sprite = Sprites::MakeIcon(Icon::Star);
            Text(star, "Condition", {{0.5f, 1}, {0, 30}, {160, 40}}, "", 28);
            row.emplace_back(star);
        }
    };
    SceneObject* r1 = Scene::Create("Result1", &panel->transform());
    Fill(r1);
    ui->result1 = r1;
    starRow(r1, ui->listStar1);
    SceneObject* badge =
        Panel(r1, "PositionBadge", {{0.5f, 0}, {-120, 330}, {120, 120}}, Vec4(1, 0.8f, 0.15f, 1));
    badge->Get<Image>()->sprite = Sprites::Circle(128);
    ui->iconPosition = badge->Get<Image>();
    ui->positionSpriteList = {
        {1.0f, 0.8f, 0.15f, 1}, {0.8f, 0.82f, 0.86f, 1}, {0.8f, 0.5f, 0.25f, 1}, {0.4f, 0.4f, 0.45f, 1}};
    ui->positionText = Text(r1, "PositionText", {{0.5f, 0}, {60, 330}, {220, 110}}, "", 80);
    ui->time1 = Text(r1, "Time", {{0.5f, 0}, {0, 450}, {600, 70}}, "", 48);
    ui->coins1 = Text(r1, "Coins", {{0.5f, 0}, {0, 530}, {600, 70}}, "", 52, kAccent);
    ui->eloText = Text(r1, "Elo", {{0.5f, 0}, {0, 600}, {600, 60}}, "", 40);
    SceneObject* r2 = Scene::Create("Result2", &panel->transform());
    Fill(r2);
    ui->result2 = r2;
    starRow(r2, ui->listStar2);
    ui->time2 = Text(r2, "Time", {{0.5f, 0}, {0, 360}, {600, 70}}, "", 56);
    ui->coins2 = Text(r2, "Coins", {{0.5f, 0}, {0, 460}, {600, 70}}, "", 52, kAccent);

    Button* next = TextButton(panel, "NextLevelButton", {{0.5f, 1}, {230, -90}, {360, 100}}, "NEXT", kAccent);
    Button* restart =
        TextButton(panel, "RestartButton", {{0.5f, 1}, {230, -90}, {360, 100}}, "RETRY", kAccent);
    Button* exit = TextButton(panel, "ExitButton", {{0.5f, 1}, {-230, -90}, {360, 100}}, "MENU", kButton);
    Button* ads = TextButton(panel, "CoinsVideoButton", {{1, 0}, {-130, 90}, {200, 90}}, "x5", kButton, 40);
    ads->interactable = false;
    ui->watchAdsButton = ads;
    ui->nextLevelGO = &next->object();
    ui->restartGO = &restart->object();
    GameManager* g = &gm;
    Weak<GameManager> wg = g;
    next->AddListener([wg] {
        if (wg)
            wg->RestartOrNextLevelGame(1);
    });
    restart->AddListener([wg] {
        if (wg)
            wg->RestartOrNextLevelGame(0);
    });
    exit->AddListener([wg] {
        if (wg)
            wg->ExitGame();
    });
    panel->SetActive(false);
}

void BuildPause(SceneObject* canvas, GameManager& gm) {
    using namespace ui;
    Weak<GameManager> wg = &gm;
    Button* pause = IconButton(canvas, "PauseButton", {{1, 0}, {-270, 55}, {110, 110}},
                               static_cast<int>(Icon::Pause), kButton);
    pause->AddListener([wg] {
        if (wg)
            wg->PauseGame();
    });
    SceneObject* panel = Panel(canvas, "PauseGamePanel", {{0.5f, 0.5f}, {0, 0}, {700, 640}}, kPanel);
    panel->Get<Image>()->blocksPointer = true;
    Text(panel, "Title", {{0.5f, 0}, {0, 90}, {600, 110}}, "PAUSED", 90, kAccent);
    Button* resume = TextButton(panel, "ResumeButton", {{0.5f, 0}, {0, 240}, {420, 100}}, "RESUME", kAccent);
    Button* restart =
        TextButton(panel, "RestartButton", {{0.5f, 0}, {0, 370}, {420, 100}}, "RESTART", kButton);
    Button* exit = TextButton(panel, "ExitButton", {{0.5f, 0}, {0, 500}, {420, 100}}, "EXIT", kButton);
    resume->AddListener([wg] {
        if (wg)
            wg->ResumeGame();
    });
    restart->AddListener([wg] {
        if (wg)
            wg->RestartOrNextLevelGame(0);
    });
    exit->AddListener([wg] {
        if (wg)
            wg->ExitGame();
    });
    gm.pauseGamePanel = panel;
    panel->SetActive(false);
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
    // The kit's player of car sounds; "SoundManager" is the run's interface sound service.
    Scene::Create("SoundPlayer")->Add<SoundPlayer>();
    BuildSceneServices();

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

    if (options.report)
        rmObject->Add<RaceRecorder>()->quitOnResults = options.quitOnResults;
    if (options.autopilot)
        rm->onRacerSpawned.push_back([](BaseController& car, bool bot) {
            if (!bot)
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
    SceneObject* hud = BuildHud(*rm);
    if (options.flyCamera)
        hud->SetActive(false); // a clear view of the track
    SceneObject* overlay = ui::Canvas("Overlay", 20);
    BuildResults(overlay, *gm);
    BuildPause(overlay, *gm); // over the results: Escape pauses there too
    // The black cover faded out when the race opens; it never catches the pointer.
    SceneObject* cover = Scene::Create("Transition", &overlay->transform());
    ui::Fill(cover);
    auto* black = cover->Add<Image>();
    black->color = Vec4(0, 0, 0, 1);
    gm->bgTranstation = black;
}

// Until the menus exist, "Menu" offers one way on: the career at its stored level.
void BuildMenuPlaceholder() {
    using namespace ui;
    SceneObject* canvas = Canvas("Menu", 0);
    SceneObject* bg = Scene::Create("Background", &canvas->transform());
    Fill(bg);
    bg->Add<Image>()->color = Vec4(0.08f, 0.1f, 0.16f, 1);
    Text(canvas, "Title", {{0.5f, 0}, {0, 260}, {1400, 160}}, "QUORVEL RACER", 130, kAccent);
    Button* play =
        TextButton(canvas, "CareerButton", {{0.5f, 0.5f}, {0, 120}, {520, 130}}, "CAREER", kAccent, 60);
    play->AddListener([] {
        PrefStore::Main().SetInt(PrefKeys::BigModeGame, 0);
        Scenes::Load("RaceOffline");
    });
}

} // namespace

void RegisterRaceOfflineScene() {
    Scenes::Register("RaceOffline", BuildRaceOffline);
    Scenes::Register("Menu", BuildMenuPlaceholder);
}

} // namespace qv::game
