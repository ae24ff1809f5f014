#pragma once
// The racer companion on every car: marks the local human's car (`isMainPlayer`), keeps the car's
// floating name plate and rank badges, and (online) carries the car's remote calls. Its start step
// runs before the car's SubSkin, which reads isMainPlayer.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qv {
class Label;
class Transform;
} // namespace qv

namespace qv::game {

class BaseController;
class VehicleAI;
class CarController;

class Player : public Component {
    QV_COMPONENT(Player)
public:
    static constexpr int kExecutionOrder = -10;
    int ExecutionOrder() const override { return kExecutionOrder; }

    bool isMainPlayer = false;
    Weak<Label> namePlayerText; ///< "Canvas" / "Nameplayer" text
    Weak<BaseController> baseController;
    Weak<SceneObject> positionRanking; ///< "Canvas" / "Position": badges for places 1, 2, 3
    Weak<VehicleAI> vehicleAI;
    Weak<CarController> carController;
    int tempPosition = 0;
    int currentRanking = 0;

    /// This device drives the car (always true offline; online, the car's owner).
    bool IsMine() const { return true; }
    /// Moves the car to a respawn pose (online: on every peer through the room service).
    void SendRespawnMove(Vec3 position, Quat rotation);
    /// Shows the badge of `place` (1 to 3) and hides the others; any other place hides all.
    void ShowRankBadge(int place);

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
};

} // namespace qv::game
