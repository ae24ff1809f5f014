// Ray casts: through the broadphase, or straight at the few colliders of the asked layers.
#include "engine/core/Check.h"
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
using detail::MeshGrid;
using detail::ObjectInfo;
using detail::RayAgainst;
using detail::ToBt;

namespace {
// The grid of a triangle mesh shape of ours (every one has one), nullptr for any other shape.
const MeshGrid* GridOf(const btCollisionShape* shape) {
    return shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE
               ? static_cast<const MeshGrid*>(shape->getUserPointer())
               : nullptr;
}
} // namespace

namespace detail {

void RayAgainst(const btVector3& from, const btVector3& to, const btCollisionObject* obj,
                const btCollisionShape* shape, const btTransform& pose,
                btCollisionWorld::RayResultCallback& result) {
    if (const MeshGrid* grid = GridOf(shape)) {
        const Vec3 a = FromBt(pose.invXform(from)), b = FromBt(pose.invXform(to));
        MeshGrid::Hit hit{float(result.m_closestHitFraction), -1};
        if (!grid->Raycast(a, b, hit) || hit.fraction >= result.m_closestHitFraction)
            return;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = 0;
        info.m_triangleIndex = hit.triangle;
        btCollisionWorld::LocalRayResult local(
            obj, &info, pose.getBasis() * ToBt(grid->NormalFacing(hit.triangle, b - a)), hit.fraction);
        result.addSingleResult(local, true);
        return;
    }
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to),
                                    const_cast<btCollisionObject*>(obj), shape, pose, result);
}

BroadphaseRay::BroadphaseRay(const btVector3& a, const btVector3& b, btCollisionWorld::RayResultCallback& r)
    : BroadphaseRay(a, b, a, r) {}

BroadphaseRay::BroadphaseRay(const btVector3& a, const btVector3& b, const btVector3& walkFrom,
                             btCollisionWorld::RayResultCallback& r)
    : from(a), to(b), result(r) {
    btVector3 dir = (b - walkFrom).normalized();
    for (int i = 0; i < 3; ++i) {
        m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
        m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(b - walkFrom);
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

static bool PrepareRay(Vec3 origin, Vec3& dir, float& maxDistance) {
    const float len = glm::length(dir);
    QV_CHECK_OR(len > 1e-8f && std::isfinite(len), false,
                "Physics::CastRay: the direction ({}, {}, {}) has no length; nothing is hit", dir.x, dir.y,
                dir.z);
    QV_CHECK_OR(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z), false,
                "Physics::CastRay: the origin ({}, {}, {}) is not a point; nothing is hit", origin.x,
                origin.y, origin.z);
    if (!(maxDistance > 0))
        return false;
    dir /= len;
    maxDistance = std::min(maxDistance, 1e6f);
    return true;
}

std::optional<RayHit> PhysicsWorld::CastRay(Vec3 origin, Vec3 dir, float maxDistance, LayerBits layers) {
    if (!PrepareRay(origin, dir, maxDistance) || !_world)
        return std::nullopt;
    // A ray needs where things are, not their mass or drag; and a ray cast straight at a few
    // colliders needs only those brought up to date.
    Sync(false, false);
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * maxDistance);

    bool direct = _tuning.directRays && (layers & _bodyLayers) == 0;
    if (direct) {
        if (_rayTargetsDirty)
            RefreshRayTargets();
        size_t count = 0;
        for (LayerBits m = layers; m; m &= m - 1)
            count += _rayTargets[std::countr_zero(m)].size();
        direct = count <= size_t(std::max(0, _tuning.directRayLimit));
    }
    if (direct) {
        // Only the asked layers' colliders need to be where their objects are, and only when
        // something moved since they were last brought up to date.
        const uint64_t now = Transform::anyPoseVersion();
        for (LayerBits m = layers; m; m &= m - 1) {
            const int layer = std::countr_zero(m);
            if (_rayTargetsSeenAt[layer] == now)
                continue;
            _rayTargetsSeenAt[layer] = now;
            for (RayTarget& t : _rayTargets[layer]) {
                const uint64_t seen = t.record->seenPose;
                SyncCollider(*t.record); // a layer change only flags the lists, it leaves them as they are
                if (t.record->seenPose != seen)
                    PlaceRayTarget(t);
            }
        }
        if (_rayTargetsDirty)
            RefreshRayTargets();
    } else if (Transform::anyPoseVersion() != _collidersSeenAt) {
        SyncColliders();
    }
    if (direct) {
        const auto nearest = CastAtTargets(from, to, layers);
        if (!nearest.object)
            return std::nullopt;
        return MakeHit(nearest.object, nearest.child, nearest.fraction, maxDistance, origin, dir,
                       nearest.normal);
    }
    // The broadphase skips bounds whose far face the ray starts on (a flat floor under a ray cast
    // from its surface): its walk starts a hair behind the origin, and whatever it finds is still
    // tested with the true segment.
    const float reach = std::max({std::fabs(origin.x), std::fabs(origin.y), std::fabs(origin.z)});
    const btVector3 behind = from - ToBt(dir * (1e-4f * (1 + reach)));
    ClosestRay cb(from, to, layers);
    detail::BroadphaseRay ray(from, to, behind, cb);
    FreshenBounds();
    _broadphase->rayTest(behind, to, ray);
    if (!cb.hasHit())
        return std::nullopt;
    return MakeHit(cb.m_collisionObject, cb.child, float(cb.m_closestHitFraction), maxDistance, origin, dir,
                   cb.m_hitNormalWorld);
}

