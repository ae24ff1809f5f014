#pragma once
// Smooths the motion of a car driven on another device. The owner writes the car's position (advanced
// by its velocity over the owner's ping), rotation and, optionally, scale into the state stream; every
// other peer glides its copy towards the last values received, one physics step at a time, with a step
// size derived from how often new values arrive, and puts the copy straight there when it is more than
// `khoangCachTeleport` off after a new value. The owner's own car is never moved by it.
//
// Relies on the car's NetView (the stream and who owns the car) and its PhysicsBody (the owner's
// velocity for the extrapolation).

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/net/client/NetView.h"

namespace qv {
class PhysicsBody;
class Transform;
} // namespace qv

namespace qv::game {

enum class TypeSyncPosition { Lerp = 0, MoveTowards = 1 };
enum class TypeSyncRotation { Lerp = 0, RotateTowards = 1 };

class NetworkSmoothing : public Component, public NetObserved {
    QV_COMPONENT(NetworkSmoothing)
public:
    Vec3 realPos{0};          ///< last position received (the target)
    Quat realRot{1, 0, 0, 0}; ///< last rotation received
    Quat lastRot{1, 0, 0, 0}; ///< target rotation seen at the previous step
    Vec3 realScale{0};        ///< last scale received
    Vec3 lastPos{0};          ///< target position seen at the previous step
    TypeSyncPosition typeSyncPosition = TypeSyncPosition::Lerp;
    TypeSyncRotation typeSyncRotation = TypeSyncRotation::Lerp;
    bool isSyncPosition = true;
    bool isSyncRotation = true;
    bool isSynceScale = false;
    bool isLocalPosition = false; ///< local position: no extrapolation, no teleport
    float speedLerpPosition = 0;  ///< position step of the current physics step
    float speedLerpRotation = 0;  ///< rotation step of the current physics step
    float speedLerpScale = 1;
    float timeLerpPos = 0;  ///< seconds since the position target last changed
    float timeLerpPos2 = 0; ///< last measured interval between two changes of the position target
    float timeLerpRot = 0;
    float timeLerpRot2 = 0;
    bool isTeleport = false;      ///< jump to the target at the next step
    float khoangCachTeleport = 1; ///< teleport distance, units (2 once started)
    int countSyncPosition = 0;    ///< step counter of the position speed rule
    int countSyncRotation = 0;

    /// Share of the remaining way to move this step: the interval between updates in physics steps,
    /// less the steps already taken towards the current target (`counter`, advanced here), over
    /// `divisor`; 1 before any interval is known, never above 1.
    static float StepSpeed(float interval, int& counter, float divisor, float physicsStep);

    void OnStart() override;
    void OnPhysicsStep() override;
    void OnNetStream(NetStream& stream) override;

private:
    bool IsRemoteCopy() const;
    Vec3 CurrentPosition() const;
    void SetCurrentPosition(Vec3 p);

    Weak<NetView> _netView;
    Weak<PhysicsBody> rig;
};

} // namespace qv::game
