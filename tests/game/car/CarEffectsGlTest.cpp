// The car effects as a window draws them: a wheeled car's lean, steering and sprays over a table of
// driving states; a hover car's look over its speed and steering; a hover car at speed trails light
// behind it where one at rest shows nothing, a car that slid round leaves dark tyre marks on the road
// after it has gone, which fade in time, and the tyres of a wheeled car roll with its speed.
// QV_TEST_SHOTS=DIR keeps the pictures.

#include "CarEffectParts.h"
#include "DriveFixture.h"
#include "support/NoDisplay.h"

#include "engine/app/App.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "game/car/AirCarBehaviour.h"
#include "game/car/TyreMarks.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace qv::game::test {
namespace {

// A picture read back from the window: four bytes per pixel, row after row, so pixel (x, y) starts
// at byte (y * width + x) * 4. A fresh one is empty with size 0 x 0, for which Mean returns 0 and
// Darker counts nothing.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Averages red, green and blue onto 0 to 1 and ignores alpha, so pure red reads 0.33. It does
    // not check x and y: Mean clamps its rectangle and Darker stays inside the picture before they
    // call it.
    float Luma(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return (rgba[i] + rgba[i + 1] + rgba[i + 2]) / (3 * 255.0f);
    }
    /// Mean brightness of the rectangle [x0, x1) x [y0, y1), clamped to the picture.
    float Mean(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x, ++n)
                sum += Luma(x, y);
        // A rectangle wholly outside the picture counts no pixels; it reads as black instead of
        // dividing by zero.
        return n ? static_cast<float>(sum / n) : 0.0f;
    }
    // Counts the pixels strictly darker than `luma`, on the same 0 to 1 scale as Luma.
    int Darker(float luma) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += Luma(x, y) < luma;
        return n;
    }
};

// Gives each test a real window and the drawing helpers. A machine that cannot open one leaves
// `_window` null, so a test must ask HasWindow before it calls Draw, which uses the pointer
// unchecked.
class CarEffectsGlTest : public DriveFixture, protected WheeledEffects {
protected:
    void SetUp() override {
        DriveFixture::SetUp();
        Audio::Init(false);
        AppOptions options;
        options.width = 640;
        options.height = 360;
        // Having no platform and failing to start one both end as a null `_window`, so HasWindow
        // is the one thing a test has to ask.
        _window = CreateWindowPlatform();
        if (!_window || !_window->Init(options))
            _window.reset();
    }
    // Undoes SetUp in reverse: the window goes first, then the base fixture. It also runs after a
    // test that stopped early for want of a display, hence the null check.
    void TearDown() override {
        if (_window)
            _window->Shutdown();
        _window.reset();
        DriveFixture::TearDown();
    }
    bool HasWindow() const { return _window != nullptr; }
    /// Runs `frames` frames in the window; the last one's picture.
    Shot Draw(int frames, const char* name) {
        Shot shot;
        for (int i = 0; i < frames; ++i) {
            _window->PollEvents();
            FrameLoop::Step(1.0f / 60);
            // The frame is read before Present, because OpenGL leaves the back buffer's contents
            // undefined once it has been swapped.
            EXPECT_TRUE(Renderer::Instance()->ReadFrame(shot.rgba, shot.width, shot.height));
            _window->Present();
        }
        // Pictures are written only when the variable is set; `name` becomes the file name, so two
        // calls with the same name overwrite each other.
        if (const char* dir = std::getenv("QV_TEST_SHOTS"))
            WritePng(std::string(dir) + "/" + name + ".png", shot.rgba, shot.width, shot.height);
        return shot;
    }
    /// A light grey road to look at, under the test ground's collider, and a sun.
    static void Stage() {
        FlatGround();
        // The road's own colour averages about 0.56, far from the 0.2 below which the tyre mark
        // test counts a pixel as dark.
        Scene::Create("Road")->Add<MeshRenderer>(Mesh::Plane({400, 400}, 4, Vec4(0.55f, 0.56f, 0.58f, 1)));
        SceneObject* sun = Scene::Create("Sun");
        sun->transform().SetRotation(EulerDegrees(50, 30, 0));
        sun->Add<DirectionalLight>();
    }
    // With a parent, `position` and `lookAt` are both in the parent's space and the camera rides
    // along with it; without one, both are in world space. The two points must not lie exactly
    // above each other, or the view direction would be parallel to kUp and the roll undefined.
    static Camera* CameraAt(Vec3 position, Vec3 lookAt, Transform* parent = nullptr) {
        SceneObject* o = Scene::Create("TestCamera", parent);
        if (parent) {
            o->transform().SetLocalPosition(position);
            o->transform().SetLocalRotation(LookRotation(lookAt - position, kUp));
        } else {
            o->transform().SetPositionAndRotation(position, LookRotation(lookAt - position, kUp));
        }
        auto* cam = o->Add<Camera>();
        // Keeps post-processing from altering the brightness that Mean and Darker measure.
        cam->postProcessing = false;
        return cam;
    }

private:
    std::unique_ptr<Platform> _window;
};

