#pragma once
// The wheeled drive model of every car: turns the gas pedal and steering into changes of the body's
// velocity and heading, finds the ground under the car, slows off road and in corners, shifts into
// reverse, and respawns a car that is stuck.

#include "game/race/BaseController.h"

namespace qv {
class SceneObject;
}

namespace qv::game {

class CarController : public BaseController {
    QV_COMPONENT(CarController)
public:
    float MaximumVelocity = 20;   ///< units/s above which no more acceleration is applied
    float Acceleration = 100;     ///< units/s^2 per unit of gas pedal
    float BrakeForce = 10;        ///< units/s^2 while braking
    float OffroadFactor = 2;      ///< divisor of top speed and pedal off road
    Vec3 CenterOfMass{0, -1, 0};  ///< added to the body's centre of mass at creation
    float CarGroundDistance = 0.1f;
    int CurrentGear = 0;          ///< 0 forward, 1 reverse
    float DistanceToTheGround = 0;
    Weak<SceneObject> GroundGameObject;
    float TimeBeforeStuck = 5;    ///< seconds without moving before a respawn; <= 0 disables it
    float grip = 0.9f;            ///< tyre friction of the physics material
};

} // namespace qv::game
