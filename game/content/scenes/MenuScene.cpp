/*
 * Builds the main menu scene: a 3D showroom with cars on a turning podium, and a 2D canvas with
 * the top bar, the car panel and the pop-up panels. BuildMenu runs the other builders in turn;
 * they make the objects and write pointers to them into fields of Menu, SkinModify and ModeGameUI,
 * which work on them later. Presses of buttons and the back key reach those components through
 * weak handles. Order matters: a component must exist before a builder fills it, and the panel
 * fields must be set before BuildMenu reads them to queue or hide panels.
 */
#include "game/content/scenes/MenuScene.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Button.h"
#include "engine/ui/ClosablePanel.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Modal.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextField.h"
#include "engine/ui/UiRect.h"
#include "game/ads/PopupAds.h"
#include "game/car/SubSkin.h"
#include "game/content/car/CarBody.h"
#include "game/content/car/CarData.h"
#include "game/content/scenes/SceneServices.h"
#include "game/menus/CameraMenu.h"
#include "game/menus/CarreerUI.h"
#include "game/menus/CreatorPlayername.h"
#include "game/menus/Menu.h"
#include "game/menus/ModeGameUI.h"
#include "game/menus/ObjectRotation.h"
#include "game/menus/ProgressNotice.h"
#include "game/menus/QuickRaceUI.h"
#include "game/menus/SettingQuality.h"
#include "game/menus/ShowFPS.h"
#include "game/menus/SkinModify.h"
#include "game/menus/StoreLinks.h"
#include "game/menus/Swipe.h"
#include "game/menus/UIPanel.h"
#include "game/menus/UiBuilder.h"
#include "game/menus/WatchAdsUI.h"
#include "game/online/RoomNetworkManager.h"

#include <algorithm>
#include <fmt/format.h>

#include <cctype>
#include <string>

