#pragma once
// The AI driver of a bot. `Active` is set for bots when they are spawned. The driving logic comes
// with the driving issue; this holds its settings.

#include "engine/core/Component.h"

namespace qv::game {

class VehicleAI : public Component {
    QV_COMPONENT(VehicleAI)
public:
    bool Active = false;
    float TimeBeforeStuck = 5;
    int MinimalDistanceToNextWaypoint = 10;
    float FullThrottle = 1.0f;
    float SmallThrottle = 0.3f;
    bool OverrideSteringSpeed = false;
    int SteeringSpeed = 300;
};

} // namespace qv::game
