#pragma once
// The wheeled drive model of every car: its drive settings come from the car data. The driving itself
// comes with the driving issue.

#include "game/race/BaseController.h"

namespace qv::game {

class CarController : public BaseController {
    QV_COMPONENT(CarController)
public:
    float MaxSpeed = 30;       ///< metres per second
    float MotorForce = 20;     ///< forward acceleration at full gas, m/s^2
    float MaxSteeringAngle = 30; ///< degrees
    float Grip = 1;            ///< sideways grip factor
    float Mass = 1200;         ///< kilograms
};

} // namespace qv::game
