#pragma once
// The looks and sounds a car template gets for its drive model: smoke, rock sprays, tyre marks and
// an engine for a wheeled car (CarBehaviour, TyreMarks); wind, reactor glows, rear sparks, a tail
// trail and banking for a hover car (AirCarBehaviour); engine and crash sounds for a solid car
// (SolidSoundBehaviour). Emitters and sprites are children of the car placed from its body's
// measures; the clips are the game's synthesised engine and crash, made once and shared.

namespace qv {
class SceneObject;
}

namespace qv::game {

struct CarData;
struct CarBody;

/// Adds the effect objects and components to `car`, whose body mesh is the child "Body" and whose
/// wheels (none for a hover car) are "WheelFL", "WheelFR", "WheelRL", "WheelRR".
void AddCarEffects(SceneObject& car, const CarData& data, const CarBody& body);

} // namespace qv::game