TEST_F(CarEffectsGlTest, AHoverCarAtSpeedTrailsLightWhereOneAtRestShowsNone) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    Stage();
    BaseController& car = SpawnRacer(FirstCarOfModel("hover"), Vec3(0, 1, 0));
    car.EnableControls(-1);
    // Riding along behind and above the car, looking at the road just behind its tail.
    Camera* cam = CameraAt({0, 2.5f, -9}, {0, 0.3f, -3}, &car.transform());
    // Lets the car settle at its ride height before the picture at rest.
    Seconds(1);
    // Projects a point 4 units behind the car onto the picture and averages the 80 x 60 pixels
    // around it. The point and the camera are both fixed to the car, so the same patch of the view
    // is compared at rest and at speed.
    const auto trailArea = [&](const Shot& s) {
        Vec2 p;
        EXPECT_TRUE(cam->WorldToScreen(car.transform().TransformPoint({0, 0.6f, -4}), p));
        return s.Mean(static_cast<int>(p.x) - 40, static_cast<int>(p.y) - 30, static_cast<int>(p.x) + 40,
                      static_cast<int>(p.y) + 30);
    };
    const Shot rest = Draw(3, "hover_rest");
    const float atRest = trailArea(rest);
    for (int i = 0; i < 90; ++i) {
        car.VerticalPosition(1);
        FrameLoop::Step(1.0f / 60);
    }
    ASSERT_GT(car.Speed(), 10.0f);
    // Draw never touches the pedal, so it is pressed once more for the frames that are
    // photographed.
    car.VerticalPosition(1);
    const Shot fast = Draw(3, "hover_fast");
    // On the 0 to 1 scale, 0.05 is about 13 of 255 brightness levels.
    EXPECT_GT(trailArea(fast), atRest + 0.05f) << "the trail lights up the road behind the car";
}

TEST_F(CarEffectsGlTest, ASlidingCarLeavesTyreMarksBehind) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    Stage();
    CarController& car = SpawnCar(0, Vec3(0, 0.5f, 0));
    car.EnableControls(-1);
    // The run straight ahead builds up speed; the full lock after it makes the car slide and lay
    // its marks.
    Hold(car, 1, 0, 1.5f);
    Hold(car, 1, 1, 2.0f);
    // The car leaves; its marks stay. Looked at from above their middle.
    car.transform().SetPosition(Vec3(500, 0.5f, 0));
    // Without this the car could carry its speed on from the new place; it has to stay out of the
    // picture, where its own dark parts would count as marks.
    car.body()->SetVelocity(Vec3(0));
    SceneObject* marks = car.Get<TyreMarks>()->marksObject();
    ASSERT_NE(marks, nullptr);
    // The mesh's bounds serve as world positions for the camera below, which holds only while the
    // marks object itself sits unmoved and unturned at the origin.
    const MeshBounds box = marks->Get<MeshRenderer>()->mesh->bounds();
    ASSERT_GT(box.size().x + box.size().z, 5.0f);
    const Vec3 middle = box.center();
    const float reach = std::max(box.size().x, box.size().z);
    // The camera's height grows with the longer side of the marks: for a reach of 20 it hangs 29
    // units above them. The 0.01 along z keeps the view from pointing exactly straight down, where
    // kUp could not settle its roll.
    CameraAt(middle + Vec3(0, reach * 1.2f + 5, 0), middle + Vec3(0, 0, 0.01f));
    const int with = Draw(3, "marks_after").Darker(0.2f);
    // The same view without the marks gives the count to compare with, so anything else dark in
    // the picture cancels out.
    marks->SetActive(false);
    const int without = Draw(3, "marks_hidden").Darker(0.2f);
    EXPECT_GT(with, without + 150) << "dark marks on the road where the car slid";
}