namespace qv::game {

namespace {

using namespace ui;

// Colours are red, green, blue and alpha from 0 to 1. An alpha of 0.94 lets a card show 6 % of
// what lies behind it, and the backdrop's 0.55 lets through 45 %, so the showroom stays visible
// round an open panel.
const Vec4 kCard{0.06f, 0.08f, 0.14f, 0.94f};
const Vec4 kDim{0, 0, 0, 0.55f};
const Vec4 kAccent{0.98f, 0.62f, 0.1f, 1};
const Vec4 kButton{0.16f, 0.22f, 0.36f, 1};
const Vec4 kGreen{0.2f, 0.72f, 0.35f, 1};
const Vec4 kMuted{0.72f, 0.76f, 0.86f, 1};

// Binds a button to an operation of a component, through a weak handle: a press after the
// component is gone does nothing.
template <class T, class F> void Bind(Button* b, T* target, F call) {
    // The listener keeps its own copies of the handle and the call, because Bind's parameters are
    // gone by the time the button is pressed. The handle is looked up again at each press.
    Weak<T> w = target;
    b->AddListener([w, call] {
        if (T* t = w.get())
            call(*t);
    });
}

// Turns the podium and the car on it.
class Turntable : public Component {
    QV_COMPONENT(Turntable)
public:
    // Scaling by the frame time makes the turn independent of the frame rate: at 14 degrees per
    // second a full turn takes 360 / 14, about 26 s. The cars are children of the podium, so they
    // turn with it.
    float degreesPerSecond = 14;
    void OnFrame() override { transform().Rotate({0, degreesPerSecond * Time::frameDelta, 0}); }
};

// A full-screen dimmed backdrop that catches the pointer, holding a card in its middle. The backdrop
// is the panel object (shown and hidden as one), named as the menu's field that holds it; the card is
// returned.
SceneObject* ModalPanel(SceneObject* canvas, const std::string& name, Vec2 size, const std::string& title,
                        SceneObject** panelOut) {
    // The caller needs both objects: content goes on the card, while whatever shows, hides or
    // closes goes on the panel, so that backdrop and card vanish together. panelOut is written
    // without a check and must not be null.
    SceneObject* panel = Scene::Create(name, &canvas->transform());
    panel->layer = 5;
    Fill(panel);
    auto* dim = panel->Add<Image>();
    dim->color = kDim;
    dim->blocksPointer = true;
    SceneObject* card = Panel(panel, "Card", {{0.5f, 0.5f}, {0, 0}, size}, kCard);
    card->Get<Image>()->blocksPointer = true;
    // The title keeps 40 units free on each side: a card 900 wide gives it 820. An empty title, as
    // the mode panel passes, still makes the label.
    Text(card, "Title", {{0.5f, 0}, {0, 70}, {size.x - 80, 90}}, title, 64, kAccent);
    *panelOut = panel;
    return card;
}

// The back key closes the panel through the same operation as its close control.
template <class T, class F> void ClosableBy(SceneObject* panel, T* target, F call) {
    // Each call adds a ClosablePanel, so a panel should come here once. CloseButton does it for
    // the panels with a cross; the name, rate and exit panels have none and call it themselves.
    Weak<T> w = target;
    panel->Add<ClosablePanel>()->onClose = [w, call] {
        if (T* t = w.get())
            call(*t);
    };
}

// The round close button of a card, top right, closing the panel through its UIPanel.
void CloseButton(SceneObject* card, SceneObject* panel, const std::string& field) {
    // A UIPanel already on the panel is reused, so the back key and the cross work on one and the
    // same component. The field name only serves to name the button: "panelSetting" gives
    // "ClosepanelSetting".
    UIPanel* closer = panel->Get<UIPanel>();
    if (!closer)
        closer = panel->Add<UIPanel>();
    ClosableBy(panel, closer, [](UIPanel& p) { p.ClosePanel(); });
    Button* b = IconButton(card, "Close" + field, {{1, 0}, {-70, 70}, {96, 96}},
                           static_cast<int>(Icon::Cross), Vec4(0.75f, 0.2f, 0.2f, 1));
    Bind(b, closer, [](UIPanel& p) { p.ClosePanel(); });
}

// For fields that hold the whole object of a button, so that it can be shown or hidden, rather
// than its Button component.
SceneObject* ButtonObject(Button* b) {
    return &b->object();
}

// --- 3D: podium, cars, light, camera, decorations --------------------------------------------------

std::vector<CarData> LoadCars() {
    // A failed load is logged and does not stop the menu: whatever the list holds is returned, and
    // with an empty one BuildWorld makes the podium without cars.
    std::vector<CarData> cars;
    std::string error;
    if (!LoadCarList(CarListPath(), cars, error))
        Log::Error("Showroom: {}", error);
    return cars;
}

// Makes the 3D part and fills showroom.listSkin and showroom.cars in step: entry i of both belongs
// to car i of the loaded list, so anything that skips or reorders a car has to do it in both. The
// cars all stand at the middle of the podium, which has room for one at a time.
void BuildWorld(const std::vector<CarData>& cars, SkinModify& showroom) {
    SceneObject* env = Scene::Create("Environment");
    auto* e = env->Add<Environment>();
    e->fogStart = 30;
    e->fogEnd = 160;
    env->Add<PostProcessVolume>();

    SceneObject* sun = Scene::Create("Sun");
    sun->transform().SetRotation(LookRotation(glm::normalize(Vec3(-0.4f, -1.0f, 0.6f))));
    sun->Add<DirectionalLight>()->intensity = 1.1f;

    SceneObject* floor = Scene::Create("Floor");
    floor->Add<MeshRenderer>(Mesh::Plane({120, 120}, 6, Vec4(0.16f, 0.18f, 0.24f, 1)))->castShadows = false;

    SceneObject* podium = Scene::Create("Podium");
    podium->Add<Turntable>();
    auto disc = std::make_shared<Mesh>();
    // A box centred on the axis looks the same after half a turn, so 12 boxes set 15 degrees apart
    // (12 * 15 = 180) go all the way round and give a nearly round disc with 24 ends. The rim
    // pieces below sit off the axis, so they need 24 steps for the full 360 degrees.
    for (int i = 0; i < 12; ++i)
        disc->AddBox({0, 0.08f, 0}, {6.2f, 0.16f, 2.6f}, Vec4(0.32f, 0.34f, 0.42f, 1),
                     AngleAxis(i * 15.0f, kUp));
    // A lit rim round the podium's edge.
    for (int i = 0; i < 24; ++i)
        disc->AddBox(AngleAxis(i * 15.0f, kUp) * Vec3(0, 0.17f, 2.95f), {0.7f, 0.03f, 0.12f}, kAccent,
                     AngleAxis(i * 15.0f, kUp));
    podium->Add<MeshRenderer>(disc)->castShadows = false;

    for (size_t i = 0; i < cars.size(); ++i) {
        // Built for its number of skins and its wheel positions; the meshes that are drawn come
        // from LazyCarMeshes below.
        CarBody body = BuildCarBody(cars[i].body);
        SceneObject* car = Scene::Create(cars[i].objectName, &podium->transform());
        // A hover car floats over the podium at its ride height, with no wheels.
        const bool hover = cars[i].model == DriveModel::Hover;
        car->transform().SetLocalPosition({0, 0.18f + (hover ? cars[i].hover.rideHeight : 0.0f), 0});
        // Only the car on the podium is drawn: the others' meshes are made when they are shown.
        const CarMeshes meshes = LazyCarMeshes(cars[i].body, body.listSkin.size());
        auto* skin = car->Add<SubSkin>();
        skin->listSkin = meshes.skins;
        // The body starts with skin 0. A car without skins gets an empty mesh, so the renderer
        // still has one to hold.
        Scene::Create("Body", &car->transform())
            ->Add<MeshRenderer>(skin->listSkin.empty() ? std::make_shared<Mesh>() : skin->listSkin[0]);
        const char* wheelNames[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
        // The hover test is part of the loop condition, so for a hover car the loop ends before
        // its first wheel.
        for (size_t w = 0; w < body.wheels.size() && !hover; ++w) {
            SceneObject* wheel = Scene::Create(wheelNames[w], &car->transform());
            wheel->transform().SetLocalPosition(body.wheels[w].localPosition);
            wheel->Add<MeshRenderer>(meshes.wheels[w]);
        }
        // Cars are made hidden and nothing in this function shows one; which car stands on the
        // podium is left to the showroom, through the list filled next.
        car->SetActive(false);
        showroom.listSkin.emplace_back(car);
        std::string name = cars[i].displayName;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes beyond ASCII have where char is signed.
        for (char& ch : name)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        showroom.cars.push_back({cars[i].price, cars[i].showroom.topSpeed, cars[i].showroom.acceleration,
                                 cars[i].showroom.control, name});
    }

    // Planets drifting in the sky behind the podium.
    const Vec3 planets[] = {{-22, 11, -30}, {20, 15, -38}, {-2, 20, -50}};
    const Vec4 tints[] = {{0.55f, 0.35f, 0.75f, 1}, {0.3f, 0.6f, 0.8f, 1}, {0.85f, 0.55f, 0.3f, 1}};
    for (int i = 0; i < 3; ++i) {
        SceneObject* p = Scene::Create(fmt::format("Planet{}", i));
        p->tag = "MainPlanet";
        p->transform().SetPosition(planets[i]);
        p->transform().SetRotation(EulerDegrees(20.0f * i, 35.0f * i, 0));
        auto m = std::make_shared<Mesh>();
        // The further back a planet stands, the larger it is: 2.5 at z -30, 3.5 at -38 and 4.5 at
        // -50, so the distant ones do not shrink to dots.
        const float r = 2.5f + i;
        m->AddBox({0, 0, 0}, {r, r, r}, tints[i]);
        // A second cube turned by 45 degrees breaks up the square outline of the first, and the
        // flat, wide box after it makes a tilted ring.
        m->AddBox({0, 0, 0}, {r, r, r}, tints[i] * 0.85f, EulerDegrees(45, 0, 0));
        m->AddBox({0, 0, 0}, {r * 1.8f, r * 0.08f, r * 1.8f}, Vec4(0.9f, 0.85f, 0.7f, 1),
                  EulerDegrees(0, 0, 15));
        p->Add<MeshRenderer>(m)->castShadows = false;
        p->Add<ObjectRotation>();
    }

    // The sway turns a pivot at the camera's place, so its yaw 0 is the view of the podium.
    SceneObject* pivot = Scene::Create("CameraMenu");
    // The pivot is placed before the camera aims: the camera sits at the pivot's own position, and
    // LookAt has to start from there to point at the podium. Moving the pivot afterwards would
    // shift the view off the car.
    pivot->transform().SetPosition({4.2f, 2.3f, 6.6f});
    pivot->Add<CameraMenu>()->speed = 1.5f;
    SceneObject* cam = Scene::Create("Main Camera", &pivot->transform());
    cam->transform().LookAt({0, 0.7f, 0});
    auto* c = cam->Add<Camera>();
    c->fieldOfView = 42;
    cam->Add<AudioListener>();
}

// --- 2D: the main screen -------------------------------------------------------------------------

void BuildTopBar(SceneObject* canvas, Menu& menu) {
    // Profile: name (press to rename), rating level badge and the bar within the level.
    SceneObject* profile = Panel(canvas, "Profile", {{0, 0}, {40, 40}, {700, 170}}, kCard);
    // The player's name is the caption of this button: its label is looked up and handed to Menu,
    // so writing the name there changes the button itself.
    Button* rename = TextButton(profile, "PanelEnterName", {{0, 0}, {160, 20}, {520, 64}}, "", kButton, 38);
    menu.namePlayerText = rename->object().GetInChildren<Label>();
    // As on the race's name plates: a name from a hand-edited or older store may be far longer.
    menu.namePlayerText->maxLineCharacters = CreatorPlayername::kMaxLength;
    Bind(rename, &menu, [](Menu& m) { m.PanelEnterName(); });
    SceneObject* badge = Panel(profile, "LevelBadge", {{0, 0.5f}, {24, 0}, {116, 116}}, kAccent);
    badge->Get<Image>()->sprite = Sprites::Circle(128);
    menu.levelEloText =
        Text(badge, "LevelElo", {{0.5f, 0.5f}, {0, 0}, {116, 116}}, "1", 56, Vec4(0.1f, 0.1f, 0.14f, 1));
    SceneObject* track =
        Panel(profile, "EloBar", {{0, 0}, {160, 96}, {260, 66}}, Vec4(0.2f, 0.24f, 0.34f, 1));
    // The fill starts 0 wide and hangs on the left edge of the track, so a growing width extends
    // it to the right. The track is 260 wide, which is the width of a full bar.
    SceneObject* fill = Panel(track, "ProgressBarElo", {{0, 0.5f}, {0, 0}, {0, 66}}, kGreen);
    menu.progressBarElo = fill->Get<UiRect>();
    menu.eloText = Text(profile, "Elo", {{0, 0}, {440, 96}, {240, 66}}, "1000", 40, Vec4(1), TextAlign::Left);

    SceneObject* purse = Panel(canvas, "Coins", {{1, 0}, {-40, 40}, {400, 100}}, kCard);
    SceneObject* icon = Scene::Create("CoinIcon", &purse->transform());
    icon->layer = 5;
    auto* ir = icon->Add<UiRect>();
    ir->SetAnchor({0, 0.5f});
    ir->anchoredPosition = {20, 0};
    ir->SetSize(70, 70);
    auto* ii = icon->Add<Image>();
    ii->sprite = Sprites::MakeIcon(Icon::Coin);
    ii->color = kAccent;
    menu.coinText =
        Text(purse, "CoinText", {{1, 0.5f}, {-24, 0}, {280, 90}}, "0", 54, Vec4(1), TextAlign::Right);

    // The three arrays run in parallel: entry i gives the object name, the caption and the
    // operation of one button, so a new button needs an entry in each and a higher loop limit.
    const char* names[] = {"PanelSetting", "PanelMoreGames", "Ranking"};
    const char* captions[] = {"SETTINGS", "MORE GAMES", "RANKING"};
    void (Menu::*ops[])() = {&Menu::PanelSetting, &Menu::PanelMoreGames, &Menu::Ranking};
    for (int i = 0; i < 3; ++i) {
        // The buttons are 88 high and 104 apart, at 170, 274 and 378 from the top, which leaves 16
        // between them and 30 under the coin card that ends at 140.
        Button* b = TextButton(canvas, names[i], {{1, 0}, {-40, 170.0f + i * 104}, {300, 88}}, captions[i],
                               kButton, 34);
        // The listener captures its own copy of the member pointer, since the ops array is gone
        // once this function returns.
        auto op = ops[i];
        Bind(b, &menu, [op](Menu& m) { (m.*op)(); });
    }

    SceneObject* fps = Scene::Create("ShowFPS", &canvas->transform());
    fps->layer = 5;
    auto* fr = fps->Add<UiRect>();
    fr->SetAnchor({0.5f, 0});
    fr->anchoredPosition = {0, 20};
    fr->SetSize(240, 40);
    auto* fl = fps->Add<Label>();
    fl->fontSize = 26;
    fl->color = Vec4(0.08f, 0.1f, 0.16f, 0.8f); // over the sky
    fps->Add<ShowFPS>()->fpsText = fl;

    // Under the frame rate, between the profile and coin cards: what the player must know about saved
    // progress.
    SceneObject* notice = Scene::Create("ProgressNotice", &canvas->transform());
    notice->layer = 5;
    auto* nr = notice->Add<UiRect>();
    nr->SetAnchor({0.5f, 0});
    // The frame rate label takes 20 to 60 from the top, so 62 puts the notice just below it.
    nr->anchoredPosition = {0, 62};
    nr->SetSize(460, 80);
    auto* nl = notice->Add<Label>();
    nl->fontSize = 22;
    nl->wrap = true;
    nl->bold = true;
    nl->color = Vec4(1, 0.42f, 0.3f, 1);
    notice->Add<ProgressNotice>()->noticeText = nl;
}

// Fills the fields of two components: SkinModify gets the labels and bars that describe the car,
// Menu gets the buttons it has to show, hide or enable.
void BuildCarPanel(SceneObject* canvas, Menu& menu, SkinModify& showroom) {
    // Performance: three bars of three segments each.
    SceneObject* stats = Panel(canvas, "Performance", {{0, 1}, {40, -40}, {560, 300}}, kCard);
    const char* titles[] = {"TOP SPEED", "ACCELERATION", "CONTROL"};
    // Pointers to the showroom's own fields, in the same order as the titles, so one loop can fill
    // all three rows. Reordering one of the arrays alone would put a value under the wrong title.
    std::vector<Weak<UiRect>>* bars[] = {&showroom.topSpeedImage, &showroom.accelerationImage,
                                         &showroom.controlImage};
    Weak<Label>* values[] = {&showroom.topSpeedText, &showroom.accelerationText, &showroom.controlText};
    for (int row = 0; row < 3; ++row) {
        const float y = 30.0f + row * 88;
        Text(stats, titles[row], {{0, 0}, {30, y}, {300, 40}}, titles[row], 28, kMuted, TextAlign::Left);
        *values[row] = Text(stats, fmt::format("Value{}", row), {{1, 0}, {-30, y}, {150, 40}}, "0", 30,
                            Vec4(1), TextAlign::Right);
        for (int s = 0; s < 3; ++s) {
            // Segments are 160 wide and 168 apart: they start at 30, 198 and 366, with gaps of 8.
            const float x = 30.0f + s * 168;
            Panel(stats, fmt::format("Segment{}{}Back", row, s), {{0, 0}, {x, y + 44}, {160, 24}},
                  Vec4(0.2f, 0.24f, 0.34f, 1));
            // The coloured segment lies on its grey back and starts 0 wide; its width is set later
            // through the handle stored here. Segments are stored from left to right, so index 0
            // is the first to fill in a row. With 636 bar units to a full segment, 318 units are
            // drawn 80 wide.
            SceneObject* seg =
                Panel(stats, fmt::format("Segment{}{}", row, s), {{0, 0}, {x, y + 44}, {0, 24}},
                      row == 0   ? kAccent
                      : row == 1 ? kGreen
                                 : Vec4(0.35f, 0.6f, 0.95f, 1));
            bars[row]->emplace_back(seg->Get<UiRect>());
        }
    }
    // A full segment is 636 bar units, drawn 160 reference pixels wide.
    showroom.barScale = 160.0f / SkinModify::kSegmentWidth;

    // The right column is stacked from the bottom: BUY or START takes 50 to 240, TRY 270 to 370
    // and BODY 390 to 486. A change to one height means moving the buttons above it.
    Button* body = TextButton(canvas, "ChangeSubSkin", {{1, 1}, {-40, -390}, {380, 96}}, "BODY", kButton, 38);
    Bind(body, &showroom, [](SkinModify& s) { s.ChangeSubSkin(); });
    showroom.carNameText = Text(canvas, "CarName", {{0.5f, 1}, {0, -50}, {420, 80}}, "", 60);
    // The performance card reaches 340 up from the bottom, so the hint at 352 stands just above
    // it.
    Text(canvas, "SwipeHint", {{0, 1}, {44, -352}, {560, 40}}, "SWIPE OR LEFT / RIGHT: NEXT CAR", 26, kMuted,
         TextAlign::Left);

    Button* tryButton =
        TextButton(canvas, "ButtonTry", {{1, 1}, {-40, -270}, {380, 100}}, "TRY", kButton, 44);
    Bind(tryButton, &menu, [](Menu& m) { m.ButtonTry(); });
    tryButton->interactable = false; // on while a video is ready, from the menu's first step
    menu.buttonTry = ButtonObject(tryButton);

    // BUY and START have the same place and size, so they would cover each other if both were
    // shown. Menu gets both objects and can swap them.
    Button* buy = TextButton(canvas, "ButtonBuy", {{1, 1}, {-40, -50}, {380, 190}}, "BUY", kAccent, 54);
    // The caption sits in the upper half, the price under it (the price label is the second child).
    if (Label* caption = buy->object().GetInChildren<Label>()) {
        auto* r = caption->object().Get<UiRect>();
        r->SetAnchor({0.5f, 0});
        r->anchoredPosition = {0, 20};
        r->SetSize(360, 80);
    }
    // Made after the caption was looked up, so that lookup could find no label but the caption.
    // Making the price first could move the wrong one.
    SceneObject* price = Scene::Create("PriceText", &buy->object().transform());
    price->layer = 5;
    auto* pr = price->Add<UiRect>();
    pr->SetAnchor({0.5f, 1});
    pr->anchoredPosition = {0, -20};
    pr->SetSize(360, 70);
    auto* pl = price->Add<Label>();
    pl->fontSize = 48;
    pl->bold = true;
    pl->color = Vec4(0.12f, 0.1f, 0.06f, 1);
    showroom.priceText = pl;
    Bind(buy, &menu, [](Menu& m) { m.ButtonBuy(); });
    menu.buttonBuy = ButtonObject(buy);

    Button* start =
        TextButton(canvas, "PanelModeGames", {{1, 1}, {-40, -50}, {380, 190}}, "START", kGreen, 64);
    Bind(start, &menu, [](Menu& m) { m.PanelModeGames(); });
    menu.buttonStart = ButtonObject(start);
}

// --- panels ------------------------------------------------------------------------------------------

void BuildSettings(SceneObject* canvas, Menu& menu, SettingQuality* quality) {
    // The SettingQuality component lives on an object of its own and gets the label from here, so
    // hiding this panel does not switch it off. The panel is still active on return; BuildMenu
    // hides it at the end.
    SceneObject* panel = nullptr;
    SceneObject* card = ModalPanel(canvas, "panelSetting", {900, 560}, "SETTINGS", &panel);
    Text(card, "QualityTitle", {{0.5f, 0}, {0, 190}, {700, 50}}, "GRAPHICS QUALITY", 34, kMuted);
    quality->nameQualityText = Text(card, "QualityName", {{0.5f, 0}, {0, 260}, {700, 80}}, "", 56);
    Button* step =
        TextButton(card, "SetQualityGraphic", {{0.5f, 1}, {0, -70}, {420, 100}}, "CHANGE", kAccent, 44);
    Bind(step, quality, [](SettingQuality& q) { q.SetQualityGraphic(); });
    CloseButton(card, panel, "panelSetting");
    menu.panelSetting = panel;
}

void BuildMoreGames(SceneObject* canvas, Menu& menu) {
    SceneObject* panel = nullptr;
    SceneObject* card = ModalPanel(canvas, "panelMoreGames", {1500, 900}, "MORE GAMES", &panel);
    const StoreLinks& links = StoreLinks::Game();
    // Menu gets the links by position, and the number given to LinkToStore below is the index into
    // this list, so the buttons have to follow the same order.
    menu.storeLinks = links.otherGames;
    menu.rateLink = links.game;
    // The number of buttons is fixed. If the list of links is shorter, the buttons left over have
    // an empty name and show "-".
    for (int i = 0; i < StoreLinks::kOtherGames; ++i) {
        std::string name =
            i < static_cast<int>(links.otherGames.size()) ? links.otherGames[static_cast<size_t>(i)] : "";
        // The id after the maker's part ("market://details?id=com.maker.sky.racer" -> "SKY RACER").
        name =
            name.substr(std::min(name.size(), name.find('=') == std::string::npos ? 0 : name.find('=') + 1));
        // Drops at most two parts that end in a dot: "com.maker.sky.racer" becomes
        // "maker.sky.racer" and then "sky.racer", and the loop below turns that into "SKY RACER".
        // An id with a single dot such as "com.racer" loses one part and gives "RACER".
        for (int dots = 0; dots < 2 && name.find('.') != std::string::npos; ++dots)
            name = name.substr(name.find('.') + 1);
        for (char& ch : name)
            ch = ch == '.' || ch == '_' ? ' '
                                        : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Three buttons to a row: for i = 4 the column is 1 and the row 1, so the button stands in
        // the middle (x 0) at 170 + 96 = 266.
        const int col = i % 3, row = i / 3;
        Button* b = TextButton(card, fmt::format("LinkToStore{}", i),
                               {{0.5f, 0}, {(col - 1) * 470.0f, 170.0f + row * 96}, {440, 80}},
                               name.empty() ? "-" : name, kButton, 30);
        Bind(b, &menu, [i](Menu& m) { m.LinkToStore(i); });
    }
    CloseButton(card, panel, "panelMoreGames");
    menu.panelMoreGames = panel;
}

// Makes three grey stars, 170 apart round the middle of the parent, and returns them from left to
// right. Each has a bright star and a condition text as children, which can be reached through the
// star's handle.
std::vector<Weak<SceneObject>> StarRow(SceneObject* parent, float y) {
    std::vector<Weak<SceneObject>> row;
    for (int j = 0; j < 3; ++j) {
        SceneObject* star =
            Panel(parent, fmt::format("Star{}", j), {{0.5f, 0}, {(j - 1) * 170.0f, y}, {110, 110}},
                  Vec4(0.25f, 0.27f, 0.33f, 1));
        star->Get<Image>()->sprite = Sprites::MakeIcon(Icon::Star);
        // The bright star has the size of the grey one and so covers it fully. It is not hidden
        // here: whoever uses the row decides which stars are filled.
        SceneObject* full =
            Panel(star, "Filled", {{0.5f, 0.5f}, {0, 0}, {110, 110}}, Vec4(1, 0.8f, 0.15f, 1));
        full->Get<Image>()->sprite = Sprites::MakeIcon(Icon::Star);
        Text(star, "Condition", {{0.5f, 1}, {0, 30}, {160, 40}}, "", 28, kMuted);
        row.emplace_back(star);
    }
    return row;
}

// Makes the career page inside the content area. It starts hidden and is given to ModeGameUI,
// which can open it in place of the other pages; its own buttons talk to the CarreerUI on the
// panel.
void BuildCareer(SceneObject* area, ModeGameUI& mode) {
    SceneObject* panel = Scene::Create("CarreerPanel", &area->transform());
    panel->layer = 5;
    Fill(panel);
    auto* career = panel->Add<CarreerUI>();
    career->levelGameText = Text(panel, "LevelGame", {{0.5f, 0}, {0, 20}, {600, 80}}, "LEVEL 1", 64);
    career->levelNameText =
        Text(panel, "LevelName", {{0.5f, 0}, {0, 100}, {600, 50}}, "BEGINNER", 34, kMuted);
    SceneObject* badge = Panel(panel, "ModeGameImage", {{0.5f, 0}, {0, 160}, {420, 70}}, kAccent);
    career->modeGameImage = badge->Get<Image>();
    career->modeGameText = Text(badge, "ModeGame", {{0.5f, 0.5f}, {0, 0}, {400, 64}}, "NORMAL", 36);
    const auto rounded = Sprites::RoundedRect(24);
    // Each look pairs a sprite with a colour. The four race modes share one rounded sprite and
    // differ in colour alone, so a badge of another shape needs just its own sprite here.
    career->normalLook = {rounded, Vec4(0.2f, 0.5f, 0.9f, 1)};
    career->timeTrialLook = {rounded, Vec4(0.9f, 0.55f, 0.15f, 1)};
    career->eliminationLook = {rounded, Vec4(0.85f, 0.25f, 0.25f, 1)};
    career->survivalLook = {rounded, Vec4(0.25f, 0.7f, 0.35f, 1)};
    career->listStar = StarRow(panel, 260);
    Button* prev = IconButton(panel, "PreviousButton", {{0, 0}, {40, 160}, {110, 110}},
                              static_cast<int>(Icon::ArrowLeft), kButton);
    Bind(prev, career, [](CarreerUI& c) { c.PreviousButton(); });
    Button* next = IconButton(panel, "NextButton", {{1, 0}, {-40, 160}, {110, 110}},
                              static_cast<int>(Icon::ArrowRight), kButton);
    Bind(next, career, [](CarreerUI& c) { c.NextButton(); });
    // The arrows are also handed back to the component they call, so it can show or hide them.
    career->previousButton = ButtonObject(prev);
    career->nextButton = ButtonObject(next);
    panel->SetActive(false);
    mode.carreerPanel = panel;
}

// Makes the quick race page: a row of four modes above one large map button. Like the career page
// it shares the content area, so it starts hidden.
void BuildQuickRace(SceneObject* area, ModeGameUI& mode) {
    SceneObject* panel = Scene::Create("QuickRacePanel", &area->transform());
    panel->layer = 5;
    Fill(panel);
    auto* quick = panel->Add<QuickRaceUI>();
    const auto rounded = Sprites::RoundedRect(24);
    quick->greenButton = {rounded, kGreen};
    quick->localButton = {rounded, kButton};
    const char* modes[] = {"NORMAL", "TIME TRIAL", "ELIMINATION", "SURVIVAL"};
    // Pointers to the component's image fields, in the order of the captions. The loop stores each
    // button's image there, so the component can recolour it.
    Weak<Image>* images[] = {&quick->normalButton, &quick->timeTrialButton, &quick->eliminationButton,
                             &quick->survivalButton};
    for (int m = 0; m < 4; ++m) {
        // Subtracting 1.5 centres the four buttons: they stand at -450, -150, 150 and 450, and
        // with a width of 280 there are gaps of 20.
        Button* b = TextButton(panel, fmt::format("QuickRaceModeButton{}", m),
                               {{0.5f, 0}, {(m - 1.5f) * 300, 40}, {280, 90}}, modes[m], kButton, 30);
        *images[m] = b->object().Get<Image>();
        // The component gets only the number m, so the order of the captions must agree with the
        // mode it takes for 0 to 3.
        Bind(b, quick, [m](QuickRaceUI& q) { q.QuickRaceModeButton(m); });
    }
    Button* map = TextButton(panel, "MapButton", {{0.5f, 0}, {0, 170}, {560, 190}}, "", kButton, 30);
    // The button's own caption gives way to the two labels below. It is looked up before they are
    // added, so neither of them can be hidden by mistake.
    if (Label* l = map->object().GetInChildren<Label>())
        l->object().SetActive(false);
    quick->mapButton = map->object().Get<Image>();
    quick->nameMap = Text(&map->object(), "NameMap", {{0.5f, 0}, {0, 30}, {520, 80}}, "MAP 1", 64);
    quick->levelMap = Text(&map->object(), "LevelMap", {{0.5f, 0}, {0, 110}, {520, 50}}, "BEGINNER", 34);
    Text(panel, "MapHint", {{0.5f, 0}, {0, 380}, {600, 40}}, "PRESS THE MAP FOR THE NEXT ONE", 24, kMuted);
    // Looks for the map button, one for each difficulty; they are meant for the image stored in
    // mapButton above.
    quick->beginnerLook = {rounded, Vec4(0.2f, 0.55f, 0.35f, 1)};
    quick->normalLook = {rounded, Vec4(0.2f, 0.45f, 0.8f, 1)};
    quick->expertLook = {rounded, Vec4(0.75f, 0.25f, 0.3f, 1)};
    Bind(map, quick, [](QuickRaceUI& q) { q.MapButton(); });
    panel->SetActive(false);
    mode.quickRacePanel = panel;
}

// Makes the panel where a race is chosen, with its tabs, star count, gift and pages, and returns
// the component because BuildGiftPopup has more of its fields to fill. The back key and the cross
// close the whole panel, while BACK goes to ModeGameUI.
ModeGameUI* BuildModeGame(SceneObject* canvas, Menu& menu) {
    SceneObject* panel = nullptr;
    SceneObject* card = ModalPanel(canvas, "panelModeGame", {1400, 900}, "", &panel);
    auto* mode = panel->Add<ModeGameUI>();
    const auto rounded = Sprites::RoundedRect(24);
    mode->greenButton = {rounded, kGreen};
    mode->localButton = {rounded, kButton};

    // OFFLINE starts green and the online page is hidden further down, so the first picture agrees
    // with the open tab.
    Button* offline =
        TextButton(card, "OfflineButton", {{0.5f, 0}, {-200, 60}, {360, 90}}, "OFFLINE", kGreen, 40);
    Button* online =
        TextButton(card, "OnlineButton", {{0.5f, 0}, {200, 60}, {360, 90}}, "ONLINE", kButton, 40);
    mode->offlineButton = offline->object().Get<Image>();
    mode->onlineButton = online->object().Get<Image>();
    Bind(offline, mode, [](ModeGameUI& m) { m.OfflineButton(); });
    Bind(online, mode, [](ModeGameUI& m) { m.OnlineButton(); });

    // Stars and the gift, along the top left.
    SceneObject* stars = Panel(card, "Stars", {{0, 0}, {40, 40}, {260, 110}}, Vec4(0.12f, 0.15f, 0.24f, 1));
    Panel(stars, "StarIcon", {{0, 0.5f}, {16, 0}, {80, 80}}, Vec4(1, 0.8f, 0.15f, 1))->Get<Image>()->sprite =
        Sprites::MakeIcon(Icon::Star);
    mode->totalStar =
        Text(stars, "TotalStar", {{1, 0.5f}, {-20, 0}, {150, 90}}, "0", 56, Vec4(1), TextAlign::Right);

    // The star gift, at the bottom between the back and play buttons.
    SceneObject* gift = Panel(card, "Gift", {{0.5f, 1}, {0, -40}, {480, 150}}, Vec4(0.12f, 0.15f, 0.24f, 1));
    // The glow is 20 larger than the gift card in both directions, so a rim of 10 shows all round
    // it.
    SceneObject* glow =
        Panel(gift, "EffectGift", {{0.5f, 0.5f}, {0, 0}, {500, 170}}, Vec4(1, 0.8f, 0.15f, 0.35f));
    mode->effectGift = glow;
    Text(gift, "GiftTitle", {{0, 0}, {24, 14}, {300, 40}}, "STAR GIFT", 28, kMuted, TextAlign::Left);
    SceneObject* giftTrack =
        Panel(gift, "GiftBar", {{0, 0}, {24, 58}, {300, 56}}, Vec4(0.2f, 0.24f, 0.34f, 1));
    // Starts 0 wide at the left end of its track and grows to the right; 300, the width of the
    // track, is a full bar.
    mode->progressBarGift =
        Panel(giftTrack, "ProgressBarGift", {{0, 0.5f}, {0, 0}, {0, 56}}, kAccent)->Get<UiRect>();
    mode->progressText = Text(giftTrack, "ProgressText", {{0.5f, 0.5f}, {0, 0}, {300, 56}}, "0/3", 32);
    // Fully transparent, so it draws nothing: it only holds the place for the right-aligned
    // number.
    SceneObject* purse = Panel(gift, "GiftCoins", {{1, 0}, {-20, 14}, {130, 50}}, Vec4(0, 0, 0, 0));
    mode->coinGiftText =
        Text(purse, "CoinGift", {{1, 0.5f}, {0, 0}, {130, 50}}, "30", 40, kAccent, TextAlign::Right);
    Button* claim = TextButton(gift, "ButtonGift", {{1, 1}, {-20, -20}, {130, 64}}, "GET", kAccent, 34);
    Bind(claim, mode, [](ModeGameUI& m) { m.ButtonGift(); });

    // The tab's content, under the tabs.
    SceneObject* area = Scene::Create("Content", &card->transform());
    // The pages all fill this one area, so just one should be active at a time. It takes 200 to
    // 720 from the top of the card, below the tabs that end at 150 and above BACK and PLAY, which
    // start at 740.
    area->layer = 5;
    auto* ar = area->Add<UiRect>();
    ar->SetAnchor({0.5f, 0});
    ar->anchoredPosition = {0, 200};
    ar->SetSize(1300, 520);

    SceneObject* offlinePanel = Scene::Create("OfflinePanel", &area->transform());
    offlinePanel->layer = 5;
    Fill(offlinePanel);
    Button* career = TextButton(offlinePanel, "CarreerButton", {{0.5f, 0.5f}, {-300, 0}, {520, 300}},
                                "CAREER", kAccent, 72);
    Button* quick = TextButton(offlinePanel, "QuickRaceButton", {{0.5f, 0.5f}, {300, 0}, {520, 300}},
                               "QUICK RACE", kButton, 64);
    Bind(career, mode, [](ModeGameUI& m) { m.CarreerButton(); });
    Bind(quick, mode, [](ModeGameUI& m) { m.QuickRaceButton(); });
    mode->offlinePanel = offlinePanel;

    SceneObject* onlinePanel = Scene::Create("OnlinePanel", &area->transform());
    onlinePanel->layer = 5;
    Fill(onlinePanel);
    Text(onlinePanel, "RoomTitle", {{0.5f, 0}, {0, 60}, {900, 60}}, "PLAYERS IN THE ROOM", 40, kMuted);
    // Online races come with their own scene; until it exists the size buttons cannot be pressed.
    const bool onlineBuilt = Scenes::Has("RaceOnline");
    // Every room races RoomNetworkManager::kRoomSize players, so that is the one size offered.
    const int size = RoomNetworkManager::kRoomSize;
    Button* enter = TextButton(onlinePanel, fmt::format("EnterGameplayOnline{}", size),
                               {{0.5f, 0.5f}, {0, 40}, {300, 200}}, std::to_string(size), kButton, 90);
    // The check for the scene is made once, while the menu is being built, so "RaceOnline" has to
    // be registered before that for the button to work.
    enter->interactable = onlineBuilt;
    Bind(enter, &menu, [size](Menu& m) { m.EnterGameplayOnline(size); });
    if (!onlineBuilt)
        Text(onlinePanel, "OnlineSoon", {{0.5f, 1}, {0, -40}, {900, 50}},
             "ONLINE RACES ARE NOT AVAILABLE YET", 30, kMuted);
    onlinePanel->SetActive(false);
    mode->onlinePanel = onlinePanel;

    // Both calls need the area and the component made above; each adds a hidden page and stores it
    // in a field of ModeGameUI.
    BuildCareer(area, *mode);
    BuildQuickRace(area, *mode);

    // BACK and PLAY start hidden, because the panel opens on the choice between career and quick
    // race, where there is no page to leave and no race to start yet.
    Button* back = TextButton(card, "BackButton", {{0, 1}, {60, -50}, {300, 110}}, "BACK", kButton, 44);
    Bind(back, mode, [](ModeGameUI& m) { m.BackButton(); });
    back->object().SetActive(false);
    mode->buttonBack = ButtonObject(back);
    Button* play =
        TextButton(card, "EnterGameplayOffline", {{1, 1}, {-60, -50}, {380, 110}}, "PLAY", kGreen, 56);
    // PLAY goes to Menu, not to ModeGameUI, although ModeGameUI holds the button object to show
    // and hide it.
    Bind(play, &menu, [](Menu& m) { m.EnterGameplayOffline(); });
    play->object().SetActive(false);
    mode->buttonPlay = ButtonObject(play);

    CloseButton(card, panel, "panelModeGame");
    panel->SetActive(false);
    menu.panelModeGame = panel;
    return mode;
}

// Fills the gift fields of ModeGameUI, so it has to run after BuildModeGame has made that
// component.
void BuildGiftPopup(SceneObject* canvas, ModeGameUI& mode) {
    SceneObject* panel = nullptr;
    SceneObject* card = ModalPanel(canvas, "watchAdsUI", {900, 620}, "STAR GIFT!", &panel);
    Text(card, "Received", {{0.5f, 0}, {0, 170}, {800, 50}}, "YOU RECEIVED", 34, kMuted);
    mode.watchAdsCurrentCoinsText =
        Text(card, "CurrentCoinsText", {{0.5f, 0}, {0, 240}, {600, 100}}, "0", 90, kAccent);
    Text(card, "Offer", {{0.5f, 0}, {0, 350}, {800, 50}}, "WATCH A VIDEO TO TAKE HOME", 30, kMuted);
    mode.watchAdsX3CoinsText = Text(card, "X3CoinsText", {{0.5f, 0}, {0, 400}, {600, 70}}, "0", 60);
    Button* video =
        TextButton(card, "ButtonWatchAdsX3", {{0.5f, 1}, {0, -50}, {420, 100}}, "WATCH", kGreen, 44);
    video->interactable = false; // on while a video is ready
    auto* watchAds = panel->Add<WatchAdsUI>();
    // The two amounts are shared: ModeGameUI and WatchAdsUI hold the same labels, so a text set by
    // one replaces that of the other. The fields of ModeGameUI must be filled first, since they
    // are copied from here.
    watchAds->currentCoinsText = mode.watchAdsCurrentCoinsText;
    watchAds->x3CoinsText = mode.watchAdsX3CoinsText;
    watchAds->buttonWatchAds = video;
    mode.watchAds = watchAds;
    CloseButton(card, panel, "watchAdsUI");
    panel->SetActive(false);
    mode.watchAdsUI = panel;
}

// Makes the name entry. The enter key of the field and OK both end in OnSubmit, SKIP and the back
// key both in OnCancel, so each outcome has a single path through CreatorPlayername. The panel is
// left active.
void BuildEnterName(SceneObject* canvas, Menu& menu) {
    SceneObject* panel = nullptr;
    SceneObject* card = ModalPanel(canvas, "panelEnterName", {1000, 560}, "YOUR NAME", &panel);
    Label* rule = Text(card, "Rule", {{0.5f, 0}, {0, 150}, {900, 50}}, "3 TO 12 CHARACTERS", 30, kMuted);
    SceneObject* fieldObject =
        Panel(card, "inputField", {{0.5f, 0}, {0, 260}, {760, 110}}, Vec4(0.95f, 0.95f, 0.97f, 1));
    auto* field = fieldObject->Add<TextField>();
    field->fontSize = 54;
    field->placeholder = "NAME";
    field->characterLimit = CreatorPlayername::kFieldLimit; // a longer name is refused, not cut
    field->focusWhenShown = true;                           // a player can type at once
    auto* creator = panel->Add<CreatorPlayername>();
    creator->inputField = field;
    // The rule text doubles as the hint label; its normal colour is passed along, so the component
    // can return to it after a change.
    creator->hint = rule;
    creator->ruleColor = kMuted;
    // This callback takes a text, which Bind does not handle, so the weak handle is written out
    // here. The text passed in is not used, as the component has the field itself.
    field->onSubmit = [w = Weak<CreatorPlayername>(creator)](const std::string&) {
        if (CreatorPlayername* c = w.get())
            c->OnSubmit();
    };
    Button* ok = TextButton(card, "OnSubmit", {{0.5f, 1}, {200, -60}, {340, 100}}, "OK", kGreen, 48);
    Bind(ok, creator, [](CreatorPlayername& c) { c.OnSubmit(); });
    Button* skip = TextButton(card, "OnCancel", {{0.5f, 1}, {-200, -60}, {340, 100}}, "SKIP", kButton, 44);
    Bind(skip, creator, [](CreatorPlayername& c) { c.OnCancel(); });
    ClosableBy(panel, creator, [](CreatorPlayername& c) { c.OnCancel(); });
    menu.panelEnterName = panel;
}

// Makes the rate prompt. It has no cross: the way out without an answer is the back key, which
// counts as LATER and not as NEVER.
void BuildRate(SceneObject* canvas, Menu& menu) {
    SceneObject* panel = nullptr;
    SceneObject* card = ModalPanel(canvas, "panelRateGame", {1000, 560}, "ENJOYING THE RACE?", &panel);
    Text(card, "Ask", {{0.5f, 0}, {0, 190}, {900, 60}}, "A RATING HELPS US A LOT", 38, kMuted);
    const char* names[] = {"NeverRateGame", "LaterRateGame", "RateGame"};
    const char* captions[] = {"NEVER", "LATER", "RATE"};
    void (Menu::*ops[])() = {&Menu::NeverRateGame, &Menu::LaterRateGame, &Menu::RateGame};
    for (int i = 0; i < 3; ++i) {
        // The three buttons stand at -300, 0 and 300, in the order of the arrays above, and only
        // the last one, RATE, is green.
        Button* b = TextButton(card, names[i], {{0.5f, 1}, {(i - 1) * 300.0f, -70}, {270, 100}}, captions[i],
                               i == 2 ? kGreen : kButton, 40);
        auto op = ops[i];
        Bind(b, &menu, [op](Menu& m) { (m.*op)(); });
    }
    ClosableBy(panel, &menu, [](Menu& m) { m.LaterRateGame(); });
    panel->SetActive(false);
    menu.panelRateGame = panel;
}

void BuildExit(SceneObject* canvas, Menu& menu) {
    SceneObject* panel = nullptr;
    SceneObject* card = ModalPanel(canvas, "panelExitGame", {900, 460}, "LEAVE THE GAME?", &panel);
    // The exit panel has no cross, so CloseButton does not run and the UIPanel is added here. It
    // has to come before the two lookups below, which expect to find it.
    panel->Add<UIPanel>();
    // STAY comes first: keys and pads start on the first button of a panel, and a stray A must not
    // quit.
    Button* no =
        TextButton(card, "ClosepanelExitGame", {{0.5f, 1}, {-200, -70}, {320, 100}}, "STAY", kGreen, 44);
    Bind(no, panel->Get<UIPanel>(), [](UIPanel& p) { p.ClosePanel(); });
    Button* yes = TextButton(card, "ExitGame", {{0.5f, 1}, {200, -70}, {320, 100}}, "EXIT",
                             Vec4(0.75f, 0.2f, 0.2f, 1), 44);
    Bind(yes, &menu, [](Menu& m) { m.ExitGame(); });
    ClosableBy(panel, panel->Get<UIPanel>(), [](UIPanel& p) { p.ClosePanel(); });
    panel->SetActive(false);
    menu.panelExitGame = panel;
}

// Makes the whole menu. The services come first, then the components, then the builders that fill
// them. A new panel belongs before the fade at the end, and if it is to take its turn with the
// others it must also be made before modalTurns is set.
void BuildMenu() {
    BuildSceneServices();
    const std::vector<CarData> cars = LoadCars();
    // On an object of its own that is always active: it applies the quality when the scene is made.
    auto* quality = Scene::Create("SettingQuality")->Add<SettingQuality>();

    SceneObject* showroomObject = Scene::Create("SkinModify");
    showroomObject->Add<Swipe>();
    auto* showroom = showroomObject->Add<SkinModify>();
    // Fills the showroom's car lists; BuildCarPanel adds the labels and bars to the same component
    // later.
    BuildWorld(cars, *showroom);

    SceneObject* canvas = Canvas("MenuCanvas", 0);
    auto* menu = canvas->Add<Menu>();
    BuildTopBar(canvas, *menu);
    BuildCarPanel(canvas, *menu, *showroom);
    // The returned component is needed again further down, where the gift popup fills the rest of
    // its fields.
    ModeGameUI* mode = BuildModeGame(canvas, *menu);
    BuildSettings(canvas, *menu, quality);
    BuildMoreGames(canvas, *menu);
    // The cross-promotion popup opens over the showroom; on a first run it waits for the name entry,
    // and the rate prompt waits for it (the menu shows one of them at a time).
    SceneObject* popup = PopupAds::Build(*canvas, PopupAds::GameNames(StoreLinks::Game().otherGames),
                                         StoreLinks::Game().otherGames);
    BuildEnterName(canvas, *menu);
    BuildRate(canvas, *menu);
    // The list gives the order of the turns: name entry, cross-promotion popup, rate prompt. It
    // copies the panel fields as they are now, so BuildEnterName and BuildRate must have run
    // already.
    menu->modalTurns = {menu->panelEnterName, Weak<SceneObject>(popup), menu->panelRateGame};
    BuildGiftPopup(canvas, *mode);
    BuildExit(canvas, *menu);
    // These start hidden; the name entry decides for itself when it first shows.
    for (const Weak<SceneObject>* p : {&menu->panelSetting, &menu->panelMoreGames})
        if (SceneObject* o = p->get())
            o->SetActive(false);

    // Added after the panels because it has to cover them all; a panel made later could end up on
    // top of the fade.
    SceneObject* fade = Scene::Create("Transition", &canvas->transform());
    fade->layer = 5;
    Fill(fade);
    auto* black = fade->Add<Image>();
    // Starts fully opaque, so the scene opens in black and the menu appears as Menu fades this
    // image out.
    black->color = Vec4(0, 0, 0, 1);
    fade->Add<Modal>(); // while it fades in or out, the menu behind takes no input
    menu->bgTranstation = black;
}

} // namespace

// Only hands the builder over under the name "Menu"; nothing of the scene is made by this call.
void RegisterMenuScene() {
    Scenes::Register("Menu", BuildMenu);
}

} // namespace qv::game
