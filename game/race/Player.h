#pragma once
// The racer companion on every car: marks the local human's car (`isMainPlayer`), keeps the car's
// floating name plate and rank badges, and (online) carries the car's remote calls: its start slot,
// name and sub-skin, respawn moves, and the pedal and steering that drive its copies on the other
// peers (written to the car base, so every drive model can be driven remotely). Its start step runs
// before the car's SubSkin, which reads isMainPlayer.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/net/client/NetView.h"
#include "game/kit/RaceContext.h"

#include <string>

namespace qv {
class Label;
class Transform;
} // namespace qv

namespace qv::game {

class BaseController;
class VehicleAI;
class CarController;

class Player : public RaceSeat, public NetCallReceiver {
    QV_COMPONENT(Player)
public:
    static constexpr int kExecutionOrder = -10;
    int ExecutionOrder() const override { return kExecutionOrder; }

    Weak<NetView> netView;
    Weak<Label> namePlayerText; ///< "Canvas" / "Nameplayer" text
    Weak<BaseController> baseController;
    Weak<SceneObject> positionRanking; ///< "Canvas" / "Position": badges for places 1, 2, 3
    Weak<VehicleAI> vehicleAI;
    Weak<CarController> carController;
    int tempPosition = 0;
    int currentRanking = 0;

    /// This device drives the car (always true offline; online, the car's owner).
    bool IsMine() const override;
    /// Moves the car to a respawn pose (online: on every peer through the room service).
    void SendRespawnMove(Vec3 position, Quat rotation) override;
    /// Shows the badge of `place` (1 to 3) and hides the others; any other place hides all.
    void ShowRankBadge(int place);

    // Remote-call senders (online). The receivers act only on the copy whose view id is `idView`.
    void SetIDStartPositionAndSkin_RPC(int idStart, const std::string& namePlayer, int subIDSkin);
    void SetPosition_RPC(float x, float y, float z);
    void SetRotation_RPC(float x, float y, float z, float w);
    void SyncCurrentGasPedalAmount_RPC(float currentGasPedalAmount);
    void SyncCurrentSteeringAmount_RPC(float currentSteeringAmount);
    // Receivers.
    void SetIDStartPositionAndSkin(int idView, int idStart, const std::string& namePlayer, int subIDSkin,
                                   const NetCallInfo& info);
    void SetPosition(int idView, float x, float y, float z);
    void SetRotation(int idView, float x, float y, float z, float w);
    void SyncCurrentGasPedalAmount(int idView, float currentGasPedalAmount);
    void SyncCurrentSteeringAmount(int idView, float currentSteeringAmount);

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    bool OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) override;

private:
    int ViewId() const;
    void CreateOnline();
    void RemoveOnlineComponents();
    bool _announced = false; // its start slot has been taken in the roster
};

} // namespace qv::game
