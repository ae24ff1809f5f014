/*
 * Builds the start-up scene: a full-screen background image, a rounded logo panel in the middle of
 * the canvas and two lines of text on it. Panel and texts are made with alpha 0, so they start
 * unseen; the BackgroundLogo component on the canvas gets the pointers it needs to bring them in.
 * RegisterLogoScene hands the builder over under the name "Logo".
 */
#include "game/content/scenes/LogoScene.h"

#include "engine/core/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "game/content/scenes/SceneServices.h"
#include "game/menus/BackgroundLogo.h"
#include "game/menus/UiBuilder.h"

namespace qv::game {

namespace {

void BuildLogo() {
    using namespace ui;
    BuildSceneServices();
    SceneObject* canvas = Canvas("LogoCanvas", 0);
    SceneObject* bg = Scene::Create("Background", &canvas->transform());
    Fill(bg);
    auto* bgImage = bg->Add<Image>();
    bgImage->color = Vec4(1);
    SceneObject* logo = Panel(canvas, "Logo", {{0.5f, 0.5f}, {0, 0}, {1100, 300}}, Vec4(1, 1, 1, 0));
    logo->Get<Image>()->sprite = Sprites::RoundedRect(48);
    Label* title = Text(logo, "Title", {{0.5f, 0.5f}, {0, -30}, {1060, 170}}, "QUORVEL RACER", 104,
                        Vec4(0.98f, 0.62f, 0.1f, 0));
    Label* tagline = Text(logo, "Tagline", {{0.5f, 0.5f}, {0, 90}, {1060, 60}}, "ARCADE RACING", 44,
                          Vec4(0.1f, 0.12f, 0.2f, 0));
    auto* b = canvas->Add<BackgroundLogo>();
    b->background = bgImage;
    b->logo = logo->Get<Image>();
    b->logoTexts = {title, tagline};
}

} // namespace

void RegisterLogoScene() {
    Scenes::Register("Logo", BuildLogo);
}

} // namespace qv::game