TEST_F(CarEffectsGlTest, ASlidingCarLeavesFadingTyreMarksUpToItsCap) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    Stage();
    CarController& car = SpawnCar(0, Vec3(0, 0.5f, 0));
    auto* marks = car.Get<TyreMarks>();
    ASSERT_NE(marks, nullptr);
    car.EnableControls(-1);
    Hold(car, 1, 0, 3);
    EXPECT_EQ(marks->liveQuads(), 0) << "driving straight leaves no marks";
    Hold(car, 1, 1, 1.5f);
    EXPECT_GT(marks->liveQuads(), 10) << "hard steering on the road marks it";
    ASSERT_NE(marks->marksObject(), nullptr);
    // Ten more seconds of sliding press against the limit: old marks must make room or new ones be
    // left out.
    Hold(car, 1, 1, 10);
    EXPECT_LE(marks->liveQuads(), marks->maxQuads);
    // The last mark may be laid just before the wheel is released, so the wait is a full fade time
    // plus half a second.
    Hold(car, 0, 0, marks->fadeSeconds + 0.5f);
    EXPECT_EQ(marks->liveQuads(), 0) << "every mark fades";
}

TEST_F(CarEffectsGlTest, TheTyresOfAWheeledCarRollWithItsSpeed) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    Stage();
    CarController& car = SpawnCar(0, Vec3(0, 0.5f, 0));
    car.EnableControls(-1);
    CameraAt({6, 2, -6}, {0, 0.4f, 0});
    Seconds(0.5f);
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    // The rolling part is the first child of each wheel object, not the wheel object itself, as it
    // is on the solid car in the next test.
    auto tyre = [&](int i) -> Transform& {
        return *car.object().FindChild(names[i])->transform().GetChild(0);
    };
    Quat rest[4];
    for (int i = 0; i < 4; ++i)
        rest[i] = tyre(i).localRotation();
    Draw(1, "tyres_rest");
    // The dot product of two unit quaternions is the cosine of half the angle between them, and
    // its sign means nothing because q and -q are the same rotation. A value of 0.9999 is a turn
    // of about 1.6 degrees.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(std::abs(glm::dot(tyre(i).localRotation(), rest[i])), 0.9999f)
            << names[i] << " still at rest";
    // Twelve frames are 0.2 s. Keep the run short: a tyre that came round by exactly whole turns
    // would compare as not having moved.
    for (int i = 0; i < 12; ++i) {
        car.VerticalPosition(1);
        Draw(1, "tyres_rolling");
    }
    ASSERT_GT(car.Speed(), 3.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(std::abs(glm::dot(tyre(i).localRotation(), rest[i])), 0.9999f) << names[i] << " rolls";
}

