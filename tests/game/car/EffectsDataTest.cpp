// The particle looks the designers tune in data/effects.json: the shipped file reaches every car's
// emitters, and a faulty file is refused with the place of its first fault.

#include "DriveFixture.h"

#include "engine/render/ParticleEmitter.h"
#include "engine/render/SpriteRenderer.h"
#include "game/content/car/CarEffects.h"

namespace qv::game::test {
namespace {

// Checks the effects data from both ends: the looks that spawned cars end up with, and the
// messages the parser gives for bad text. The first test loads the shipped file itself, spawns one
// wheeled and one hover car through the fixture, and compares their child objects with the loaded
// looks through ExpectLook. The second needs no scene, so it is a plain TEST that feeds
// ParseCarEffectLooks text built in memory.
class EffectsDataTest : public DriveFixture {};

// A failed ASSERT here leaves only this helper, so the caller still goes on to its next child; the
// trace names the child that failed. Floats are compared exactly because a look must arrive
// unchanged, with no arithmetic on the way.
void ExpectLook(const SceneObject& car, const char* child, const EmitterLook& look) {
    SCOPED_TRACE(child);
    const SceneObject* o = car.FindChild(child);
    ASSERT_NE(o, nullptr);
    const ParticleEmitter* e = o->Get<ParticleEmitter>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->coneAngle, look.coneAngle);
    EXPECT_EQ(e->rateOverTime, look.rate);
    EXPECT_EQ(e->startSize, look.size);
    EXPECT_EQ(e->lifetime, look.lifetime);
    EXPECT_EQ(e->speed, look.speed);
    EXPECT_EQ(e->gravity, look.gravity);
    EXPECT_EQ(e->growth, look.growth);
    EXPECT_EQ(e->startColor, look.color);
    EXPECT_EQ(e->additive, look.additive);
    EXPECT_EQ(e->emitting, look.emitting);
    EXPECT_EQ(e->maxParticles, look.maxParticles);
}

TEST_F(EffectsDataTest, TheShippedLooksReachEveryEmitterOfBothModels) {
    CarEffectLooks looks;
    std::string error;
    // Every later check compares against these looks, so a failed load ends the test.
    ASSERT_TRUE(LoadCarEffectLooks(CarEffectsPath(), looks, error)) << error;
    // Values the file sets away from the emitter's defaults, so a look that never arrived shows.
    EXPECT_EQ(looks.rocks.gravity, 1.5f);
    EXPECT_FALSE(looks.rocks.emitting);
    EXPECT_TRUE(looks.trail.additive);

    const BaseController& wheeled = SpawnRacer(FirstCarOfModel("wheeled"), Vec3(0, 1, 0));
    for (const char* side : {"Left", "Right"}) {
        ExpectLook(wheeled.object(), (std::string("Smoke") + side).c_str(), looks.smoke);
        ExpectLook(wheeled.object(), (std::string("Rocks") + side).c_str(), looks.rocks);
    }
    // Spawned 5 units along x from the wheeled car, so the two do not start on the same spot.
    const BaseController& hover = SpawnRacer(FirstCarOfModel("hover"), Vec3(5, 1, 0));
    for (const char* side : {"Left", "Right"}) {
        ExpectLook(hover.object(), (std::string("Wind") + side).c_str(), looks.wind);
        ExpectLook(hover.object(), (std::string("RearParticles") + side).c_str(), looks.sparks);
    }
    ExpectLook(hover.object(), "Tail", looks.trail);
    const SceneObject* reactor = hover.object().FindChild("ReactorLeft");
    ASSERT_NE(reactor, nullptr);
    EXPECT_EQ(reactor->Get<SpriteRenderer>()->color, looks.reactorColor);
}

TEST(EffectsData, AFaultyFileIsRefusedWithThePlaceOfItsFirstFault) {
    // Left without its closing brace so that a case can append a field before closing it. An
    // appended "lifetime": 0 repeats a key already set to 1, so those cases rely on the later
    // value winning.
    const std::string look = R"({"coneAngle": 10, "rate": 5, "size": 0.1, "lifetime": 1, "speed": 1,
                                 "maxParticles": 10)";
    // Only the smoke look varies; the template closes the others itself.
    const auto file = [&](const std::string& smoke) {
        return R"({"wheeled": {"smoke": )" + smoke + R"(, "rocks": )" + look + R"(}},
                   "hover": {"wind": )" +
               look + R"(}, "sparks": )" + look + R"(}, "trail": )" + look + "}}}";
    };
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"not json", "effects.json"},
        {R"({"hover": {}})", "wheeled: must be an object"},
        {file(look + R"(, "lifetime": 0})"), "wheeled.smoke.lifetime: must be above 0"},
        {file(look + R"(, "coneAngle": 120})"), "wheeled.smoke.coneAngle: must lie within 0..90"},
        {file(look + R"(, "maxParticles": 0})"), "wheeled.smoke.maxParticles: must lie within 1..10000"},
        {file(look + R"(, "color": [1, 1, 2, 1]})"), "wheeled.smoke.color: must lie within 0..1"},
        {file(look + R"(, "color": [1, 1]})"), "wheeled.smoke.color: must be an array of 4 numbers"},
        {file(look + R"(, "additive": 1})"), "wheeled.smoke.additive: must be true or false"},
        {file(R"({"rate": 5})"), "wheeled.smoke.coneAngle: missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each case, so a message left by an earlier one cannot satisfy the search
        // below.
        CarEffectLooks looks;
        std::string error;
        EXPECT_FALSE(ParseCarEffectLooks(c.text, "effects.json", looks, error));
        // A substring match, so the message may carry more text around the expected place and
        // reason.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    CarEffectLooks looks;
    std::string error;
    // The same template with the look merely closed must parse, which shows that the refusals
    // above come from the changed smoke text and not from the template.
    EXPECT_TRUE(ParseCarEffectLooks(file(look + "}"), "effects.json", looks, error)) << error;
    EXPECT_EQ(looks.smoke.maxParticles, 10);
    EXPECT_EQ(looks.smoke.color, Vec4(1)) << "a look without a colour keeps the emitter's white";
}

} // namespace
} // namespace qv::game::test
