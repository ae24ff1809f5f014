// Ray casts: through the broadphase, or straight at the few colliders of the asked layers.
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <bit>
#include <cmath>

namespace qv {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::InfoOf;
using detail::ObjectInfo;
using detail::RayAgainst;
using detail::ToBt;

namespace detail {

// One object's nearest crossing of the segment from..to, handed to `result` like any Bullet ray
// hit: a mesh through its grid, anything else through Bullet's own shape test.
void RayAgainst(const btVector3& from, const btVector3& to, const btCollisionObject* obj,
                const btCollisionShape* shape, const btTransform& pose,
                btCollisionWorld::RayResultCallback& result) {
    if (const auto* grid = shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE
                               ? static_cast<const detail::MeshGrid*>(shape->getUserPointer())
                               : nullptr) {
        const auto hit = grid->Raycast(FromBt(pose.invXform(from)), FromBt(pose.invXform(to)));
        if (!hit || hit->fraction >= result.m_closestHitFraction)
            return;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = 0;
        info.m_triangleIndex = hit->triangle;
        btCollisionWorld::LocalRayResult local(obj, &info, pose.getBasis() * ToBt(hit->normal),
                                               hit->fraction);
        result.addSingleResult(local, true);
        return;
    }
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to),
                                    const_cast<btCollisionObject*>(obj), shape, pose, result);
}