TEST_F(CarEffectsGlTest, TheWheelsOfASolidCarRollWithItsSpeed) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    Stage();
    BaseController& car = SpawnRacer(FirstCarOfModel("solid"), Vec3(0, 0.5f, 0));
    car.EnableControls(-1);
    CameraAt({6, 2, -6}, {0, 0.4f, 0});
    Seconds(0.5f);
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    auto wheel = [&](int i) -> Transform& { return car.object().FindChild(names[i])->transform(); };
    Quat rest[4];
    // One frame is drawn before the rotations are noted, so whatever pose the first frame gives
    // the wheels counts as rest.
    Draw(1, "solid_rest");
    for (int i = 0; i < 4; ++i)
        rest[i] = wheel(i).localRotation();
    for (int i = 0; i < 12; ++i) {
        car.VerticalPosition(1);
        Draw(1, "solid_rolling");
    }
    ASSERT_GT(car.Speed(), 3.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(std::abs(glm::dot(wheel(i).localRotation(), rest[i])), 0.9999f) << names[i] << " rolls";
}

// What a wheeled car shows while it drives: the lean, the wheels' steering, smoke and rock sprays, over
// a table of driving states, with the engine's sound beside them.
TEST_F(CarEffectsGlTest, CarBehaviourFollowsTheDrivingState) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    // The expected values follow simple rules. Volume is speed minus half the steering, never
    // below 0: 0.5 - 0.305 = 0.195. Wheel yaw is 30 degrees times the steering. Rocks fly above a
    // steering of 0.6 but not at it, even at rest, and not on the road when they are limited to
    // off-road.
    const struct {
        const char* name;
        float speed, steer, gas;
        bool offRoadOnly;
        float volume, pitch; // pitch as a + b x base
        float coneShare;     // smoke cone as a share of the set-up angle
        float wheelYaw;      // signed degrees
        bool rocks;
    } cases[] = {
        {"rest", 0, 0, 0, false, 0, 0.08f, 0, 0, false},
        {"full speed", 1, 0, 1, false, 1, 0.11f, 1, 0, false},
        {"full steering at rest", 0, 1, 0, false, 0, 0.58f, 0, 30, true},
        {"full left at rest", 0, -1, 0, false, 0, 0.58f, 0, -30, true},
        {"steering 0.6", 0.5f, 0.6f, 1, false, 0.2f, 0.0f, 0.5f, 18, false},
        {"steering 0.61", 0.5f, 0.61f, 1, false, 0.195f, 0.0f, 0.5f, 18.3f, true},
        {"off-road only, on the road", 0.5f, 0.9f, 1, true, 0.05f, 0.0f, 0.5f, 27, false},
    };
    const float base = 1.2f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene::Clear();
        Sounds();
        auto [car, fx] = MakeWheeled(base);
        fx->EmitRocksOnlyOffRoad = c.offRoadOnly;
        // The first frame runs with the car at rest, so the effects take their set-up values, such
        // as the smoke angle of 25, before the state changes.
        Frames(1);
        car->speed = c.speed;
        car->CurrentSteeringAmount = c.steer;
        car->SetCurrentGasPedalAmount(c.gas);
        Frames(1);
        AudioSource* engine = fx->engineSource();
        ASSERT_NE(engine, nullptr);
        EXPECT_NEAR(engine->volume(), c.volume, 1e-4f);
        const float p = Lerp(0.8f, 1.1f, c.speed);
        // A row with a pitch above 0 gives the offset by hand: full steering at rest is 0.8 x 1.2
        // + 0.58 = 1.54. A row with 0 uses the formula: at speed 0.5 and steering 0.6, p is 0.95
        // and the pitch 1.14 + 0.095 + 0.3 = 1.535.
        const float pitch = c.pitch > 0 ? (c.speed == 0 ? 0.8f : 1.1f) * base + c.pitch
                                        : p * base + p * 0.1f + std::abs(c.steer * 0.5f);
        EXPECT_NEAR(engine->pitch(), pitch, 1e-4f);
        EXPECT_NEAR(fx->SmokeLeft->coneAngle, 25 * c.coneShare, 1e-4f);
        EXPECT_NEAR(fx->SmokeRight->startSizeMultiplier, c.gas * 2, 1e-4f);
        // Euler angles may read 330 for a turn of -30; the remainder brings them into -180 to 180
        // so that left and right compare by sign.
        const float yaw = std::remainder(fx->FrontLeftWheel->transform().localEulerAngles().y, 360.0f);
        EXPECT_NEAR(yaw, c.wheelYaw, 1e-3f);
        EXPECT_NEAR(std::remainder(fx->FrontRightWheel->transform().localEulerAngles().y, 360.0f), c.wheelYaw,
                    1e-3f);
        EXPECT_EQ(fx->RocksLeft->emitting, c.rocks);
        EXPECT_EQ(fx->RocksRight->emitting, c.rocks);
        EXPECT_TRUE(fx->SmokeLeft->emitting);
        if (c.speed == 0) {
            EXPECT_NEAR(std::remainder(fx->CarBody->transform().localEulerAngles().z, 360.0f), 0.0f, 1e-4f)
                << "a car at rest never rolls";
        }
    }
}

