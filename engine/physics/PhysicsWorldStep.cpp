// One fixed step: drags, the Bullet step, then the poses written back and the events delivered.
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"

namespace qv {

using detail::BodyRecord;
using detail::FromBt;

void PhysicsWorld::PhysicsStep(float dt) {
    if (!_world || !(dt > 0))
        return;
    Sync();
    for (auto& bp : _bodies) {
        BodyRecord& b = *bp;
        btRigidBody& rb = *b.rb;
        if (!b.kinematic && rb.isActive()) {
            const PhysicsBody& body = *b.body;
            if (body.drag > 0)
                rb.setLinearVelocity(rb.getLinearVelocity() * (1.0f / (1.0f + body.drag * dt)));
            if (body.angularDrag > 0)
                rb.setAngularVelocity(rb.getAngularVelocity() * (1.0f / (1.0f + body.angularDrag * dt)));
        }
        b.preVelocity = FromBt(rb.getLinearVelocity());
        b.preAngular = FromBt(rb.getAngularVelocity());
        b.preCenter = FromBt(rb.getCenterOfMassPosition());
        b.preRotation = FromBt(rb.getOrientation());
    }
    UpdateDirectionalFriction();
    // One substep of exactly dt: the frame loop already does the fixed stepping.
    _world->stepSimulation(dt, 0, dt);
    if (_boundsStale) { // the step placed the bounds of every body moved from code (it woke them)
        _boundsStale = false;
        for (auto& b : _bodies)
            b->boundsStale = false;
    }
    SweepFastBodies();
    WriteBack();
    GatherEvents();
    // Deliver from a copy: callbacks may start another step's bookkeeping (removals, ray casts).
    const std::vector<Event> events = std::move(_events);
    _events.clear();
    for (const Event& e : events)
        Deliver(e);
}

void PhysicsWorld::WriteBack() {
    for (auto& bp : _bodies) {
        BodyRecord& b = *bp;
        if (b.kinematic || !b.rb->isActive())
            continue;
        const btTransform& pose = b.rb->getWorldTransform();
        const Quat q = FromBt(pose.getRotation());
        Transform& t = b.body->transform();
        t.SetPositionAndRotation(FromBt(pose.getOrigin()) - q * b.com, q);
        b.seenPose = t.poseVersion();
    }
}

} // namespace qv
