#pragma once
// The racing kit's solid drive model: a car base on four ray-cast wheels, each on a damped spring,
// with engine, brake, steering and tyre grip. Besides the base's state it offers the respawn the
// respawn button calls (the base's Respawn, whose event is `onRespawn`), the horizontal angle (how
// level the car sits) and a collision event for its add-ons (SolidCarAddon).
//
// It relies on the car's PhysicsBody and collider (found by the car base), on road surfaces on the
// "Ground" layer, on `WheelPoints` set by the car template and, for the look only, on the wheel
// children "WheelFL", "WheelFR", "WheelRL", "WheelRR", which it drops with the suspension, steers
// and spins where a renderer shows them.

#include "engine/core/Event.h"
#include "game/car/KitDrive.h"
#include "game/kit/BaseController.h"

#include <array>

namespace qv::game {

/// What a solid car's collision event tells its add-ons.
struct VehicleCollision {
    Weak<SceneObject> other;  ///< the object touched
    int layer = 0;            ///< its layer
    Vec3 relativeVelocity{0}; ///< units/s, this car's velocity minus the other's at the contact
    float relativeSpeed = 0;  ///< length of relativeVelocity
};

class SolidCarPhysics : public BaseController {
    QV_COMPONENT(SolidCarPhysics)
public:
    float MaximumVelocity = 30;           ///< units/s: no more drive above it
    float Acceleration = 60;              ///< units/s² at full pedal
    float BrakeForce = 10;                ///< units/s²
    float OffroadFactor = 2;              ///< divisor of top speed and drive over a surface tagged "OffRoad"
    float WheelRadius = 0.35f;            ///< metres
    float SuspensionTravel = 0.3f;        ///< metres a wheel can drop below its rest position
    float SuspensionStiffness = 90;       ///< m/s² per metre of compression, per wheel
    float SuspensionDamping = 9;          ///< 1/s along the car's up
    float TyreGrip = 27;                  ///< m/s² of sideways acceleration held at grip 1 (the grip limit)
    float MaximumWheelSteeringAngle = 30; ///< degrees of the front wheels at full steering (look only)
    /// Wheel hubs at rest, car-local: front left, front right, rear left, rear right.
    std::array<Vec3, 4> WheelPoints{Vec3{-0.8f, 0.35f, 1.3f}, Vec3{0.8f, 0.35f, 1.3f},
                                    Vec3{-0.8f, 0.35f, -1.3f}, Vec3{0.8f, 0.35f, -1.3f}};

    /// Raised when the car's collider starts touching another.
    Event<const VehicleCollision&> onCollision;

    /// Dot product of the car's up with world up: 1 level, 0 on its side, -1 on its roof.
    float HorizontalAngle() const;
    /// |Speed| / MaximumVelocity in [0, 1].
    float NormalizedSpeed() const;
    float TopSpeed() const override { return MaximumVelocity; }
    float GripLimit() const override;
    float BrakingDeceleration() const override { return BrakeForce; }
    bool IsOffRoad() const;
    /// Wheels on the road in the last step (0 to 4).
    int wheelsOnGround() const { return _wheelsOnGround; }
    const kitdrive::Cornering& cornering() const { return _cornering; }

    void OnCreate() override;
    void OnPhysicsStep() override;
    void OnLateFrame() override;
    void OnContact(const Contact& contact) override;

private:
    void Suspension();
    void Drive();

    int _wheelsOnGround = 0;
    std::array<float, 4> _drop{}; ///< metres each wheel hangs below its rest position
    Vec3 _groundNormal{0, 1, 0};
    Weak<SceneObject> _ground;
    kitdrive::FallWatch _fall;
    kitdrive::Cornering _cornering;
    std::array<Weak<SceneObject>, 4> _wheels;
    std::array<Quat, 4> _wheelRest{};
    float _spinDegrees = 0;
};

} // namespace qv::game
