#pragma once
// The racer companion on every car: marks the local human's car (`isMainPlayer`) and keeps the
// car's name plate and rank badges. Its start step runs before the car's SubSkin (which reads
// isMainPlayer). The race behaviour comes with the racing rules; this holds its data.

#include "engine/core/Component.h"

namespace qv::game {

class Player : public Component {
    QV_COMPONENT(Player)
public:
    static constexpr int kExecutionOrder = -10;
    int ExecutionOrder() const override { return kExecutionOrder; }

    bool isMainPlayer = false;
    int tempPosition = 0;
    int currentRanking = 0;
};

} // namespace qv::game
