// Continuous collision of fast bodies: a ray along the middle's path, put back short of a hit.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>

namespace qv {

using detail::BodyRecord;
using detail::FromBt;
using detail::InfoOf;
using detail::ObjectInfo;
using detail::ToBt;

namespace {
// Nearest scenery along a body's path that the body collides with. Moving bodies are left out: they
// are too thick to pass through in a step, and a path starting inside one that is pressed against
// this body would count as a crossing every step.
struct SweepHit : btCollisionWorld::ClosestRayResultCallback {
    const PhysicsWorld* world;
    const ObjectInfo* self;
    SweepHit(const PhysicsWorld* w, const ObjectInfo* me, const btVector3& from, const btVector3& to)
        : ClosestRayResultCallback(from, to), world(w), self(me) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const ObjectInfo* other = InfoOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return other && !other->moving && !other->sensor && world->Allowed(*self, *other);
    }
};
} // namespace

// Continuous collision for flagged bodies. Bullet sweeps only bodies with a single convex shape,
// and ours are compounds, so it is done here. What must never happen is the middle of a body
// passing through a surface in one step: mesh faces push only bodies whose middle is in front of
// them, and a wall is pushed through from its far side no better. So a body that moved farther than
// its threshold this step has its middle's path tested with a ray and, if that crossed something, is
// put back to just short of it (its sweep radius short, at most back to where it started); the next
// step's contacts then stop it.
void PhysicsWorld::SweepFastBodies() {
    for (auto& bp : _bodies) {
        BodyRecord& b = *bp;
        if (!b.ccd || b.kinematic || b.children.empty() || !b.rb->isActive())
            continue;
        // Swept from the middle of the shape: a lowered centre of mass may sit below the floor.
        const btVector3 offset = b.rb->getWorldTransform().getBasis() * ToBt(b.sweepCenter);
        const btVector3 from = ToBt(b.preCenter + b.preRotation * b.sweepCenter);
        const btVector3 to = b.rb->getCenterOfMassPosition() + offset;
        // A step shorter than half the shape's size along each of its own axes cannot carry the
        // middle past a surface the shape was in front of: the contacts catch it first.
        const Vec3 moved = FromBt((to - from) * b.rb->getWorldTransform().getBasis()); // body axes
        const Vec3 ratio = glm::abs(moved) / b.sweepHalf;
        if (std::max({ratio.x, ratio.y, ratio.z}) <= 0.5f)
            continue;
        SweepHit hit(this, &b.info, from, to);
        detail::BroadphaseRay ray(from, to, hit);
        _broadphase->rayTest(from, to, ray);
        if (!hit.hasHit() || hit.m_closestHitFraction >= 1)
            continue;
        const btScalar length = (to - from).length();
        const btScalar reached = hit.m_closestHitFraction * length;
        const btScalar back = std::min(reached, btScalar(b.rb->getCcdSweptSphereRadius()));
        btTransform pose = b.rb->getWorldTransform();
        pose.setOrigin(from + (to - from) * ((reached - back) / length) - offset);
        b.rb->setWorldTransform(pose);
        b.rb->setInterpolationWorldTransform(pose);
        _world->updateSingleAabb(b.rb.get());
    }
}

} // namespace qv
