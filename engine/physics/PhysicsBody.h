#pragma once
// A rigid body: makes its object move under gravity, forces and contacts. It gathers the colliders
// on its object and below it into one shape. After each fixed step the body's pose is written to
// the object's transform; setting the transform from code moves the body there (a teleport that
// keeps the velocity).
//
// The public fields are read at every step, so they can be changed at any time (a loop zone sets
// `drag` and restores it on leaving).

#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/core/Math.h"
#include "engine/physics/PhysicsHandle.h"

namespace qv {

namespace detail {
struct BodyRecord;
}

class PhysicsBody : public Component {
    QV_COMPONENT(PhysicsBody)
public:
    float mass = 1.0f;         ///< > 0
    float drag = 0.0f;         ///< linear drag per second: each step v *= 1 / (1 + drag * dt)
    float angularDrag = 0.05f; ///< the same for the angular velocity
    Vec3 centerOfMass{0};      ///< offset of the centre of mass from the object's origin, local
    bool useGravity = true;
    bool isKinematic = false;         ///< moved only by its transform; pushes others, is never pushed
    bool neverSleep = false;          ///< stay awake even when at rest (cars)
    bool continuousCollision = false; ///< sweep fast motion so thin walls are not tunnelled
    bool freezeRotationX = false;     ///< no turning about the world x axis
    bool freezeRotationY = false;
    bool freezeRotationZ = false;
    /// Layers whose solid colliders this body passes through (sensors on them still notice it): a car
    /// carried by ray springs need not test its box against every road triangle.
    LayerBits passesThrough = 0;

    /// Units per second.
    Vec3 velocity() const;
    void SetVelocity(Vec3 v);
    /// Radians per second about each world axis.
    Vec3 angularVelocity() const;
    void SetAngularVelocity(Vec3 w);

    /// Force at the centre of mass during the next step only (newtons; call every step to keep it).
    void ApplyForce(Vec3 force);
    /// Force at a world point during the next step only.
    void ApplyForceAtPosition(Vec3 force, Vec3 worldPoint);
    /// Instant change of momentum at the centre of mass (v += impulse / mass).
    void ApplyImpulse(Vec3 impulse);

    /// World position of the centre of mass.
    Vec3 worldCenterOfMass() const;
    bool isSleeping() const;
    void WakeUp();

    void OnActivated() override;
    void OnDeactivated() override;

private:
    friend class PhysicsWorld;
    detail::PhysicsHandle<detail::BodyRecord> _handle;
    // Kept while the body is out of the world, handed to it when it enters.
    Vec3 _velocity{0};
    Vec3 _angularVelocity{0};
};

} // namespace qv