// The asked layers' colliders one by one, in rising layer order and registration order within a
// layer, as a walk over all of them would take them; of equally near hits the first met wins. A
// mesh is asked through its grid alone (no bounds test first: the grid covers just the mesh), and
// nothing on that path builds a Bullet callback.
PhysicsWorld::NearestRayHit PhysicsWorld::CastAtTargets(const btVector3& from, const btVector3& to,
                                                        LayerBits layers) const {
    NearestRayHit best;
    const Vec3 worldFrom = FromBt(from), worldTo = FromBt(to);
    for (LayerBits m = layers; m; m &= m - 1) {
        for (const RayTarget& t : _rayTargets[std::countr_zero(m)]) {
            const btCollisionObject* obj = t.record->object.get();
            if (!t.grid) {
                CastAtShape(from, to, obj, t.record->shape.get(), best);
                continue;
            }
            MeshGrid::Hit hit{best.fraction, -1};
            if (t.atOrigin) {
                if (t.grid->Raycast(worldFrom, worldTo, hit) && hit.fraction < best.fraction)
                    best = {hit.fraction, obj, hit.triangle,
                            ToBt(t.grid->NormalFacing(hit.triangle, worldTo - worldFrom))};
                continue;
            }
            const btTransform& pose = obj->getWorldTransform();
            const Vec3 a = FromBt(pose.invXform(from)), b = FromBt(pose.invXform(to));
            if (t.grid->Raycast(a, b, hit) && hit.fraction < best.fraction)
                best = {hit.fraction, obj, hit.triangle,
                        pose.getBasis() * ToBt(t.grid->NormalFacing(hit.triangle, b - a))};
        }
    }
    return best;
}

// A target that is not a mesh, through Bullet's own shape test, if its bounds meet the segment.
void PhysicsWorld::CastAtShape(const btVector3& from, const btVector3& to, const btCollisionObject* obj,
                               const btCollisionShape* shape, NearestRayHit& best) {
    const btBroadphaseProxy* proxy = obj->getBroadphaseHandle();
    if (proxy && !RayHitsBox(from, to, proxy->m_aabbMin, proxy->m_aabbMax))
        return;
    ClosestRay cb(from, to, Layers::kAll);
    cb.m_closestHitFraction = best.fraction;
    detail::RayAgainst(from, to, obj, shape, obj->getWorldTransform(), cb);
    if (cb.m_collisionObject)
        best = {float(cb.m_closestHitFraction), obj, cb.child, cb.m_hitNormalWorld};
}

void PhysicsWorld::RefreshRayTargets() {
    _rayTargetsDirty = false;
    std::fill(std::begin(_rayTargetsSeenAt), std::end(_rayTargetsSeenAt), ~uint64_t(0));
    for (auto& list : _rayTargets)
        list.clear();
    for (auto& c : _colliders)
        if (c->inWorld && !c->sensor && c->object && !c->dead) {
            RayTarget t{c.get(), GridOf(c->shape.get()), false};
            PlaceRayTarget(t);
            _rayTargets[c->info.layer].push_back(t);
        }
}

// A mesh at the origin is asked in world space as it stands: moving the segment into mesh space
// would change nothing but the time taken.
void PhysicsWorld::PlaceRayTarget(RayTarget& t) {
    const btTransform& pose = t.record->object->getWorldTransform();
    const auto is = [](const btVector3& v, float x, float y, float z) {
        return v.x() == x && v.y() == y && v.z() == z;
    };
    const btMatrix3x3& basis = pose.getBasis();
    t.atOrigin = is(pose.getOrigin(), 0, 0, 0) && is(basis[0], 1, 0, 0) && is(basis[1], 0, 1, 0) &&
                 is(basis[2], 0, 0, 1);
}

std::optional<RayHit> PhysicsWorld::CastRayAt(const Collider& c, Vec3 origin, Vec3 dir, float maxDistance) {
    if (!PrepareRay(origin, dir, maxDistance) || !_world)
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
