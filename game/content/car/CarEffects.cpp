/*
 * Gives a car the effects of its drive model and reads the particle looks they use from JSON.
 * ParseCarEffectLooks checks the file and fills CarEffectLooks; AddCarEffects then picks Wheeled,
 * Hover or Solid by the car's model. The first two work out positions from the body's measures,
 * create child emitters, copy a look into each and hand them to the behaviour component. The car's
 * body and wheel children are found by name, so they must exist before AddCarEffects is called.
 * All cars share one pair of sound clips.
 */
#include "game/content/car/CarEffects.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/ClipGenerator.h"
#include "engine/core/Scene.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/SpriteRenderer.h"
#include "game/car/AirCarBehaviour.h"
#include "game/car/CarBehaviour.h"
#include "game/car/SolidSoundBehaviour.h"
#include "game/car/TyreMarks.h"
#include "game/content/car/CarBody.h"
#include "game/content/car/CarData.h"
#include "game/content/track/DataFileReader.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace qv::game {

namespace {

// The member initialisers generate both clips as soon as a Clips object is made.
struct Clips {
    std::shared_ptr<const AudioClip> engine = ClipGenerator::EngineLoop();
    std::shared_ptr<const AudioClip> crash = ClipGenerator::Crash();
};
const Clips& Sounds() {
    // A function-local static is built on the first call, so the clips are generated when the
    // first car needs them and reused afterwards.
    static const Clips clips;
    return clips;
}

// A child emitter at `at` (car frame) pointing along `dir`.
ParticleEmitter* Emitter(SceneObject& car, const char* name, Vec3 at, Vec3 dir) {
    SceneObject* o = Scene::Create(name, &car.transform());
    // The child takes the car's layer as it is now; a later change to the car's layer is not
    // passed on here.
    o->layer = car.layer;
    o->transform().SetLocalPosition(at);
    // Normalising lets callers write handy directions such as {0, 0.35, -1}. The direction must
    // not be zero, as it has no length to divide by.
    o->transform().SetLocalRotation(LookRotation(glm::normalize(dir), kUp));
    return o->Add<ParticleEmitter>();
}

void Wheeled(SceneObject& car, const CarData& data, const CarBody& body, const CarEffectLooks& looks) {
    const float hl = data.body.length * 0.5f;
    const float r = data.body.wheelRadius;
    auto* fx = car.Add<CarBehaviour>();
    fx->EngineSound = Sounds().engine;
    fx->CrashSound = Sounds().crash;
    fx->EnginePitch = data.enginePitch;
    fx->CarBody = car.FindChild("Body");
    fx->FrontLeftWheel = car.FindChild("WheelFL");
    fx->FrontRightWheel = car.FindChild("WheelFR");
    for (int side = 0; side < 2; ++side) {
        // Wheels are stored front left, front right, rear left, rear right, so 2 + side gives the
        // rear wheel of that side.
        const Vec3 wheel = body.wheels[static_cast<size_t>(2 + side)].localPosition;
        // Left is -X in the car frame. The sign pushes the grit's origin and direction outwards on
        // both sides.
        const float out = side == 0 ? -1.0f : 1.0f;
        // Grey puffs from behind the rear wheels, drifting back and up.
        ParticleEmitter* smoke = Emitter(car, side == 0 ? "SmokeLeft" : "SmokeRight",
                                         {wheel.x, r * 0.4f, -hl + 0.2f}, {0, 0.35f, -1});
        looks.smoke.ApplyTo(*smoke);
        // Brown grit thrown out sideways and back from the rear tyres.
        ParticleEmitter* rocks =
            Emitter(car, side == 0 ? "RocksLeft" : "RocksRight",
                    {wheel.x + out * 0.1f, r * 0.3f, wheel.z - r}, {out * 0.6f, 0.6f, -1});
        looks.rocks.ApplyTo(*rocks);
        (side == 0 ? fx->SmokeLeft : fx->SmokeRight) = smoke;
        (side == 0 ? fx->RocksLeft : fx->RocksRight) = rocks;
    }
    // The marks follow the rear wheel objects and are as wide as the tyres.
    auto* marks = car.Add<TyreMarks>();
    marks->RearLeftWheel = car.FindChild("WheelRL");
    marks->RearRightWheel = car.FindChild("WheelRR");
    marks->width = data.body.wheelWidth;
}

// Adds AirCarBehaviour with four reactor glows, two wind and two spark emitters and one tail,
// placed from the body's measures.
void Hover(SceneObject& car, const CarData& data, const CarBody& body, const CarEffectLooks& looks) {
    const float hl = data.body.length * 0.5f, hw = data.body.width * 0.5f;
    // The wheel radius still sets the height of the underside for a car that shows no wheels: 0.36
    // gives 0.198.
    const float bottom = data.body.wheelRadius * 0.55f;
    // The box's centre plus half its height is its upper face, the roof.
    const float top = body.colliderCenter.y + body.colliderSize.y * 0.5f;
    auto* fx = car.Add<AirCarBehaviour>();
    fx->Mesh = car.FindChild("Body");
    fx->SpeedFactor = data.hover.SpeedFactor;
    // Reactor glows under the hull, front and back on each side.
    const char* reactorNames[] = {"ReactorLeft", "ReactorRight", "Reactor2Left", "Reactor2Right"};
    // Pointers to the component's fields let one loop fill all four. Their order must match
    // reactorNames and the signs below: even entries are left, the first two are in front.
    Weak<SpriteRenderer>* reactors[] = {&fx->ReactorLeft, &fx->ReactorRight, &fx->Reactor2Left,
                                        &fx->Reactor2Right};
    for (int i = 0; i < 4; ++i) {
        // A body 1.9 wide and 4.2 long puts the glows at x ±0.589 and z ±1.155, inside its
        // outline.
        const float x = (i % 2 == 0 ? -1.0f : 1.0f) * hw * 0.62f;
        const float z = (i < 2 ? 1.0f : -1.0f) * hl * 0.55f;
        SceneObject* o = Scene::Create(reactorNames[i], &car.transform());
        o->layer = car.layer;
        o->transform().SetLocalPosition({x, bottom - 0.05f, z});
        // At zero scale the glow has no size, so it stays unseen until the scale is raised.
        o->transform().SetLocalScale(Vec3(0));
        auto* sprite = o->Add<SpriteRenderer>();
        sprite->size = 6; // 1.2 m across at the full-speed scale of 0.2
        sprite->color = looks.reactorColor;
        *reactors[i] = sprite;
    }
    for (int side = 0; side < 2; ++side) {
        const float out = side == 0 ? -1.0f : 1.0f;
        // Wind streaks along the flanks.
        ParticleEmitter* wind = Emitter(car, side == 0 ? "WindLeft" : "WindRight",
                                        {out * (hw + 0.05f), top * 0.55f, hl * 0.3f}, {0, 0, -1});
        // The look sets only how the particles appear and move; the place and direction given to
        // Emitter are kept.
        looks.wind.ApplyTo(*wind);
        // Sparks under the rear edge.
        ParticleEmitter* rear = Emitter(car, side == 0 ? "RearParticlesLeft" : "RearParticlesRight",
                                        {out * hw * 0.6f, bottom, -hl + 0.1f}, {0, -0.3f, -1});
        looks.sparks.ApplyTo(*rear);
        (side == 0 ? fx->WindLeft : fx->WindRight) = wind;
        (side == 0 ? fx->RearParticlesLeft : fx->RearParticlesRight) = rear;
    }
    // The thruster's trail, left in the world behind the car.
    ParticleEmitter* tail =
        Emitter(car, "Tail", {0, bottom + (top - bottom) * 0.35f, -hl - 0.05f}, {0, 0, -1});
    // The tail sits 35% of the way from underside to roof: between 0.2 and 1.2 that is 0.55. It
    // starts 0.05 behind the rear end.
    looks.trail.ApplyTo(*tail);
    fx->Tail = tail;
}

// Only sounds are added, so neither the looks nor the body's measures are needed.
void Solid(SceneObject& car, const CarData& data) {
    auto* sounds = car.Add<SolidSoundBehaviour>();
    sounds->EngineSound = Sounds().engine;
    sounds->CrashSound = Sounds().crash;
    sounds->EnginePitch = data.enginePitch;
}

// A missing key is no error and leaves out at its default. The colour is collected in a local
// first, so a fault in a later component does not leave a half-changed colour.
bool ReadColor(DataFileReader& r, const nlohmann::json& o, const char* key, const std::string& where,
               Vec4& out) {
    const auto it = o.find(key);
    if (it == o.end())
        return true;
    const std::string at = where + "." + key;
    // Alpha is required too; a colour of three numbers is refused.
    if (!it->is_array() || it->size() != 4)
        return r.Fail(at, "must be an array of 4 numbers");
    Vec4 c;
    for (size_t i = 0; i < 4; ++i) {
        if (!r.Element(*it, i, at, c[static_cast<int>(i)]))
            return false;
        if (c[static_cast<int>(i)] < 0 || c[static_cast<int>(i)] > 1)
            return r.Fail(at, "must lie within 0..1");
    }
    out = c;
    return true;
}

// Accepts only a JSON boolean, so 0, 1 or "true" in quotes is an error. A missing key keeps the
// value already in out.
bool ReadFlag(DataFileReader& r, const nlohmann::json& o, const char* key, const std::string& where,
              bool& out) {
    const auto it = o.find(key);
    if (it == o.end())
        return true;
    if (!it->is_boolean())
        return r.Fail(where + "." + key, "must be true or false");
    out = it->get<bool>();
    return true;
}

// Reads one emitter's block, which must be present. Keys that may be left out keep the EmitterLook
// defaults, and out is written only after the range checks pass.
bool ReadLook(DataFileReader& r, const nlohmann::json& group, const char* key, const std::string& groupName,
              EmitterLook& out) {
    const std::string where = groupName + "." + key;
    const auto it = group.find(key);
    if (it == group.end() || !it->is_object())
        return r.Fail(where, "must be an object");
    const nlohmann::json& o = *it;
    EmitterLook l;
    if (!r.Number(o, "coneAngle", where, l.coneAngle) || !r.Number(o, "rate", where, l.rate) ||
        !r.Number(o, "size", where, l.size) || !r.Number(o, "lifetime", where, l.lifetime) ||
        !r.Number(o, "speed", where, l.speed) || !r.Number(o, "gravity", where, l.gravity, true) ||
        !r.Number(o, "growth", where, l.growth, true) || !ReadColor(r, o, "color", where, l.color) ||
        !ReadFlag(r, o, "additive", where, l.additive) || !ReadFlag(r, o, "emitting", where, l.emitting) ||
        !r.Integer(o, "maxParticles", where, l.maxParticles))
        return false;
    if (l.coneAngle < 0 || l.coneAngle > 90)
        return r.Fail(where + ".coneAngle", "must lie within 0..90");
    // Gravity is not in this test: a negative value is accepted and makes the particles rise.
    if (l.rate < 0 || l.size < 0 || l.speed < 0 || l.growth < 0)
        return r.Fail(where, "rate, size, speed and growth must not be negative");
    // A rate or size of zero is accepted, but a lifetime of zero is not.
    if (l.lifetime <= 0)
        return r.Fail(where + ".lifetime", "must be above 0");
    if (l.maxParticles < 1 || l.maxParticles > 10000)
        return r.Fail(where + ".maxParticles", "must lie within 1..10000");
    out = l;
    return true;
}

} // namespace

