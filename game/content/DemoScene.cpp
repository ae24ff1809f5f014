/*
 * Fills the scene registered as "Demo" entirely from code. BuildDemo lays out the environment,
 * sun, ground, road, car and camera, then calls BuildDemoUi for the canvas. Parts that belong
 * together are parented: the exhaust hangs under the car, so the car's DemoSpin carries it round,
 * and the caption hangs under its button. Once the scene is built, the code here runs again only
 * through DemoSpin each frame and the button's listener on a click.
 */
#include "game/content/DemoScene.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipGenerator.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRect.h"

#include <string>

namespace qv::game {
namespace {

// Turns its object about the vertical axis.
class DemoSpin : public Component {
    QV_COMPONENT(DemoSpin)
public:
    // Scaled by the frame time, so the speed does not depend on the frame rate: at 30 a full turn
    // takes 12 seconds.
    float degreesPerSecond = 30;
    void OnFrame() override { transform().Rotate({0, degreesPerSecond * Time::frameDelta, 0}); }
};

MeshPtr DemoCarBody(Vec4 paint) {
    auto m = std::make_shared<Mesh>();
    const Vec4 dark{0.08f, 0.08f, 0.1f, 1};
    const Vec4 glass{0.35f, 0.5f, 0.65f, 1};
    // Each box is a centre and a full size. The body spans 0.2 to 0.7 in height and the cabin
    // starts at 0.7, right on top of it; the wheels, centred at 0.35 and 0.7 tall, stand on y = 0.
    m->AddBox({0, 0.45f, 0}, {1.8f, 0.5f, 4.2f}, paint);     // body
    m->AddBox({0, 0.95f, -0.3f}, {1.5f, 0.5f, 2.0f}, glass); // cabin
    m->AddBox({0, 0.8f, -2.0f}, {1.7f, 0.08f, 0.4f}, paint); // rear wing
    for (float x : {-0.9f, 0.9f})
        for (float z : {-1.35f, 1.35f})
            m->AddBox({x, 0.35f, z}, {0.35f, 0.7f, 0.7f}, dark); // wheels
    return m;
}

// Creates a UI object under `parent`. `position` is an offset from the anchor, so {-60, -60} at
// anchor {1, 1} pulls the button back inside that corner.
SceneObject* UiChild(SceneObject& parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size) {
    SceneObject* o = Scene::Create(name, &parent.transform());
    auto* r = o->Add<UiRect>();
    r->SetAnchor(anchor);
    r->anchoredPosition = position;
    r->SetSize(size.x, size.y);
    return o;
}

void BuildDemoUi() {
    SceneObject* canvas = Scene::Create("Canvas");
    canvas->Add<Canvas>();

    SceneObject* title = UiChild(*canvas, "Title", {0, 0}, {60, 50}, {900, 90});
    auto* titleText = title->Add<Label>();
    titleText->text = "Quorvel Racer";
    titleText->fontSize = 72;
    titleText->bold = true;
    titleText->color = {0.08f, 0.1f, 0.16f, 1};
    titleText->alignment = TextAlign::Left;

    SceneObject* button = UiChild(*canvas, "Button", {1, 1}, {-60, -60}, {360, 110});
    auto* look = button->Add<Image>();
    look->sprite = Sprites::RoundedRect(24);
    look->color = {0.95f, 0.75f, 0.15f, 1};
    auto* press = button->Add<Button>();
    auto* click = button->Add<AudioSource>();
    click->clip = ClipGenerator::ClickRight();
    SceneObject* caption = UiChild(*button, "Caption", {0.5f, 0.5f}, {0, 0}, {360, 110});
    auto* captionText = caption->Add<Label>();
    captionText->text = "Click me";
    captionText->fontSize = 44;
    captionText->color = {0.1f, 0.08f, 0.05f, 1};

    // Each click plays the click sound and counts on the caption.
    auto clicks = std::make_shared<int>(0);
    // The counter is shared because the listener outlives this function and has to keep one count
    // between clicks; it is raised before printing, so the first click shows 1.
    press->AddListener([click, captionText, clicks] {
        click->Play();
        captionText->text = "Clicked " + std::to_string(++*clicks);
    });
}

void BuildDemo() {
    Graphics::SetQuality(Graphics::quality(), true);

    SceneObject* env = Scene::Create("Environment");
    auto* e = env->Add<Environment>();
    e->fogStart = 40;
    e->fogEnd = 220;
    auto* volume = env->Add<PostProcessVolume>();
    volume->profile.bloom.enabled = true;
    volume->profile.vignette.enabled = true;
    volume->profile.ambientOcclusion.enabled = true;

    SceneObject* sun = Scene::Create("Sun");
    sun->transform().SetRotation(LookRotation(glm::normalize(Vec3(-0.5f, -1.0f, 0.7f))));
    sun->Add<DirectionalLight>();

    SceneObject* ground = Scene::Create("Ground");
    // Flat ground receives shadows but casts none (it could only shadow itself).
    ground->Add<MeshRenderer>(Mesh::Plane({400, 400}, 8, Vec4(0.42f, 0.55f, 0.33f, 1)))->castShadows = false;
    auto road = std::make_shared<Mesh>();
    // The road's top is at 0.02 and the dashes' at 0.035, so the two surfaces are not level and do
    // not flicker against each other.
    road->AddBox({0, 0.01f, 40}, {8, 0.02f, 200}, Vec4(0.25f, 0.25f, 0.27f, 1));
    for (int i = 0; i < 20; ++i)
        road->AddBox({0, 0.025f, -55.0f + i * 10.0f}, {0.3f, 0.02f, 4}, Vec4(0.9f, 0.9f, 0.85f, 1));
    for (int i = 0; i < 12; ++i) {
        // Posts stand 18 apart on each side, with the +X row shifted by 9, half a gap, so the two
        // sides alternate.
        const float z = -40.0f + i * 18.0f;
        road->AddBox({-9, 1.5f, z}, {1, 3, 1}, Vec4(0.55f, 0.4f, 0.3f, 1));
        road->AddBox({9, 1.5f, z + 9}, {1, 3, 1}, Vec4(0.55f, 0.4f, 0.3f, 1));
    }
    SceneObject* roadObj = Scene::Create("Road");
    roadObj->Add<MeshRenderer>(road);

    SceneObject* car = Scene::Create("Car");
    car->transform().SetPosition({0, 0, 6});
    car->Add<MeshRenderer>(DemoCarBody(Vec4(0.85f, 0.15f, 0.12f, 1)));
    car->Add<DemoSpin>();
    SceneObject* exhaust = Scene::Create("Exhaust", &car->transform());
    exhaust->transform().SetLocalPosition({0.5f, 0.35f, -2.2f});
    exhaust->transform().SetLocalRotation(LookRotation({0, 0.4f, -1}));
    auto* smoke = exhaust->Add<ParticleEmitter>();
    smoke->rateOverTime = 25;
    smoke->speed = 1.5f;
    smoke->startSize = 0.35f;
    smoke->growth = 3;
    smoke->startColor = {0.8f, 0.8f, 0.8f, 0.5f};

    SceneObject* camObj = Scene::Create("Main Camera");
    camObj->transform().SetPosition({-5, 3.2f, -3});
    // Aimed from the position set above, so the move has to come first; the target is the car's
    // middle, not its origin on the ground.
    camObj->transform().LookAt({0, 0.8f, 6});
    camObj->Add<Camera>();
    camObj->Add<AudioListener>();

    BuildDemoUi();
}

} // namespace

void RegisterDemoScene() {
    Scenes::Register("Demo", BuildDemo);
}

} // namespace qv::game
