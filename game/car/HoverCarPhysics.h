#pragma once
// The racing kit's hover drive model: a car base whose body floats over the road on four damped
// ray-cast springs, one under each corner, at its ride height. The gas pedal thrusts along the heading
// (below 0 it brakes, then reverses), steering yaws the car by an amount that grows with speed, and an
// air cushion's sideways grip carries the speed round onto the new heading. In the air it levels
// itself. It never touches the road at rest. The hover effects read only the base's state.
//
// It relies on the car's PhysicsBody and collider (found by the car base), on road surfaces on the
// "Ground" layer and on `HoverPoints` placed under the body by the car template.

#include "game/car/KitDrive.h"
#include "game/kit/BaseController.h"

#include <array>

namespace qv::game {

class HoverCarPhysics : public BaseController {
    QV_COMPONENT(HoverCarPhysics)
public:
    float MaximumVelocity = 30; ///< units/s: no more thrust above it
    float Acceleration = 60;    ///< units/s² at full pedal
    float BrakeForce = 10;      ///< units/s²
    float OffroadFactor = 2;    ///< divisor of top speed and thrust over a surface tagged "OffRoad"
    float RideHeight = 0.6f;    ///< metres from the hover points down to the road at rest
    float HoverStiffness = 60;  ///< m/s² per metre of compression, per spring
    float HoverDamping = 7;     ///< 1/s along the car's up
    float SideGrip = 14; ///< m/s² of sideways acceleration the cushion holds at grip 1 (the grip limit)
    /// Where the four springs sit, car-local: front left, front right, rear left, rear right.
    std::array<Vec3, 4> HoverPoints{Vec3{-0.7f, 0, 1.4f}, Vec3{0.7f, 0, 1.4f}, Vec3{-0.7f, 0, -1.4f},
                                    Vec3{0.7f, 0, -1.4f}};

    /// |Speed| / MaximumVelocity in [0, 1].
    float NormalizedSpeed() const;
    float TopSpeed() const override { return MaximumVelocity; }
    float GripLimit() const override;
    float BrakingDeceleration() const override { return BrakeForce; }
    /// Over a surface tagged "OffRoad" (what the springs found last).
    bool IsOffRoad() const;
    /// Springs that found the road in the last step (0 to 4).
    int springsOnGround() const { return _springsOnGround; }
    /// Mean gap from the hover points to the road in the last step, metres (0 when none reached it).
    float gapToGround() const { return _gap; }
    const kitdrive::Cornering& cornering() const { return _cornering; }

    void OnCreate() override;
    void OnPhysicsStep() override;

private:
    void Hover();
    void Drive();

    int _springsOnGround = 0;
    float _gap = 0;
    Vec3 _groundNormal{0, 1, 0};
    Weak<SceneObject> _ground;
    kitdrive::FallWatch _fall;
    kitdrive::Cornering _cornering;
};

} // namespace qv::game