// Copies the values, so changing a look later does not affect emitters already made. A new field
// in EmitterLook needs a line here and one in ReadLook to take effect.
void EmitterLook::ApplyTo(ParticleEmitter& e) const {
    e.coneAngle = coneAngle;
    e.rateOverTime = rate;
    e.startSize = size;
    e.lifetime = lifetime;
    e.speed = speed;
    e.gravity = gravity;
    e.growth = growth;
    e.startColor = color;
    e.additive = additive;
    e.emitting = emitting;
    e.maxParticles = maxParticles;
}

// Both groups are required, even if no car uses one of them. The looks are read in a fixed order
// up to the first fault, and out is replaced only when there is none.
bool ParseCarEffectLooks(std::string_view text, std::string_view source, CarEffectLooks& out,
                         std::string& error) {
    DataFileReader r(source);
    nlohmann::json doc;
    CarEffectLooks looks;
    if (r.Parse(text, doc)) {
        const auto wheeled = doc.find("wheeled");
        const auto hover = doc.find("hover");
        if (wheeled == doc.end() || !wheeled->is_object())
            r.Fail("wheeled", "must be an object");
        else if (hover == doc.end() || !hover->is_object())
            r.Fail("hover", "must be an object");
        else if (ReadLook(r, *wheeled, "smoke", "wheeled", looks.smoke) &&
                 ReadLook(r, *wheeled, "rocks", "wheeled", looks.rocks) &&
                 ReadLook(r, *hover, "wind", "hover", looks.wind) &&
                 ReadLook(r, *hover, "sparks", "hover", looks.sparks) &&
                 ReadLook(r, *hover, "trail", "hover", looks.trail))
            ReadColor(r, *hover, "reactorColor", "hover", looks.reactorColor);
    }
    // The recorded error decides the outcome, which is why the result of the last ReadColor call
    // can be ignored.
    if (!r.error().empty()) {
        error = r.error();
        return false;
    }
    out = looks;
    return true;
}

// Parsing runs only if the file could be read, and error comes from whichever step failed.
bool LoadCarEffectLooks(const std::string& path, CarEffectLooks& out, std::string& error) {
    std::string text;
    return ReadDataFile(path, text, error) && ParseCarEffectLooks(text, path, out, error);
}

std::string CarEffectsPath(const std::string& dataDir) {
    return dataDir + "/effects.json";
}

// Call it once per car, since each call creates a new set of effects. The values are copied, so
// data, body and looks need not outlive the call.
void AddCarEffects(SceneObject& car, const CarData& data, const CarBody& body, const CarEffectLooks& looks) {
    switch (data.model) {
        case DriveModel::Wheeled:
            Wheeled(car, data, body, looks);
            break;
        case DriveModel::Hover:
            Hover(car, data, body, looks);
            break;
        case DriveModel::Solid:
            Solid(car, data);
            break;
    }
}

} // namespace qv::game