TEST_F(CarEffectsGlTest, TheBodyLeansIntoATurnWithSpeed) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    auto [car, fx] = MakeWheeled();
    Frames(1);
    car->speed = 1;
    car->CurrentSteeringAmount = 1;
    Seconds(3);
    // The smoothed steering has eased most of the way: roll of 12 x (1 - e^-3).
    const float roll = std::remainder(fx->CarBody->transform().localEulerAngles().z, 360.0f);
    // 1 - e^-3 is about 0.95, which makes the expected roll about 11.4 degrees. Easing frame by
    // frame only comes near that curve; the tolerance covers the gap.
    EXPECT_NEAR(roll, 12 * (1 - std::exp(-3.0f)), 0.3f);
}

TEST_F(CarEffectsGlTest, AirborneRocksKeepTheirLastGroundedState) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    auto [car, fx] = MakeWheeled();
    Frames(1);
    car->CurrentSteeringAmount = 0.9f;
    Frames(1);
    ASSERT_TRUE(fx->RocksLeft->emitting);
    car->grounded = false;
    car->CurrentSteeringAmount = 0;
    // Several frames, so that a spray which merely stops late would fail too.
    Frames(10);
    EXPECT_TRUE(fx->RocksLeft->emitting) << "still spraying in the air";
    car->grounded = true;
    Frames(1);
    EXPECT_FALSE(fx->RocksLeft->emitting) << "re-evaluated on landing";
}

TEST_F(CarEffectsGlTest, AMissingEmitterIsOneErrorAndTheOtherEffectsRun) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    // The capture must exist before the car does, so that an error logged at any point of its
    // set-up is caught.
    LogCapture log;
    auto [car, fx] = MakeWheeled(1, false);
    // Three frames with a count of one show that the error is reported once and not in every
    // frame.
    Frames(3);
    EXPECT_TRUE(log.Contains("TestCar: CarBehaviour has no SmokeLeft", LogLevel::Error));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    car->speed = 1;
    car->CurrentSteeringAmount = 1;
    car->SetCurrentGasPedalAmount(1);
    Frames(1);
    EXPECT_TRUE(fx->RocksLeft->emitting);
    EXPECT_NEAR(fx->SmokeRight->coneAngle, 0.0f, 1e-4f) << "no set-up angle to read from the missing emitter";
    EXPECT_NEAR(fx->SmokeRight->startSizeMultiplier, 2.0f, 1e-4f);
    EXPECT_NEAR(std::remainder(fx->FrontLeftWheel->transform().localEulerAngles().y, 360.0f), 30.0f, 1e-3f);
}

