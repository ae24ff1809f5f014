#pragma once
// The base of every car in a race: the driver's two inputs (gas pedal, steering) and the car's race
// progress. Drive models derive from it. The driving and racing behaviour comes with the driving
// issue; this holds the settings the car templates carry.

#include "engine/core/Component.h"

namespace qv::game {

class BaseController : public Component {
public:
    float BoostForce = 1.0f;          ///< impulse per physics step inside a boost zone
    float RigidBodyDragInLoop = 1.0f; ///< body drag inside a loop zone
    float SteeringSpeed = 100.0f;     ///< degrees per second at full steering and full speed
    bool AutoForward = false;

    int CurrentLap = 0;
    float CurrentSteeringAmount = 0;
};

} // namespace qv::game
