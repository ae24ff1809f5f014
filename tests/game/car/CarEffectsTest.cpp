// The cars' effects without a renderer: CarBehaviour's engine sound, the hover look left alone,
// SolidSoundBehaviour's pitch and crashes, the engine loop travelling with its car, no tyre marks,
// missing parts, and lifetimes (a car removed mid-race, a scene ending sounds first).

#include "CarEffectParts.h"
#include "DriveFixture.h"
#include "support/RaceScene.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipGenerator.h"
#include "engine/core/Log.h"
#include "engine/physics/Contact.h"
#include "engine/render/Graphics.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Label.h"
#include "game/car/AirCarBehaviour.h"
#include "game/car/CarBehaviour.h"
#include "game/car/HoverCarPhysics.h"
#include "game/car/SolidCarPhysics.h"
#include "game/car/SolidSoundBehaviour.h"
#include "game/car/TyreMarks.h"
#include "game/kit/RaceCamera.h"
#include "game/kit/SoundPlayer.h"
#include "game/kit/VehicleAI.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/SpeedReadout.h"

#include <cmath>

namespace qv::game::test {
namespace {

// A solid car with the physics taken out: the step does nothing and Speed() returns whatever the
// test wrote, so pitch can be checked at exact speeds without driving there.
class StateSolid : public SolidCarPhysics {
    QV_COMPONENT(StateSolid)
public:
    float speed = 0;
    float Speed() const override { return speed; }
    void OnPhysicsStep() override {}
};

// Builds the contact a physics step would report, with relativeVelocity and relativeSpeed kept in
// agreement. The other fields stay at their defaults, so an effect under test can only react to
// the layer and the speed.
Contact Hit(int layer, float speed) {
    Contact c;
    c.layer = layer;
    c.relativeVelocity = Vec3(speed, 0, 0);
    c.relativeSpeed = speed;
    return c;
}

// Counts by object name, so an engine loop is included as well as any crash. Tests that have an
// engine running therefore compare against a count taken beforehand rather than against zero.
int TempAudioCount() {
    int n = 0;
    for (const AudioSource* s : Scene::FindAll<AudioSource>())
        n += s->object().name == "TempAudio";
    return n;
}

class CarEffectsTest : public DriveFixture, protected WheeledEffects {
protected:
    // The base set-up comes first because it clears the scene and resets the clocks; audio is then
    // initialised anew for each test.
    void SetUp() override {
        DriveFixture::SetUp();
        Audio::Init(false);
    }
};

TEST_F(CarEffectsTest, WithoutARendererOnlyTheEngineFollowsTheDrivingState) {
    // A headless race spends nothing on what is only seen: no lean, no wheel steering, no sprays.
    Sounds();
    auto [car, fx] = MakeWheeled(1.2f);
    Frames(1);
    car->speed = 1;
    car->CurrentSteeringAmount = 1;
    car->SetCurrentGasPedalAmount(1);
    Frames(30);
    AudioSource* engine = fx->engineSource();
    ASSERT_NE(engine, nullptr);
    // With speed 1 and steering 1 the volume is 1 - 0.5 * 1 = 0.5. The engine must follow the
    // state even though the looks checked below must not.
    EXPECT_NEAR(engine->volume(), 0.5f, 1e-4f) << "full speed less half the steering";
    // Euler angles may come back as 359.9999 instead of 0. The remainder folds the angle into -180
    // to 180, so both readings count as straight ahead.
    EXPECT_NEAR(std::remainder(fx->FrontLeftWheel->transform().localEulerAngles().y, 360.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(std::remainder(fx->CarBody->transform().localEulerAngles().z, 360.0f), 0.0f, 1e-4f);
    EXPECT_FALSE(fx->RocksLeft->emitting);
}

TEST_F(CarEffectsTest, CrashesSoundAtTheMinimalSpeedAndNeverOnTheGround) {
    Sounds();
    auto [car, fx] = MakeWheeled();
    Frames(1);
    // Taken after the first frame, when the engine loop already exists; otherwise its arrival
    // would be mistaken for a crash.
    const int before = TempAudioCount(); // the engine loop
    fx->OnContact(Hit(Layers::Default, 1.99f));
    EXPECT_EQ(TempAudioCount(), before);
    // At 30 the speed is far above the minimum of 2, so only the layer can be what keeps this
    // contact silent.
    fx->OnContact(Hit(Layers::Ground, 30));
    EXPECT_EQ(TempAudioCount(), before) << "the ground is silent";
    // The limit itself counts: 1.99 above is silent and exactly 2 sounds.
    fx->OnContact(Hit(Layers::Default, 2));
    ASSERT_EQ(TempAudioCount(), before + 1);
    // The count has just risen by one, so the crash is the source that is not the engine. This
    // relies on the scene holding no other audio sources.
    AudioSource* crash = nullptr;
    for (AudioSource* s : Scene::FindAll<AudioSource>())
        if (s != fx->engineSource())
            crash = s;
    ASSERT_NE(crash, nullptr);
    EXPECT_FLOAT_EQ(crash->volume(), 0.5f);
    EXPECT_FALSE(crash->loop);
}

TEST_F(CarEffectsTest, WithoutAControllerTheEffectsSayWhichPartIsMissingOnce) {
    LogCapture log;
    SceneObject* o = Scene::Create("Lonely");
    o->Add<CarBehaviour>()->CarBody = Scene::Create("Body", &o->transform());
    Frames(5);
    EXPECT_TRUE(log.Contains("Lonely: CarBehaviour has no CarController", LogLevel::Error));
    // Five frames have run, so an error repeated every frame would give five lines. The count
    // takes in any line naming CarController, whatever its level or wording.
    int controllerLines = 0;
    for (const LogLine& l : log.Lines())
        controllerLines += l.text.find("CarController") != std::string::npos;
    EXPECT_EQ(controllerLines, 1);
}

TEST_F(CarEffectsTest, WithoutARendererASolidCarsWheelsStayAsBuilt) {
    FlatGround();
    BaseController& car = SpawnRacer(FirstCarOfModel("solid"), Vec3(0, 0.5f, 0));
    car.EnableControls(-1);
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    // Wheel positions are recorded before driving and compared exactly afterwards, so the test
    // needs no knowledge of the template's measurements.
    Vec3 built[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(car.object().FindChild(names[i]), nullptr) << names[i];
        built[i] = car.object().FindChild(names[i])->transform().localPosition();
    }
    Hold(car, 1, 1, 1);
    // Proves the car really drove; unmoved wheels on a standing car would show nothing.
    ASSERT_GT(car.Speed(), 3.0f);
    for (int i = 0; i < 4; ++i) {
        const Transform& w = car.object().FindChild(names[i])->transform();
        EXPECT_EQ(w.localPosition(), built[i]) << names[i];
        // The dot product with the identity is the cosine of half the rotation angle, so 0.99999
        // allows about half a degree. The absolute value is needed because q and -q are the same
        // rotation.
        EXPECT_GT(std::abs(glm::dot(w.localRotation(), Quat(1, 0, 0, 0))), 0.99999f) << names[i];
    }
}

TEST_F(CarEffectsTest, WithoutARendererTheHoverLookIsLeftAlone) {
    SceneObject* o = Scene::Create("Hover");
    auto* car = o->Add<StateHover>();
    auto* fx = o->Add<AirCarBehaviour>();
    fx->Mesh = Scene::Create("Body", &o->transform());
    fx->WindLeft = Emitter(o, "WindLeft");
    fx->Tail = Emitter(o, "Tail");
    car->speed = 10;
    car->CurrentSteeringAmount = 1;
    // Fifty physics steps at 50 Hz make one second at speed 10 and full steering, ample time for a
    // lean or a changed spray to show.
    for (int i = 0; i < 50; ++i)
        FrameLoop::Step(Time::physicsStep);
    // An emitter fresh from the same helper supplies the expected value, so the check still holds
    // if the set-up values change.
    EXPECT_EQ(fx->WindLeft->rateOverTime, Emitter(o, "Fresh")->rateOverTime) << "as it was set up";
    EXPECT_EQ(fx->Tail->startSize, Emitter(o, "Fresh")->startSize);
    EXPECT_NEAR(std::remainder(fx->Mesh->transform().localEulerAngles().z, 360.0f), 0.0f, 1e-4f);
}

TEST_F(CarEffectsTest, SolidSoundsPitchWithSpeedAndCrashAtTheMinimalSpeed) {
    Sounds();
    SceneObject* o = Scene::Create("Solid");
    auto* car = o->Add<StateSolid>();
    auto* sounds = o->Add<SolidSoundBehaviour>();
    sounds->EngineSound = ClipGenerator::EngineLoop();
    sounds->CrashSound = ClipGenerator::Crash();
    Frames(1);
    AudioSource* engine = sounds->engineSource();
    ASSERT_NE(engine, nullptr);
    EXPECT_FLOAT_EQ(engine->volume(), 0.5f);
    // The pairs fit speed / 10 held between 1 and 5.5: 20 gives 2 and 55 gives 5.5, while 0 is
    // raised to 1 and 200 is cut from 20 to 5.5.
    for (const auto& [speed, pitch] :
         {std::pair{0.0f, 1.0f}, {10.0f, 1.0f}, {20.0f, 2.0f}, {55.0f, 5.5f}, {200.0f, 5.5f}}) {
        car->speed = speed;
        // The pitch is rewritten as frames run, so one must pass between setting the speed and
        // reading the result.
        Frames(1);
        EXPECT_NEAR(engine->pitch(), pitch, 1e-4f) << "speed " << speed;
    }
    const int before = TempAudioCount();
    for (const auto& [layer, speed, plays] : {std::tuple{Layers::Default, 2.0f, true},
                                              {Layers::Default, 1.99f, false},
                                              {Layers::Ground, 9.0f, false}}) {
        // Read afresh for each row, because the first row's crash is still in the scene when the
        // later rows are checked; no frame runs between them.
        const int n = TempAudioCount();
        // Crashes reach this component through the car's collision event, not through OnContact.
        // The other object is null here, so the handler has to decide from layer and speed alone.
        car->onCollision.Raise({nullptr, layer, Vec3(speed, 0, 0), speed});
        EXPECT_EQ(TempAudioCount(), n + (plays ? 1 : 0)) << speed << " on layer " << layer;
    }
    EXPECT_EQ(TempAudioCount(), before + 1);
}

TEST_F(CarEffectsTest, SolidSoundsWithoutAPlayerWarnOncePerCarAndWithoutEffectsStaySilent) {
    {
        // No sound player exists in this block. Two cars over five frames must give two warnings:
        // neither one per frame nor one for the whole scene.
        LogCapture log;
        for (const char* name : {"A", "B"}) {
            SceneObject* o = Scene::Create(name);
            o->Add<StateSolid>();
            o->Add<SolidSoundBehaviour>()->EngineSound = ClipGenerator::EngineLoop();
        }
        Frames(5);
        int warnings = 0;
        for (const LogLine& l : log.Lines())
            warnings += l.text.ends_with(": Missing SoundManager Object in scene. Please add one.");
        EXPECT_EQ(warnings, 2);
    }
    Scene::Clear();
    // Switched off before the car runs its first frame, so the engine loop is never started rather
    // than started and then stopped.
    Sounds()->soundEffects = false;
    SceneObject* o = Scene::Create("Quiet");
    auto* car = o->Add<StateSolid>();
    auto* sounds = o->Add<SolidSoundBehaviour>();
    sounds->EngineSound = ClipGenerator::EngineLoop();
    sounds->CrashSound = ClipGenerator::Crash();
    Frames(2);
    EXPECT_EQ(sounds->engineSource(), nullptr);
    // Speed 9 on the Default layer would sound with effects on, as the test above shows, so the
    // silence comes from the setting.
    car->onCollision.Raise({nullptr, Layers::Default, Vec3(9, 0, 0), 9});
    EXPECT_EQ(TempAudioCount(), 0);
    // A crash clip without an engine clip: the player is never looked up, so no crash either.
    Scene::Clear();
    Sounds();
    SceneObject* c = Scene::Create("CrashOnly");
    auto* crashOnly = c->Add<StateSolid>();
    c->Add<SolidSoundBehaviour>()->CrashSound = ClipGenerator::Crash();
    Frames(2);
    crashOnly->onCollision.Raise({nullptr, Layers::Default, Vec3(9, 0, 0), 9});
    EXPECT_EQ(TempAudioCount(), 0);
}

TEST_F(CarEffectsTest, EachModelsEngineLoopTravelsWithItsCar) {
    for (const char* model : {"wheeled", "solid"}) {
        SCOPED_TRACE(model);
        // Clearing on each pass matters to the search below, which takes any looping source as the
        // engine and must not find the previous model's.
        Scene::Clear();
        Sounds();
        FlatGround();
        BaseController& car = SpawnRacer(FirstCarOfModel(model), Vec3(0, 1, 0));
        car.EnableControls(-1);
        Hold(car, 1, 0, 3);
        // The car has to be well away from its spawn point, or a loop left behind there could
        // still pass the distance check.
        ASSERT_GT(glm::length(car.transform().position()), 40.0f);
        AudioSource* engine = nullptr;
        for (AudioSource* s : Scene::FindAll<AudioSource>())
            if (s->loop)
                engine = s;
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->object().name, "TempAudio");
        EXPECT_LT(glm::length(engine->transform().position() - car.transform().position()), 0.01f);
    }
}

TEST_F(CarEffectsTest, WithoutARendererNoTyreMarksAreLaid) {
    // The marks are only ever seen: a headless race spends nothing on them.
    FlatGround();
    CarController& car = SpawnCar(0, Vec3(0, 0.5f, 0));
    auto* marks = car.Get<TyreMarks>();
    // The component must be present, or a count of zero quads would say nothing about a headless
    // run.
    ASSERT_NE(marks, nullptr);
    car.EnableControls(-1);
    Hold(car, 1, 0, 1.5f);
    Hold(car, 1, 1, 1.5f);
    EXPECT_EQ(marks->liveQuads(), 0);
}

TEST_F(CarEffectsTest, TheLowestQualityLevelCapsTheParticles) {
    // A hover car and a wheeled car sliding at speed, at the highest quality and at the lowest.
    int counts[2] = {0, 0};
    const int before = Graphics::quality();
    const int levels[2] = {Graphics::qualityCount() - 1, 0};
    for (int k = 0; k < 2; ++k) {
        Scene::Clear();
        Graphics::SetQuality(levels[k], false);
        FlatGround();
        BaseController& hover = SpawnRacer(FirstCarOfModel("hover"), Vec3(-10, 1, 0));
        BaseController& wheeled = SpawnRacer(FirstCarOfModel("wheeled"), Vec3(10, 0.5f, 0));
        hover.EnableControls(-1);
        wheeled.EnableControls(-1);
        for (int i = 0; i < 60 * 3; ++i) {
            // Hold drives one car and steps the frame itself, so it cannot serve two cars at once.
            // The inputs are written by hand each frame instead.
            hover.VerticalPosition(1);
            wheeled.VerticalPosition(1);
            // The wheeled car runs straight for frames 0 to 60 to gain speed, then takes full
            // steering for the remaining 119 so that it slides.
            wheeled.HorizontalPosition(i > 60 ? 1.0f : 0.0f);
            Frames(1);
            // Headless runs leave particles alone; move them as a renderer's frame would.
            for (ParticleEmitter* e : Scene::FindAll<ParticleEmitter>())
                e->Simulate(1.0f / 60);
        }
        for (const ParticleEmitter* e : Scene::FindAll<ParticleEmitter>()) {
            // The budget applies to each emitter on its own, while counts adds up all of them for
            // the comparison between levels.
            EXPECT_LE(e->particleCount(), Graphics::level().particleBudget) << e->object().name;
            counts[k] += e->particleCount();
        }
    }
    // The quality is global and would carry over into later tests. The checks in the loop are
    // EXPECTs, which carry on after a failure, so this line is still reached.
    Graphics::SetQuality(before, false);
    EXPECT_GT(counts[0], 0);
    EXPECT_LT(counts[1], counts[0]) << "quality 0 holds fewer particles";
}

// In a race: the pause mutes the engines; a car removed mid-race takes its engine and its
// handlers with it; the scene may end with its sounds removed first.
class CarEffectsRaceTest : public qv::test::RaceScene {
protected:
    void SetUp() override {
        RaceScene::SetUp();
        Audio::Init(false);
    }
    // Crash sounds share the TempAudio name but do not loop, so asking for both leaves the engines
    // alone.
    static std::vector<AudioSource*> Loops() {
        std::vector<AudioSource*> out;
        for (AudioSource* s : Scene::FindAll<AudioSource>())
            if (s->loop && s->object().name == "TempAudio")
                out.push_back(s);
        return out;
    }
};

TEST_F(CarEffectsRaceTest, PauseMutesTheEngines) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    // The mute checks below run over this list and would pass on an empty one, so the engines must
    // be there first.
    ASSERT_GE(Loops().size(), 3u) << "a wheeled and a solid car's engines (hover cars glide silently)";
    GameManager::Instance.get()->PauseGame();
    Step(1);
    for (AudioSource* s : Loops())
        EXPECT_TRUE(s->mute());
    GameManager::Instance.get()->ResumeGame();
    Step(1);
    for (AudioSource* s : Loops())
        EXPECT_FALSE(s->mute());
}

TEST_F(CarEffectsRaceTest, ACarRemovedMidRaceTakesItsEngineAndHandlersWithIt) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    Step(60 * 3);
    const size_t loops = Loops().size();
    // The models are an order of preference: a wheeled car is taken only when no solid one is
    // found. One car at most is removed, which is why the loop count drops by exactly one.
    for (const char* model : {"solid", "wheeled"}) {
        BaseController* victim = nullptr;
        for (BaseController* c : Scene::FindAll<BaseController>()) {
            const bool solid = c->Get<SolidCarPhysics>() != nullptr;
            // Requiring an active AI driver keeps the player's own car from being picked.
            if (solid == (std::string(model) == "solid") && c->Get<VehicleAI>() &&
                c->Get<VehicleAI>()->Active)
                victim = c;
        }
        if (!victim)
            continue;
        SCOPED_TRACE(model);
        AudioSource* engine = victim->Get<SolidSoundBehaviour>()
                                  ? victim->Get<SolidSoundBehaviour>()->engineSource()
                                  : victim->Get<CarBehaviour>()->engineSource();
        ASSERT_NE(engine, nullptr);
        // The weak reference can be asked whether the source still exists; the raw pointer must
        // not be used once the car is removed.
        Weak<AudioSource> gone = engine;
        // The engine goes in two stages. After the first step its source still exists but is
        // stopped, and after the second it is gone.
        Remove(&victim->object());
        Step(1);
        ASSERT_TRUE(gone.exists()) << "removed after its car";
        EXPECT_FALSE(gone->isPlaying()) << "stopped with its car";
        Step(1);
        EXPECT_FALSE(gone.exists());
        EXPECT_EQ(Loops().size(), loops - 1) << "its engine loop is gone";
        break;
    }
    // The others race on: their collisions and respawns reach only live components.
    for (BaseController* c : Scene::FindAll<BaseController>())
        c->Respawn();
    Step(60 * 3);
    EXPECT_TRUE(rm.isPlaying());
}

TEST_F(CarEffectsRaceTest, TheHudShowsThePlayersSpeedAndTheBumperCameraSitsAheadOfTheBody) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    auto* readout = Scene::FindFirst<SpeedReadout>();
    ASSERT_NE(readout, nullptr);
    BaseController* human = nullptr;
    for (const Player* p : Scene::FindAll<Player>())
        if (p->isMainPlayer)
            human = p->baseController.get();
    ASSERT_NE(human, nullptr);
    for (int i = 0; i < 60 * 2; ++i) {
        human->VerticalPosition(1);
        Step(1);
    }
    // Guards the equality below, which a car that never moved would satisfy with 0 on both sides.
    EXPECT_GT(readout->shownSpeed(), 30);
    // Metres per second times 3.6 gives km/h, rounded to the nearest whole number: 10.2 becomes
    // 36.72 and shows as 37.
    EXPECT_EQ(readout->shownSpeed(), static_cast<int>(std::lround(human->Speed() * 3.6f)));
    EXPECT_EQ(readout->speedText->text, std::to_string(readout->shownSpeed()) + " km/h");
    // The bumper camera: in front of the car's box and below its roof, so the bonnet is out of view.
    RaceCamera* bumper = nullptr;
    for (RaceCamera* c : Scene::FindAll<RaceCamera>(true))
        if (c->kind == RaceCameraKind::Bumper)
            bumper = c;
    ASSERT_NE(bumper, nullptr);
    rm.ChangeActiveCameraController(2);
    Step(1);
    const auto* box = human->Get<BoxCollider>();
    // In the car's own space +Z is forward whichever way the track has turned it, so the camera
    // can be compared directly with the collider.
    const Vec3 local = human->transform().InverseTransformPoint(bumper->transform().position());
    // The centre plus half the size is the box's front face: with a centre of 0.1 and a length of
    // 4 the camera must lie beyond 2.1. The roof below is worked out the same way.
    EXPECT_GT(local.z, box->center.z + box->size.z * 0.5f);
    EXPECT_LT(local.y, box->center.y + box->size.y * 0.5f);
}

TEST_F(CarEffectsRaceTest, TheSceneMayEndWithItsSoundsRemovedFirst) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    Step(30);
    // Loops() returns its own list, so removing sources does not disturb the iteration. Only the
    // sounds go; the cars stay and must get through the next step without them.
    for (AudioSource* s : Loops())
        Remove(&s->object());
    Step(1);
    EXPECT_TRUE(Loops().empty());
    Scene::Clear(); // the cars' effects find their engines gone and skip them
    EXPECT_EQ(Audio::PlayingCount(), 0);
    // The next race gets engine sounds of its own.
    RaceManager& next = Quick(0, 0);
    RunUntilPlaying(next);
    Step(30);
    EXPECT_FALSE(Loops().empty());
}

} // namespace
} // namespace qv::game::test
