#pragma once
// The looks and sounds a car template gets for its drive model: smoke, rock sprays, tyre marks and
// an engine for a wheeled car (CarBehaviour, TyreMarks); wind, reactor glows, rear sparks, a tail
// trail and banking for a hover car (AirCarBehaviour); engine and crash sounds for a solid car
// (SolidSoundBehaviour). Emitters and sprites are children of the car placed from its body's
// measures; how their particles look (data/effects.json) is the designers'; the clips are the game's
// synthesised engine and crash, made once and shared.

#include "engine/core/Math.h"
#include "game/content/DataDir.h"

#include <string>
#include <string_view>

namespace qv {
class SceneObject;
class ParticleEmitter;
} // namespace qv

namespace qv::game {

struct CarData;
struct CarBody;

/// How one emitter's particles look and move (the emitter's own defaults where the file is silent).
struct EmitterLook {
    float coneAngle = 25;   ///< half-angle, degrees
    float rate = 10;        ///< particles a second while emitting
    float size = 0.3f;      ///< metres across at birth
    float lifetime = 1.5f;  ///< seconds
    float speed = 3;        ///< metres a second
    float gravity = 0;      ///< share of 9.81 m/s² pulling down
    float growth = 1;       ///< size at death over size at birth
    Vec4 color{1};          ///< RGBA 0..1
    bool additive = false;  ///< glows instead of blending
    bool emitting = true;   ///< on when the car is made
    int maxParticles = 500; ///< most alive at once

    void ApplyTo(ParticleEmitter& emitter) const;
};

/// The particle looks of every car effect.
struct CarEffectLooks {
    EmitterLook smoke, rocks;        ///< a wheeled car's tyre smoke and grit
    EmitterLook wind, sparks, trail; ///< a hover car's flank streaks, rear sparks and thruster trail
    Vec4 reactorColor{0.35f, 0.85f, 1.0f, 0.9f}; ///< a hover car's reactor glows
};

/// Reads the looks from `text` (JSON from `source`); false with "source: where: what" on the first fault.
bool ParseCarEffectLooks(std::string_view text, std::string_view source, CarEffectLooks& out,
                         std::string& error);
bool LoadCarEffectLooks(const std::string& path, CarEffectLooks& out, std::string& error);
std::string CarEffectsPath(const std::string& dataDir = ContentDataDir());

/// Adds the effect objects and components to `car`, whose body mesh is the child "Body" and whose
/// wheels (none for a hover car) are "WheelFL", "WheelFR", "WheelRL", "WheelRR".
void AddCarEffects(SceneObject& car, const CarData& data, const CarBody& body, const CarEffectLooks& looks);

} // namespace qv::game