BroadphaseRay::BroadphaseRay(const btVector3& a, const btVector3& b, btCollisionWorld::RayResultCallback& r)
    : from(a), to(b), result(r) {
    btVector3 dir = (b - a).normalized();
    for (int i = 0; i < 3; ++i) {
        m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
        m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(b - a);
}

bool BroadphaseRay::process(const btBroadphaseProxy* proxy) {
    if (result.m_closestHitFraction == 0)
        return false;
    const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (result.needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
        RayAgainst(from, to, obj, obj->getCollisionShape(), obj->getWorldTransform(), result);
    return true;
}

} // namespace detail

namespace {

// Closest hit that remembers which child of a compound it struck and skips what the mask excludes.
struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    LayerBits layers;
    int child = -1;
    ClosestRay(const btVector3& from, const btVector3& to, LayerBits mask)
        : ClosestRayResultCallback(from, to), layers(mask) {
        // Rays against boxes and other convex shapes: the default sub-simplex cast stops short on big
        // shapes (a 2 km slab read 0.1 m deep instead of 0.5 m); the GJK cast lands on the surface.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const ObjectInfo* info = InfoOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        if (!info || info->sensor || !((layers >> info->layer) & 1u))
            return false;
        if (info->body && info->body->children.empty())
            return false;
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

// Slab test of the segment from..to against a box (a segment starting inside counts).
bool RayHitsBox(const btVector3& from, const btVector3& to, const btVector3& lo, const btVector3& hi) {
    float t0 = 0, t1 = 1;
    for (int i = 0; i < 3; ++i) {
        const float o = float(from[i]), d = float(to[i] - from[i]);
        if (std::fabs(d) < 1e-12f) {
            if (o < lo[i] || o > hi[i])
                return false;
            continue;
        }
        float a = (float(lo[i]) - o) / d, b = (float(hi[i]) - o) / d;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}

} // namespace

std::optional<RayHit> PhysicsWorld::MakeHit(const btCollisionObject* obj, int child, float fraction,
                                            float length, Vec3 origin, Vec3 dir,
                                            const btVector3& normal) const {
    const ColliderRecord* rec = Resolve(InfoOf(obj), child);
    if (!rec)
        return std::nullopt;
    RayHit hit;
    hit.distance = fraction * length;
    hit.point = origin + dir * hit.distance;
    Vec3 nrm = FromBt(normal);
    const float len = glm::length(nrm);
    hit.normal = len > 0 ? nrm / len : -dir;
    hit.collider = rec->collider;
    hit.object = &rec->collider->object();
    const BodyRecord* b = BodyOf(rec);
    hit.body = b ? b->body : nullptr;
    return hit;
}

static bool PrepareRay(Vec3& dir, float& maxDistance) {
    const float len = glm::length(dir);
    if (!(len > 1e-8f) || !std::isfinite(len)) {
        Log::Warning("Physics::CastRay: the direction ({}, {}, {}) has no length; nothing is hit", dir.x,
                     dir.y, dir.z);
        return false;
    }
    if (!(maxDistance > 0))
        return false;
    dir /= len;
    maxDistance = std::min(maxDistance, 1e6f);
    return true;
}

std::optional<RayHit> PhysicsWorld::CastRay(Vec3 origin, Vec3 dir, float maxDistance, LayerBits layers) {
    if (!PrepareRay(dir, maxDistance) || !_world)
        return std::nullopt;
    // A ray needs where things are, not their mass or drag; and a ray cast straight at a few
    // colliders needs only those brought up to date.
    Sync(false, false);
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * maxDistance);
    ClosestRay cb(from, to, layers);

    bool direct = _tuning.directRays && (layers & _bodyLayers) == 0;
    if (direct) {
        if (_rayTargetsDirty)
            RefreshRayTargets();
        size_t count = 0;
        for (LayerBits m = layers; m; m &= m - 1)
            count += _rayTargets[std::countr_zero(m)].size();
        direct = count <= size_t(std::max(0, _tuning.directRayLimit));
    }
    if (direct && Transform::anyPoseVersion() != _collidersSeenAt) {
        for (LayerBits m = layers; m; m &= m - 1)
            for (ColliderRecord* c : _rayTargets[std::countr_zero(m)])
                SyncCollider(*c); // a layer change only flags the lists, it leaves them as they are
        if (_rayTargetsDirty)
            RefreshRayTargets();
    } else if (!direct && Transform::anyPoseVersion() != _collidersSeenAt) {
        SyncColliders();
    }
    if (direct) {
        // Layers in rising order, as a walk over all of them would take them.
        for (LayerBits m = layers; m; m &= m - 1) {
            for (ColliderRecord* c : _rayTargets[std::countr_zero(m)]) {
                const btBroadphaseProxy* proxy = c->object->getBroadphaseHandle();
                if (proxy && !RayHitsBox(from, to, proxy->m_aabbMin, proxy->m_aabbMax))
                    continue;
                RayAgainst(from, to, c->object.get(), c->shape.get(), c->object->getWorldTransform(), cb);
            }
        }
    } else {
        detail::BroadphaseRay ray(from, to, cb);
        _broadphase->rayTest(from, to, ray);
    }
    if (!cb.hasHit())
        return std::nullopt;
    return MakeHit(cb.m_collisionObject, cb.child, float(cb.m_closestHitFraction), maxDistance, origin, dir,
                   cb.m_hitNormalWorld);
}

void PhysicsWorld::RefreshRayTargets() {
    _rayTargetsDirty = false;
    for (auto& list : _rayTargets)
        list.clear();
    for (auto& c : _colliders)
        if (c->inWorld && !c->sensor && c->object && !c->dead)
            _rayTargets[c->info.layer].push_back(c.get());
}

std::optional<RayHit> PhysicsWorld::CastRayAt(const Collider& c, Vec3 origin, Vec3 dir, float maxDistance) {
    if (!PrepareRay(dir, maxDistance) || !_world)
        return std::nullopt;
    Sync(false);
    ColliderRecord* rec = Find(c);
    if (!rec || rec->sensor)
        return std::nullopt;
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * maxDistance);
    ClosestRay cb(from, to, Layers::kAll);
    const btTransform rf(btQuaternion::getIdentity(), from), rt(btQuaternion::getIdentity(), to);
    if (rec->object) {
        RayAgainst(from, to, rec->object.get(), rec->shape.get(), rec->object->getWorldTransform(), cb);
    } else if (rec->owner && rec->owner->rb && rec->owner->compound) {
        auto* compound = static_cast<btCompoundShape*>(rec->owner->compound.get());
        const btTransform world =
            rec->owner->rb->getWorldTransform() * compound->getChildTransform(rec->childIndex);
        btCollisionWorld::rayTestSingle(rf, rt, rec->owner->rb.get(), rec->shape.get(), world, cb);
        cb.child = rec->childIndex;
    }
    if (!cb.hasHit())
        return std::nullopt;
    return MakeHit(cb.m_collisionObject, cb.child, float(cb.m_closestHitFraction), maxDistance, origin, dir,
                   cb.m_hitNormalWorld);
}

} // namespace qv
