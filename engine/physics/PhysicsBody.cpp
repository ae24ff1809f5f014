/*
 * Each accessor asks the world for this body's record: with one it works on the Bullet rigid body,
 * without one velocities come from the component's own fields. RemoveBody copies the live
 * velocities into those fields, so they outlast deactivation. Changes to a live body also wake it,
 * and kinematic bodies ignore them.
 */
#include "engine/physics/PhysicsBody.h"

#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"

namespace qv {

using detail::FromBt;
using detail::ToBt;

void PhysicsBody::OnActivated() {
    PhysicsWorld::Get().AddBody(*this);
}
void PhysicsBody::OnDeactivated() {
    PhysicsWorld::Get().RemoveBody(*this);
}

Vec3 PhysicsBody::velocity() const {
    const detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this);
    return r ? FromBt(r->rb->getLinearVelocity()) : _velocity;
}

void PhysicsBody::SetVelocity(Vec3 v) {
    detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this);
    if (!r) {
        _velocity = v;
        return;
    }
    if (r->kinematic)
        return; // a kinematic body moves only with its transform
    r->rb->setLinearVelocity(ToBt(v));
    r->rb->activate(true);
}

Vec3 PhysicsBody::angularVelocity() const {
    const detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this);
    return r ? FromBt(r->rb->getAngularVelocity()) : _angularVelocity;
}

void PhysicsBody::SetAngularVelocity(Vec3 w) {
    detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this);
    if (!r) {
        _angularVelocity = w;
        return;
    }
    if (r->kinematic)
        return;
    // The factor scales each world axis, so a zero keeps that axis still: (1, 2, 3) with factor
    // (0, 1, 0) sets (0, 2, 0).
    r->rb->setAngularVelocity(ToBt(w) * r->rb->getAngularFactor());
    r->rb->activate(true);
}

void PhysicsBody::ApplyForce(Vec3 force) {
    detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this);
    // Out of the world a force is dropped, not stored, whereas an impulse still counts.
    if (!r || r->kinematic)
        return;
    r->rb->applyCentralForce(ToBt(force));
    r->rb->activate(true);
}

void PhysicsBody::ApplyForceAtPosition(Vec3 force, Vec3 worldPoint) {
    detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this);
    if (!r || r->kinematic)
        return;
    // Bullet wants the arm from the centre of mass, not a world point: centre (0, 1, 0) and point
    // (2, 1, 0) give (2, 0, 0).
    r->rb->applyForce(ToBt(force), ToBt(worldPoint) - r->rb->getCenterOfMassPosition());
    r->rb->activate(true);
}

void PhysicsBody::ApplyImpulse(Vec3 impulse) {
    detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this);
    if (!r) {
        // Guards the division; an impulse of 10 on mass 2 adds 5 to the stored velocity.
        if (mass > 0)
            _velocity += impulse / mass;
        return;
    }
    if (r->kinematic)
        return;
    r->rb->applyCentralImpulse(ToBt(impulse));
    r->rb->activate(true);
}

Vec3 PhysicsBody::worldCenterOfMass() const {
    const detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this);
    return r ? FromBt(r->rb->getCenterOfMassPosition())
             : transform().position() + transform().rotation() * centerOfMass;
}

bool PhysicsBody::isSleeping() const {
    const detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this);
    // A body out of the world counts as awake.
    return r && r->rb->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsBody::WakeUp() {
    if (detail::BodyRecord* r = PhysicsWorld::Get().Ready(*this))
        r->rb->activate(true);
}

} // namespace qv
