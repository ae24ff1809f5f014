#include "game/content/scenes/RaceScreens.h"

#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/ClosablePanel.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRect.h"
#include "game/kit/InputRouter.h"
#include "game/menus/EndGameUI.h"
#include "game/menus/UiBuilder.h"
#include "game/race/GameManager.h"
#include "game/race/RaceManager.h"
#include "game/race/SpeedReadout.h"

#include <string>

namespace qv::game {

namespace {

const Vec4 kPanel{0.05f, 0.07f, 0.12f, 0.72f};
const Vec4 kCard{0.06f, 0.08f, 0.14f, 0.94f};
const Vec4 kDim{0, 0, 0, 0.45f};
const Vec4 kAccent{0.98f, 0.62f, 0.1f, 1};
const Vec4 kButton{0.12f, 0.16f, 0.26f, 0.85f};
const Vec4 kMuted{0.7f, 0.74f, 0.82f, 1};
const Vec4 kTouch{0.9f, 0.92f, 1, 0.28f};

// A full-screen layer that darkens what lies under it and keeps the pointer off it.
SceneObject* Backdrop(SceneObject* parent, const std::string& name) {
    SceneObject* o = Scene::Create(name, &parent->transform());
    o->layer = 5;
    ui::Fill(o);
    auto* dim = o->Add<Image>();
    dim->color = kDim;
    dim->blocksPointer = true;
    return o;
}

Button* Bind(Button* button, Weak<GameManager> gm, void (*action)(GameManager&)) {
    button->AddListener([gm, action] {
        if (GameManager* g = gm.get())
            action(*g);
    });
    return button;
}

} // namespace

SceneObject* BuildRaceHud(RaceManager& rm, GameManager& gm, const RaceScreenOptions& options) {
    using namespace ui;
    SceneObject* canvas = Canvas("HUD", 10);

    // Mode clock, top centre: its panel is shown only in timed modes.
    SceneObject* clock = Panel(canvas, "TimePanel", {{0.5f, 0}, {0, 50}, {360, 96}}, kPanel);
    rm.hud.timeText = Text(clock, "TimeText", {{0.5f, 0.5f}, {0, 0}, {340, 90}}, "00:00:00", 60, Vec4(1));
    rm.hud.addTime = Text(canvas, "AddTime", {{0.5f, 0}, {0, 160}, {900, 70}}, "", 50, kAccent);
    rm.hud.addTime->object().SetActive(false);

    // Live scoreboard, top left: rank, name (at most 12 characters of it), lap.
    SceneObject* board = Panel(canvas, "ScorePanel", {{0, 0}, {40, 200}, {560, 200}}, kPanel);
    rm.hud.ScoreText1 =
        Text(board, "ScoreText1", {{0, 0.5f}, {24, 0}, {50, 180}}, "", 32, Vec4(1), TextAlign::Left);
    rm.hud.ScoreText2 =
        Text(board, "ScoreText2", {{0, 0.5f}, {74, 0}, {330, 180}}, "", 32, Vec4(1), TextAlign::Left);
    rm.hud.ScoreText2->maxLineCharacters = 14; // "| " and the name
    rm.hud.ScoreText3 =
        Text(board, "ScoreText3", {{1, 0.5f}, {-24, 0}, {140, 180}}, "", 32, Vec4(1), TextAlign::Right);

    // Countdown over its backdrop, centre.
    SceneObject* backdrop =
        // Opaque: the name plates over the cars ahead would show through "READY" and "GO !".
        Panel(canvas, "CountdownBackground", {{0.5f, 0.5f}, {0, -120}, {640, 200}}, Vec4(Vec3(kPanel), 1));
    rm.hud.backgroundCountdownText = backdrop;
    rm.hud.StartGameCountdown =
        Text(backdrop, "StartGameCountdown", {{0.5f, 0.5f}, {0, 0}, {620, 190}}, "", 120, kAccent);

    // The banner shown at the finish until the results open; the race writes its text.
    SceneObject* end = Panel(canvas, "EndGamePanel", {{0.5f, 0.5f}, {0, -120}, {900, 240}}, kPanel);
    rm.hud.EndGameRanking =
        Text(end, "EndGameRanking", {{0.5f, 0.5f}, {0, -10}, {860, 160}}, "", 110, kAccent);
    rm.hud.BackToMenuButton =
        TextButton(end, "ReturnToMenu", {{0.5f, 1}, {0, 60}, {380, 100}}, "MENU", kButton);
    rm.hud.EndGamePanel = end;

    rm.hud.BackButton = IconButton(canvas, "ReturnToMenu", {{0, 0}, {40, 60}, {110, 110}},
                                   static_cast<int>(Icon::ArrowLeft), kButton);
    if (!options.online) {
        // Offline the race builds its own roster and has no lobby to go back to: these buttons would
        // only log. The pause panel's exit leaves the race.
        rm.hud.BackButton->object().SetActive(false);
        rm.hud.BackToMenuButton->object().SetActive(false);
    }

    // Speedometer, bottom centre between the touch controls.
    SceneObject* speedPanel = Panel(canvas, "SpeedPanel", {{0.5f, 1}, {0, -40}, {300, 96}}, kPanel);
    speedPanel->Add<SpeedReadout>()->speedText =
        Text(speedPanel, "SpeedText", {{0.5f, 0.5f}, {0, 0}, {290, 90}}, "", 56, Vec4(1));

    // Right column: pause, camera, respawn.
    Bind(IconButton(canvas, "PauseGame", {{1, 0}, {-40, 55}, {110, 110}}, static_cast<int>(Icon::Pause),
                    kButton),
         &gm, [](GameManager& g) { g.PauseGame(); });
    rm.hud.CameraChangeButton =
        TextButton(canvas, "OnCameraChange", {{1, 0}, {-40, 190}, {200, 100}}, "CAM", kButton, 36);
    rm.hud.RespawnButton =
        TextButton(canvas, "Respawn", {{1, 0}, {-40, 310}, {200, 100}}, "RESET", kButton, 36);
    for (Button* b : {rm.hud.BackButton.get(), rm.hud.BackToMenuButton.get(), rm.hud.CameraChangeButton.get(),
                      rm.hud.RespawnButton.get()})
        b->navigable = false; // the HUD has its own keys; arrows and pad buttons drive the car
    canvas->FindChild("PauseGame")->Get<Button>()->navigable = false;
    return canvas;
}

void BuildTouchControls(SceneObject* hud, InputRouter& router) {
    using namespace ui;
    SceneObject* pad = Scene::Create("TouchControls", &hud->transform());
    pad->layer = 5;
    Fill(pad);
    auto make = [&](const char* name, Place place, Icon icon) {
        Button* b = IconButton(pad, name, place, static_cast<int>(icon), kTouch);
        b->navigable = false;
        b->pressedColor = Vec4(1.6f, 1.6f, 1.6f, 1.6f); // held: brighter, not darker, over the track
        return b;
    };
    // Thumbs rest at the lower corners: steering on the left, the pedals on the right.
    router.touchLeft = make("SteerLeft", {{0, 1}, {60, -60}, {230, 230}}, Icon::ArrowLeft);
    router.touchRight = make("SteerRight", {{0, 1}, {330, -60}, {230, 230}}, Icon::ArrowRight);
    router.touchBrake = make("Brake", {{1, 1}, {-330, -60}, {200, 200}}, Icon::ArrowDown);
    router.touchAccelerate = make("Accelerate", {{1, 1}, {-60, -60}, {240, 300}}, Icon::ArrowUp);
    // The pedal is a tall rounded bar rather than a disc, like a real one.
    if (auto* img = router.touchAccelerate->Get<Image>())
        img->sprite = Sprites::RoundedRect(60);
    router.touchControls = pad;
    pad->SetActive(false); // the router shows it on touch screens
}

void BuildResults(SceneObject* canvas, GameManager& gm, SceneObject* hud) {
    using namespace ui;
    SceneObject* panel = Backdrop(canvas, "EndGamePanelUI");
    gm.endGamePanel = panel;
    auto* ui = panel->Add<EndGameUI>();
    ui->hideWhileShown = {hud};

    // One card: banner, place, stars with their conditions, time, coins, then the buttons.
    SceneObject* card = Panel(panel, "Card", {{0.5f, 0.5f}, {0, 0}, {1040, 940}}, kCard);
    SceneObject* titleBg = Panel(card, "TitleBackground", {{0.5f, 0}, {0, 40}, {620, 130}}, ui->winColor);
    ui->backgroundTitle = titleBg->Get<Image>();
    ui->titleResultGame = Text(titleBg, "Title", {{0.5f, 0.5f}, {0, 0}, {600, 120}}, "", 90);

    auto starRow = [&](SceneObject* parent, float top, std::vector<Weak<SceneObject>>& row) {
        for (int j = 0; j < 3; ++j) {
            SceneObject* star =
                Panel(parent, "Star" + std::to_string(j), {{0.5f, 0}, {(j - 1) * 190.0f, top}, {130, 130}},
                      Vec4(0.25f, 0.27f, 0.33f, 1));
            star->Get<Image>()->sprite = Sprites::MakeIcon(Icon::Star);
            SceneObject* full =
                Panel(star, "Filled", {{0.5f, 0.5f}, {0, 0}, {130, 130}}, Vec4(1, 0.8f, 0.15f, 1));
            full->Get<Image>()->sprite = Sprites::MakeIcon(Icon::Star);
            Text(star, "Condition", {{0.5f, 1}, {0, 54}, {180, 44}}, "", 30, kMuted);
            row.emplace_back(star);
        }
    };
    // A caption on the left of the card's centre line, its value on the right.
    auto row = [&](SceneObject* parent, const std::string& name, float top, const std::string& caption,
                   float size, Vec4 color) {
        Text(parent, name + "Caption", {{0.5f, 0}, {-210, top}, {260, 70}}, caption, 34, kMuted,
             TextAlign::Right);
        return Text(parent, name, {{0.5f, 0}, {150, top}, {300, 70}}, "", size, color, TextAlign::Left);
    };
    auto coinRow = [&](SceneObject* parent, float top) {
        SceneObject* icon = Panel(parent, "CoinIcon", {{0.5f, 0}, {-40, top + 6}, {58, 58}}, kAccent);
        icon->Get<Image>()->sprite = Sprites::MakeIcon(Icon::Coin);
        return row(parent, "Coins", top, "COINS", 52, kAccent);
    };

    SceneObject* r1 = Scene::Create("Result1", &card->transform());
    Fill(r1);
    ui->result1 = r1;
    SceneObject* badge =
        Panel(r1, "PositionBadge", {{0.5f, 0}, {-90, 200}, {120, 120}}, Vec4(1, 0.8f, 0.15f, 1));
    badge->Get<Image>()->sprite = Sprites::Circle(128);
    ui->iconPosition = badge->Get<Image>();
    Fill(&Text(badge, "Number", {}, "", 72, Vec4(0.1f, 0.1f, 0.12f, 1))->object());
    ui->positionSpriteList = {
        {1.0f, 0.8f, 0.15f, 1}, {0.8f, 0.82f, 0.86f, 1}, {0.8f, 0.5f, 0.25f, 1}, {0.4f, 0.4f, 0.45f, 1}};
    ui->positionText =
        Text(r1, "PositionText", {{0.5f, 0}, {90, 200}, {220, 120}}, "", 84, Vec4(1), TextAlign::Left);
    starRow(r1, 350, ui->listStar1);
    ui->time1 = row(r1, "Time", 560, "TIME", 48, Vec4(1));
    ui->coins1 = coinRow(r1, 640);
    ui->eloText = Text(r1, "Elo", {{0.5f, 0}, {0, 720}, {600, 60}}, "", 40);

    SceneObject* r2 = Scene::Create("Result2", &card->transform());
    Fill(r2);
    ui->result2 = r2;
    starRow(r2, 230, ui->listStar2);
    ui->time2 = row(r2, "Time", 470, "TIME", 56, Vec4(1)); // the race's own time, as on the place card
    ui->coins2 = coinRow(r2, 570);

    // Buttons along the card's foot: leave, the coins video, go on.
    Weak<GameManager> wg = &gm;
    Bind(TextButton(card, "ExitGame", {{0.5f, 1}, {-330, -40}, {300, 100}}, "MENU", kButton), wg,
         [](GameManager& g) { g.ExitGame(); });
    Button* ads =
        TextButton(card, "WatchAdsX3Coin", {{0.5f, 1}, {0, -40}, {300, 100}}, "x5 COINS", kButton, 36);
    ads->interactable = false;
    ui->watchAdsButton = ads;
    Weak<EndGameUI> results = ui;
    ads->AddListener([results] {
        if (EndGameUI* r = results.get())
            r->WatchAdsX3Coin();
    });
    Button* next = Bind(
        TextButton(card, "RestartOrNextLevelGame1", {{0.5f, 1}, {330, -40}, {300, 100}}, "NEXT", kAccent), wg,
        [](GameManager& g) { g.RestartOrNextLevelGame(1); });
    Button* restart = Bind(
        TextButton(card, "RestartOrNextLevelGame0", {{0.5f, 1}, {330, -40}, {300, 100}}, "RETRY", kAccent),
        wg, [](GameManager& g) { g.RestartOrNextLevelGame(0); });
    ui->nextLevelGO = &next->object();
    ui->restartGO = &restart->object();
    panel->SetActive(false);
}

void BuildPause(SceneObject* canvas, GameManager& gm) {
    using namespace ui;
    Weak<GameManager> wg = &gm;
    SceneObject* panel = Backdrop(canvas, "PauseGamePanel");
    SceneObject* card = Panel(panel, "Card", {{0.5f, 0.5f}, {0, 0}, {700, 640}}, kCard);
    Text(card, "Title", {{0.5f, 0}, {0, 60}, {600, 110}}, "PAUSED", 90, kAccent);
    Bind(TextButton(card, "ResumeGame", {{0.5f, 0}, {0, 220}, {420, 100}}, "RESUME", kAccent), wg,
         [](GameManager& g) { g.ResumeGame(); });
    Bind(TextButton(card, "RestartOrNextLevelGame0", {{0.5f, 0}, {0, 350}, {420, 100}}, "RESTART", kButton),
         wg, [](GameManager& g) { g.RestartOrNextLevelGame(0); });
    Bind(TextButton(card, "ExitGame", {{0.5f, 0}, {0, 480}, {420, 100}}, "EXIT", kButton), wg,
         [](GameManager& g) { g.ExitGame(); });
    // The back key on the pause panel resumes, as its first button does.
    panel->Add<ClosablePanel>()->onClose = [wg] {
        if (GameManager* g = wg.get())
            g->ResumeGame();
    };
    gm.pauseGamePanel = panel;
    panel->SetActive(false);
}

} // namespace qv::game