// A hover car's look: reactors, wind, rear particles and tail over its speed; its body banks into the
// steering and back.
TEST_F(CarEffectsGlTest, AirCarBehaviourFollowsSpeed) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    // Reactor size is 0.02 and wind 20 per unit of speed, both capped from speed 10 on, so 12
    // expects the same as 10. The tail is not proportional: 7.5 gives 0.2275, not three quarters
    // of 0.3.
    const struct {
        float speed, reactor, wind;
        bool rear;
        float tail;
    } cases[] = {
        {0, 0, 0, false, 0},         {5, 0.1f, 100, false, 0},    {7.5f, 0.15f, 150, true, 0.2275f},
        {10, 0.2f, 200, true, 0.3f}, {12, 0.2f, 200, true, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        Scene::Clear();
        SceneObject* o = Scene::Create("Hover");
        auto* car = o->Add<StateHover>();
        auto* fx = o->Add<AirCarBehaviour>();
        fx->Mesh = Scene::Create("Body", &o->transform());
        fx->WindLeft = Emitter(o, "WindLeft");
        fx->WindRight = Emitter(o, "WindRight");
        SpriteRenderer* r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = Scene::Create("Reactor" + std::to_string(i), &o->transform())->Add<SpriteRenderer>();
        fx->ReactorLeft = r[0];
        fx->ReactorRight = r[1];
        fx->Reactor2Left = r[2];
        fx->Reactor2Right = r[3];
        fx->RearParticlesLeft = Emitter(o, "RearLeft");
        fx->RearParticlesRight = Emitter(o, "RearRight");
        fx->Tail = Emitter(o, "Tail");
        car->speed = c.speed;
        FrameLoop::Step(Time::physicsStep);
        for (SpriteRenderer* s : r)
            EXPECT_NEAR(s->transform().localScale().x, c.reactor, 1e-5f);
        EXPECT_NEAR(fx->WindLeft->rateOverTime, c.wind, 1e-3f);
        EXPECT_NEAR(fx->WindRight->rateOverTime, c.wind, 1e-3f);
        EXPECT_EQ(fx->RearParticlesLeft->emitting, c.rear);
        EXPECT_EQ(fx->RearParticlesRight->emitting, c.rear);
        EXPECT_NEAR(fx->Tail->startSize, c.tail, 1e-5f);
        EXPECT_EQ(fx->Tail->startColor, Vec4(1, 1, 1, 1));
        // The boost is switched on for the same car after its white tail was checked, so the
        // change of colour can only come from the boost.
        car->SetIsOnSpeedBoost(true);
        FrameLoop::Step(Time::physicsStep);
        EXPECT_EQ(fx->Tail->startColor, Vec4(0, 0, 1, 1)) << "blue on a boost, whatever the speed";
    }
}

TEST_F(CarEffectsGlTest, TheHoverBodyBanksIntoTheSteeringAndBack) {
    if (!HasWindow())
        QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
    SceneObject* o = Scene::Create("Hover");
    auto* car = o->Add<StateHover>();
    auto* fx = o->Add<AirCarBehaviour>();
    SceneObject* body = Scene::Create("Body", &o->transform());
    fx->Mesh = body;
    auto bank = [&] { return std::remainder(body->transform().localEulerAngles().z, 360.0f); };
    // One step from a mesh reading 350: it is -10, so it eases 2% of the way from -10 towards 0.
    body->transform().SetLocalEulerAngles(Vec3(0, 0, 350));
    // Easing the raw 350 towards 0 would give 343, which reads as -17; taken as -10 it becomes
    // -9.8.
    FrameLoop::Step(Time::physicsStep);
    EXPECT_NEAR(bank(), -10 + 10 * Time::physicsStep, 1e-3f);
    body->transform().SetLocalEulerAngles(Vec3(0));
    car->CurrentSteeringAmount = 1;
    float last = 0;
    // At 50 steps a second this is 8 s, after which easing at this rate leaves about 0.01 of the
    // 30 degrees. No step may swing back towards level, hence the comparison with the previous
    // one.
    for (int i = 0; i < 50 * 8; ++i) {
        FrameLoop::Step(Time::physicsStep);
        EXPECT_LE(bank(), last + 1e-4f);
        last = bank();
    }
    EXPECT_NEAR(bank(), -30, 1.0f) << "full right steering banks to -30";
    car->CurrentSteeringAmount = 0;
    for (int i = 0; i < 50 * 8; ++i)
        FrameLoop::Step(Time::physicsStep);
    EXPECT_NEAR(bank(), 0, 1.0f);
}

} // namespace
} // namespace qv::game::test
