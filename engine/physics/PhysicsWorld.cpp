#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxMeshCollision.h"
#include "engine/physics/Contact.h"

#include <algorithm>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <cmath>

namespace qv {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::ObjectInfo;
using detail::ToBt;

namespace {

// A pair counts as touching once its closest points are this near (metres): resting contacts sit
// a hair either side of zero, while the contacts Bullet keeps ahead of an approach are farther.
constexpr float kTouchDistance = 0.005f;

ObjectInfo* InfoOf(const btCollisionObject* o) {
    return o ? static_cast<ObjectInfo*>(o->getUserPointer()) : nullptr;
}

float MaxAbs(Vec3 v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

struct PairFilter : btOverlapFilterCallback {
    const PhysicsWorld* world;
    explicit PairFilter(const PhysicsWorld* w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const ObjectInfo* a = InfoOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        const ObjectInfo* b = InfoOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        return a && b && world->Allowed(*a, *b);
    }
};

// Friction along a directional collider's forward and right axes, set per contact point. The solver
// scales each friction row's limit by the length of its direction, so a short forward direction
// means little forward friction while the sideways one keeps its full grip.
void SetDirectionalFriction(btManifoldPoint& cp, const btCollisionObject* obj, const Collider& c) {
    const btMatrix3x3& basis = obj->getWorldTransform().getBasis();
    const btVector3 n = cp.m_normalWorldOnB;
    btVector3 fwd = basis.getColumn(2);
    fwd -= n * fwd.dot(n);
    if (fwd.length2() < 1e-6f) {
        fwd = basis.getColumn(0);
        fwd -= n * fwd.dot(n);
        if (fwd.length2() < 1e-6f)
            return;
    }
    fwd.normalize();
    btVector3 right = n.cross(fwd);
    right.normalize();
    const Vec3 scale = c.material.directionalFriction;
    cp.m_lateralFrictionDir1 = fwd * std::max(0.0f, scale.z);
    cp.m_lateralFrictionDir2 = right * std::max(0.0f, scale.x);
    cp.m_contactMotion1 = 0;
    cp.m_contactMotion2 = 0;
    cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
}

bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                    const btCollisionObjectWrapper* w1, int part1, int index1) {
    if (w1->getCollisionObject()->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    else if (w0->getCollisionObject()->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0);
    PhysicsWorld& world = PhysicsWorld::Get();
    const btCollisionObject* o0 = w0->getCollisionObject();
    const btCollisionObject* o1 = w1->getCollisionObject();
    ColliderRecord* c0 = world.Resolve(InfoOf(o0), index0);
    ColliderRecord* c1 = world.Resolve(InfoOf(o1), index1);
    if (!c0 || !c1)
        return false;
    const PhysicsMaterial& m0 = c0->collider->material;
    const PhysicsMaterial& m1 = c1->collider->material;
    cp.m_combinedFriction = std::max(0.0f, (m0.friction + m1.friction) * 0.5f);
    cp.m_combinedRestitution = std::clamp(std::max(m0.restitution, m1.restitution), 0.0f, 1.0f);
    if (m0.isDirectional() && c0->owner)
        SetDirectionalFriction(cp, o0, *c0->collider);
    else if (m1.isDirectional() && c1->owner)
        SetDirectionalFriction(cp, o1, *c1->collider);
    return false;
}

// Closest hit that remembers which child of a compound it struck and skips what the mask excludes.
struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    LayerBits layers;
    int child = -1;
    ClosestRay(const btVector3& from, const btVector3& to, LayerBits mask)
        : ClosestRayResultCallback(from, to), layers(mask) {}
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

// The segment from..to through the broadphase: every object whose bounds it crosses and that
// `result` wants is tested with RayAgainst.
struct BroadphaseRay : btBroadphaseRayCallback {
    btVector3 from, to;
    btCollisionWorld::RayResultCallback& result;
    BroadphaseRay(const btVector3& a, const btVector3& b, btCollisionWorld::RayResultCallback& r)
        : from(a), to(b), result(r) {
        btVector3 dir = (b - a).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(b - a);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        if (result.m_closestHitFraction == 0)
            return false;
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (result.needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
            RayAgainst(from, to, obj, obj->getCollisionShape(), obj->getWorldTransform(), result);
        return true;
    }
};

// Pose of a collider's shape in the world: the object's pose moved by the scaled centre offset.
btTransform StandaloneTransform(const Collider& c) {
    const Transform& t = c.transform();
    const Quat q = t.rotation();
    return ToBt(t.position() + q * (c.center * t.lossyScale()), q);
}

// The colliders of an object and its children collect into the nearest body above them.
PhysicsBody* NearestBody(const Collider& c, const PhysicsWorld& w) {
    for (Transform* t = &c.transform(); t; t = t->parent())
        for (auto& comp : t->object().components())
            if (auto* b = dynamic_cast<PhysicsBody*>(comp.get()); b && w.Find(*b))
                return b;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

PhysicsWorld& PhysicsWorld::Get() {
    static PhysicsWorld world;
    return world;
}

PhysicsWorld::PhysicsWorld() {
    std::fill(std::begin(_matrix), std::end(_matrix), ~uint32_t(0));
}

PhysicsWorld::~PhysicsWorld() {
    FrameLoop::RemoveSystem(this);
    _pairs.clear();
    if (_world) {
        for (auto& b : _bodies)
            RemoveFromWorld(*b);
        for (auto& c : _colliders)
            RemoveFromWorld(*c);
    }
    _bodies.clear();
    _colliders.clear();
    _world.reset();
    _filter.reset();
    _solver.reset();
    _broadphase.reset();
    _dispatcher.reset();
    _config.reset();
    if (gContactAddedCallback == &OnContactAdded)
        gContactAddedCallback = nullptr;
}

void PhysicsWorld::EnsureWorld() {
    if (!_registered) {
        FrameLoop::AddSystem(this);
        _registered = true;
    }
    if (_world)
        return;
    _config = std::make_unique<btDefaultCollisionConfiguration>();
    // A convex shape meeting a mesh triangle gets one new contact point per step; one sliding fast
    // loses its old points every step, rocks onto one edge and digs in. A few perturbed extra tests
    // each step give it a full set of points at once. Boxes (cars) have their own mesh contacts,
    // which build the whole patch directly.
    _config->setConvexConvexMultipointIterations(3, 3);
    _dispatcher = std::make_unique<btCollisionDispatcher>(_config.get());
    detail::UseMeshCollision(*_dispatcher, *_config);
    _broadphase = std::make_unique<btDbvtBroadphase>();
    _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    _world = std::make_unique<btDiscreteDynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(),
                                                       _config.get());
    _filter = std::make_unique<PairFilter>(this);
    _world->getPairCache()->setOverlapFilterCallback(_filter.get());
    _world->setGravity(ToBt(_gravity));
    _world->setForceUpdateAllAabbs(_tuning.updateStaticBounds);
    // Two friction rows per contact, and friction directions that a contact callback may set (the
    // directional friction of cars); other contacts still get fresh directions every step.
    _world->getSolverInfo().m_solverMode |=
        SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
    gContactAddedCallback = &OnContactAdded;
    // The solver stops early once a pass changes the velocities by next to nothing (the sum of their
    // squares under 0.001, about 0.03 units/s spread over the contacts): cars resting on the road
    // settle in a few passes, and stacks still get all ten.
    _world->getSolverInfo().m_leastSquaresResidualThreshold = 1e-3f;
}

bool PhysicsWorld::Allowed(const ObjectInfo& a, const ObjectInfo& b) const {
    if (!LayersCollide(a.layer, b.layer))
        return false;
    if ((a.body && a.body->children.empty()) || (b.body && b.body->children.empty()))
        return false;
    if ((a.rider && (a.rider == b.body || a.rider == b.rider)) || (b.rider && b.rider == a.body))
        return false;
    if (a.dynamic || b.dynamic)
        return true;
    // Sensors also notice kinematic bodies and sensors riding on bodies.
    return (a.sensor || b.sensor) && (a.moving || b.moving);
}

ColliderRecord* PhysicsWorld::Resolve(const ObjectInfo* info, int index) const {
    if (!info)
        return nullptr;
    if (info->collider)
        return info->collider;
    if (!info->body || info->body->children.empty())
        return nullptr;
    const auto& ch = info->body->children;
    return (index >= 0 && index < int(ch.size())) ? ch[size_t(index)] : ch.front();
}

ColliderRecord* PhysicsWorld::Find(const Collider& c) const {
    return c._handle.epoch == _epoch ? c._handle.record : nullptr;
}

BodyRecord* PhysicsWorld::Find(const PhysicsBody& b) const {
    return b._handle.epoch == _epoch ? b._handle.record : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Registration

void PhysicsWorld::AddCollider(Collider& c) {
    if (Find(c))
        return;
    EnsureWorld();
    auto rec = std::make_unique<ColliderRecord>();
    rec->collider = &c;
    rec->weak = &c;
    rec->order = _nextOrder++;
    rec->info.collider = rec.get();
    c._handle.record = rec.get();
    c._handle.epoch = _epoch;
    _colliders.push_back(std::move(rec));
    _structureDirty = true;
}

void PhysicsWorld::RemoveCollider(Collider& c) {
    ColliderRecord* rec = Find(c);
    if (!rec)
        return;
    c._handle.record = nullptr;
    c._handle.epoch = 0;
    rec->dead = true;
    RemoveFromWorld(*rec);
    if (rec->owner)
        rec->owner->shapeDirty = true;
    _structureDirty = true;
    ExitPairsOf(rec);
}

void PhysicsWorld::RefreshCollider(Collider& c) {
    ColliderRecord* rec = Find(c);
    if (!rec)
        return;
    if (rec->owner)
        rec->owner->shapeDirty = true;
    RemoveFromWorld(*rec);
    rec->object.reset();
    rec->shape.reset();
    rec->seenPose = ~uint64_t(0);
    rec->placed = false;
    _structureDirty = true;
}

void PhysicsWorld::AddBody(PhysicsBody& b) {
    if (Find(b))
        return;
    EnsureWorld();
    auto rec = std::make_unique<BodyRecord>();
    rec->body = &b;
    rec->weak = &b;
    rec->order = _nextOrder++;
    rec->info.body = rec.get();
    b._handle.record = rec.get();
    b._handle.epoch = _epoch;
    _bodies.push_back(std::move(rec));
    _structureDirty = true;
}

void PhysicsWorld::RemoveBody(PhysicsBody& b) {
    BodyRecord* rec = Find(b);
    if (!rec)
        return;
    if (rec->rb) {
        b._velocity = FromBt(rec->rb->getLinearVelocity());
        b._angularVelocity = FromBt(rec->rb->getAngularVelocity());
    }
    b._handle.record = nullptr;
    b._handle.epoch = 0;
    rec->dead = true;
    RemoveFromWorld(*rec);
    _structureDirty = true;
}

BodyRecord* PhysicsWorld::Ready(const PhysicsBody& b) {
    BodyRecord* rec = Find(b);
    if (rec && (!rec->rb || _structureDirty))
        Sync();
    return Find(b);
}

// Tells both sides of every sensor pair of a collider that is leaving (removed or deactivated)
// that it has gone, while it still exists.
void PhysicsWorld::ExitPairsOf(ColliderRecord* rec) {
    std::vector<Event> exits;
    for (auto it = _pairs.begin(); it != _pairs.end();) {
        if (it->second.a != rec && it->second.b != rec) {
            ++it;
            continue;
        }
        if (it->second.sensor)
            exits.push_back({EventKind::Exit, it->first, it->second.a, it->second.b, it->second.a->weak,
                             it->second.b->weak});
        it = _pairs.erase(it);
    }
    for (const Event& e : exits)
        Deliver(e);
}

// ---------------------------------------------------------------------------------------------------
// Building Bullet objects

void PhysicsWorld::RemoveFromWorld(ColliderRecord& c) {
    if (c.inWorld && c.object)
        _world->removeCollisionObject(c.object.get());
    if (c.inWorld)
        _rayTargetsDirty = true;
    c.inWorld = false;
}

void PhysicsWorld::RemoveFromWorld(BodyRecord& b) {
    if (b.inWorld && b.rb)
        _world->removeRigidBody(b.rb.get());
    b.inWorld = false;
}

void PhysicsWorld::AddToWorld(ColliderRecord& c) {
    if (c.inWorld || !c.object)
        return;
    _world->addCollisionObject(c.object.get());
    c.inWorld = true;
    _rayTargetsDirty = true;
    ApplyStaticActivation(c);
}

void PhysicsWorld::AddToWorld(BodyRecord& b) {
    if (b.inWorld || !b.rb)
        return;
    _world->addRigidBody(b.rb.get());
    b.inWorld = true;
    // Adding resets a body's gravity to the world's: a body without gravity keeps none.
    if (!b.gravity)
        b.rb->setGravity(btVector3(0, 0, 0));
}

void PhysicsWorld::ApplyStaticActivation(ColliderRecord& c) {
    if (!c.object || c.rider)
        return;
    // Resting scenery sleeps so its bounds are not recomputed every step; it is refreshed by hand
    // when its transform moves.
    c.object->forceActivationState(_tuning.updateStaticBounds ? ACTIVE_TAG : ISLAND_SLEEPING);
}

static std::unique_ptr<btCollisionShape> MakeShape(ColliderRecord& rec, Vec3 scale) {
    const Collider& c = *rec.collider;
    const Collider::Shape s = c.shape();
    const Vec3 as = glm::abs(scale);
    switch (s.kind) {
        case Collider::Shape::Kind::Box: {
            const Vec3 h = glm::max(glm::abs(s.halfExtents) * as, Vec3(1e-4f));
            auto box = std::make_unique<btBoxShape>(ToBt(h));
            // The margin sits inside the box; keep it small against thin boxes.
            box->setMargin(std::min(0.04f, 0.2f * std::min({h.x, h.y, h.z})));
            return box;
        }
        case Collider::Shape::Kind::Sphere:
            return std::make_unique<btSphereShape>(std::max(1e-4f, std::fabs(s.radius) * MaxAbs(as)));
        case Collider::Shape::Kind::Capsule: {
            const int axis = std::clamp(s.axis, 0, 2);
            const float along = as[axis];
            const float across = std::max(as[(axis + 1) % 3], as[(axis + 2) % 3]);
            const float r = std::max(1e-4f, std::fabs(s.radius) * across);
            const float mid = std::max(0.0f, std::fabs(s.height) * along - 2 * r);
            if (axis == 0)
                return std::make_unique<btCapsuleShapeX>(r, mid);
            if (axis == 2)
                return std::make_unique<btCapsuleShapeZ>(r, mid);
            return std::make_unique<btCapsuleShape>(r, mid);
        }
        case Collider::Shape::Kind::Mesh: {
            const auto& v = *s.vertices;
            const auto& idx = *s.indices;
            if (v.empty() || idx.empty()) {
                Log::Warning("MeshCollider on \"{}\" has no triangles; it collides with nothing", c.name());
                return nullptr;
            }
            if (idx.size() % 3 != 0) {
                Log::Error("MeshCollider on \"{}\": {} indices is not a whole number of triangles; it "
                           "collides with nothing",
                           c.name(), idx.size());
                return nullptr;
            }
            for (uint32_t i : idx)
                if (i >= v.size()) {
                    Log::Error("MeshCollider on \"{}\": index {} is past the last of {} vertices; it "
                               "collides with nothing",
                               c.name(), i, v.size());
                    return nullptr;
                }
            rec.meshVertices.resize(v.size() * 3);
            for (size_t i = 0; i < v.size(); ++i) {
                const Vec3 p = (v[i] + c.center) * scale;
                rec.meshVertices[i * 3 + 0] = p.x;
                rec.meshVertices[i * 3 + 1] = p.y;
                rec.meshVertices[i * 3 + 2] = p.z;
            }
            rec.meshIndices.assign(idx.begin(), idx.end());
            rec.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                int(idx.size() / 3), rec.meshIndices.data(), int(3 * sizeof(int)), int(v.size()),
                rec.meshVertices.data(), int(3 * sizeof(float)));
            // Edge information comes later, and only once a rounded body needs it (EnsureMeshEdges).
            rec.meshEdges.reset();
            // Bullet's own tree over the mesh is built only if a sphere or capsule ever meets it (see
            // UseMeshCollision): boxes and rays go through the grid.
            auto mesh = std::make_unique<btBvhTriangleMeshShape>(rec.meshArray.get(), true, false);
            rec.meshGrid = std::make_unique<detail::MeshGrid>();
            rec.meshGrid->Build(rec.meshVertices.data(), v.size(), rec.meshIndices.data(), idx.size() / 3);
            mesh->setUserPointer(rec.meshGrid.get()); // what the box contacts look for
            return mesh;
        }
    }
    return nullptr;
}

void PhysicsWorld::BuildStandalone(ColliderRecord& c) {
    RemoveFromWorld(c);
    const Collider& col = *c.collider;
    if (!c.shape)
        c.shape = MakeShape(c, col.transform().lossyScale());
    c.object.reset();
    if (!c.shape)
        return;
    c.object = std::make_unique<btCollisionObject>();
    c.object->setCollisionShape(c.shape.get());
    c.object->setUserPointer(&c.info);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (c.sensor)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A sensor riding on a body moves every step: kinematic, awake. Everything else is scenery.
    flags |= c.rider ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    c.object->setCollisionFlags(flags);
    if (c.rider)
        c.object->forceActivationState(DISABLE_DEACTIVATION);
    const bool mesh = col.shape().kind == Collider::Shape::Kind::Mesh;
    const Transform& t = col.transform();
    c.object->setWorldTransform(mesh ? ToBt(t.position(), t.rotation()) : StandaloneTransform(col));
    c.object->setFriction(col.material.friction);
    c.object->setRestitution(col.material.restitution);
    c.seenPose = t.poseVersion();
    c.info.layer = std::clamp(col.object().layer, 0, kLayerCount - 1);
    c.info.sensor = c.sensor;
    c.info.rider = c.rider;
    c.info.moving = c.rider != nullptr;
    c.info.dynamic = false;
    AddToWorld(c);
}

void PhysicsWorld::RebuildBody(BodyRecord& b) {
    PhysicsBody& body = *b.body;
    RemoveFromWorld(b);
    const Transform& t = body.transform();
    const Vec3 pos = t.position();
    const Quat rot = t.rotation();
    const Quat invRot = glm::inverse(rot);
    b.com = body.centerOfMass;

    b.children.clear();
    for (auto& c : _colliders)
        if (!c->dead && c->owner == &b)
            b.children.push_back(c.get());
    b.directional = false;

    std::unique_ptr<btCollisionShape> shape;
    if (!b.children.empty()) {
        auto compound = std::make_unique<btCompoundShape>(b.children.size() > 8);
        int index = 0;
        for (ColliderRecord* c : b.children) {
            const Collider& col = *c->collider;
            const Transform& ct = col.transform();
            c->shape.reset();
            c->shape = MakeShape(*c, ct.lossyScale());
            if (!c->shape)
                c->shape = std::make_unique<btSphereShape>(1e-4f); // keeps child indices aligned
            const Quat cq = ct.rotation();
            const Vec3 cp = ct.position() + cq * (col.center * ct.lossyScale());
            const Vec3 localPos = invRot * (cp - pos) - b.com;
            compound->addChildShape(ToBt(localPos, invRot * cq), c->shape.get());
            c->childIndex = index++;
            b.directional = b.directional || col.material.isDirectional();
            _roundBodies = _roundBodies || col.shape().kind != Collider::Shape::Kind::Box;
        }
        shape = std::move(compound);
    }
    btCollisionShape* use = shape ? shape.get() : static_cast<btCollisionShape*>(&_emptyShape);

    const btTransform pose = ToBt(pos + rot * b.com, rot);
    if (!b.rb) {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, use, btVector3(1, 1, 1));
        info.m_linearDamping = 0; // drag is applied by us: Bullet's damping clamps at 1 per second
        info.m_angularDamping = 0;
        b.rb = std::make_unique<btRigidBody>(info);
        b.rb->setUserPointer(&b.info);
        // Bullet's default sleep speeds (0.8 units/s, 1 rad/s) would stop a slow roll; sleep only when
        // nearly still.
        b.rb->setSleepingThresholds(0.1f, 0.25f);
        b.rb->setWorldTransform(pose);
        b.rb->setInterpolationWorldTransform(pose);
        b.rb->setLinearVelocity(ToBt(body._velocity));
        b.rb->setAngularVelocity(ToBt(body._angularVelocity));
        b.mass = -1; // forces the settings below
    } else {
        b.rb->setCollisionShape(use);
        b.rb->setWorldTransform(pose);
        b.rb->setInterpolationWorldTransform(pose);
        b.mass = -1;
    }
    b.compound = std::move(shape);     // the old compound goes only once the body no longer uses it
    b.ccd = !body.continuousCollision; // sweep sizes follow the new shape (ApplySettings below)
    b.seenPose = t.poseVersion();
    b.shapeDirty = false;
    ApplySettings(b);
    b.info.layer = std::clamp(body.object().layer, 0, kLayerCount - 1);
    AddToWorld(b);
    b.rb->activate(true);
}

// Hands changed public fields of a body to Bullet.
void PhysicsWorld::ApplySettings(BodyRecord& b) {
    PhysicsBody& body = *b.body;
    btRigidBody& rb = *b.rb;
    float mass = body.mass;
    if (!(mass > 0) || !std::isfinite(mass)) {
        if (!b.warnedMass)
            Log::Warning("PhysicsBody on \"{}\": mass {} must be above 0; using 1", body.name(), mass);
        b.warnedMass = true;
        mass = 1;
    }
    const bool kinematic = body.isKinematic;
    if (mass != b.mass || kinematic != b.kinematic) {
        const bool readd = b.inWorld && kinematic != b.kinematic;
        if (readd)
            RemoveFromWorld(b);
        int flags = rb.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        if (kinematic) {
            rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            rb.setMassProps(0, btVector3(0, 0, 0));
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            rb.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            btVector3 inertia(mass * 0.4f, mass * 0.4f, mass * 0.4f);
            if (b.compound)
                b.compound->calculateLocalInertia(mass, inertia);
            rb.setMassProps(mass, inertia);
        }
        rb.updateInertiaTensor();
        b.mass = mass;
        b.kinematic = kinematic;
        b.info.dynamic = !kinematic;
        b.info.moving = true;
        b.activation = -1; // re-apply below
        if (readd)
            AddToWorld(b);
    }
    if (body.useGravity != b.gravity) {
        b.gravity = body.useGravity;
        if (b.gravity) {
            rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(ToBt(_gravity));
        } else {
            rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(btVector3(0, 0, 0));
        }
        rb.activate(true);
    }
    const int activation = (body.neverSleep || kinematic) ? DISABLE_DEACTIVATION : ACTIVE_TAG;
    if (activation != b.activation) {
        b.activation = activation;
        rb.forceActivationState(activation);
        rb.activate(true);
    }
    const Vec3 factor{body.freezeRotationX ? 0.0f : 1.0f, body.freezeRotationY ? 0.0f : 1.0f,
                      body.freezeRotationZ ? 0.0f : 1.0f};
    if (factor != b.angularFactor) {
        b.angularFactor = factor;
        rb.setAngularFactor(ToBt(factor));
        rb.setAngularVelocity(rb.getAngularVelocity() * ToBt(factor));
    }
    if (body.continuousCollision != b.ccd) {
        b.ccd = body.continuousCollision;
        float r = 0;
        if (b.ccd && b.compound) {
            btVector3 lo, hi;
            b.compound->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 h = (hi - lo) * 0.5f;
            r = std::max(0.01f, float(std::min({h.x(), h.y(), h.z()})));
            b.sweepCenter = FromBt((lo + hi) * 0.5f);
            b.sweepHalf = glm::max(FromBt(h), Vec3(0.01f));
        }
        rb.setCcdMotionThreshold(b.ccd ? r * 0.5f : 0.0f);
        rb.setCcdSweptSphereRadius(b.ccd ? r * 0.8f : 0.0f);
    }
}

void PhysicsWorld::Restructure() {
    _structureDirty = false;
    // Who owns what, now.
    for (auto& cp : _colliders) {
        ColliderRecord& c = *cp;
        if (c.dead)
            continue;
        PhysicsBody* nb = NearestBody(*c.collider, *this);
        BodyRecord* body = nb ? Find(*nb) : nullptr;
        const bool sensor = c.collider->isSensor;
        const bool mesh = c.collider->shape().kind == Collider::Shape::Kind::Mesh;
        if (body && mesh && !sensor) {
            Log::Warning("MeshCollider on \"{}\" sits under the PhysicsBody of \"{}\": triangle meshes are "
                         "static only, so it stays in place",
                         c.collider->name(), body->body->name());
            body = nullptr;
        }
        BodyRecord* owner = sensor ? nullptr : body;
        BodyRecord* rider = sensor ? body : nullptr;
        if (c.placed && owner == c.owner && rider == c.rider && sensor == c.sensor)
            continue;
        c.placed = true;
        if (c.owner)
            c.owner->shapeDirty = true;
        RemoveFromWorld(c);
        c.object.reset();
        c.shape.reset();
        c.owner = owner;
        c.rider = rider;
        c.sensor = sensor;
        c.childIndex = -1;
        if (owner)
            owner->shapeDirty = true;
        else
            BuildStandalone(c);
    }
    for (auto& b : _bodies)
        if (!b->dead && (b->shapeDirty || !b->rb))
            RebuildBody(*b);
    // Records of components that left go last, once nothing refers to their shapes.
    for (auto& b : _bodies)
        if (b->dead)
            for (auto& c : _colliders)
                if (c->rider == b.get() || c->owner == b.get()) {
                    c->rider = c->owner = nullptr;
                    c->info.rider = nullptr;
                }
    std::erase_if(_colliders, [](auto& c) { return c->dead; });
    std::erase_if(_bodies, [](auto& b) { return b->dead; });
    if (_roundBodies)
        EnsureMeshEdges();
}

// Spheres and capsules meet a mesh through Bullet's own tests, which without edge information catch
// on the inner edges between triangles, as if the road had seams. Boxes have their own mesh
// contacts and need none, so a world of box cars never pays for it.
void PhysicsWorld::EnsureMeshEdges() {
    for (auto& c : _colliders) {
        if (c->dead || c->meshEdges || !c->shape || c->shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE)
            continue;
        auto* mesh = static_cast<btBvhTriangleMeshShape*>(c->shape.get());
        if (!mesh->getOptimizedBvh())
            mesh->buildOptimizedBvh(); // the edges are found through the mesh's own tree
        c->meshEdges = std::make_unique<btTriangleInfoMap>();
        btGenerateInternalEdgeInfo(mesh, c->meshEdges.get());
    }
}

void PhysicsWorld::ReaddAll() {
    _filterDirty = false;
    for (auto& b : _bodies)
        if (b->inWorld) {
            RemoveFromWorld(*b);
            AddToWorld(*b);
        }
    for (auto& c : _colliders)
        if (c->inWorld) {
            RemoveFromWorld(*c);
            AddToWorld(*c);
        }
}

void PhysicsWorld::Sync() {
    Sync(true);
}

void PhysicsWorld::Sync(bool settings) {
    Sync(settings, true);
}

void PhysicsWorld::Sync(bool settings, bool colliders) {
    if (!_world)
        return;
    // Owners may change when a body left: run twice so that colliders freed by a dead body find
    // their new place in the same call.
    for (int pass = 0; pass < 2 && _structureDirty; ++pass)
        Restructure();
    LayerBits bodyLayers = 0;
    for (auto& bp : _bodies) {
        BodyRecord& b = *bp;
        if (settings) {
            if (b.body->centerOfMass != b.com)
                RebuildBody(b);
            ApplySettings(b);
        }
        const Transform& t = b.body->transform();
        const int layer = std::clamp(b.body->object().layer, 0, kLayerCount - 1);
        if (layer != b.info.layer) {
            b.info.layer = layer;
            RemoveFromWorld(b);
            AddToWorld(b);
        }
        if (!b.children.empty())
            bodyLayers |= Layers::Bit(layer);
        if (t.poseVersion() != b.seenPose) {
            // Moved from code: a teleport that keeps the velocity.
            const Quat q = t.rotation();
            const btTransform pose = ToBt(t.position() + q * b.com, q);
            b.rb->setWorldTransform(pose);
            b.rb->setInterpolationWorldTransform(pose);
            b.rb->activate(true);
            if (b.inWorld)
                _world->updateSingleAabb(b.rb.get());
            b.seenPose = t.poseVersion();
        }
    }
    _bodyLayers = bodyLayers;
    if (colliders && (settings || Transform::anyPoseVersion() != _collidersSeenAt))
        SyncColliders();
    if (_filterDirty)
        ReaddAll();
}

// Standalone colliders only change when something moved (or, for a changed layer, at the next step,
// which always looks): a ray cast while nothing has moved since the last look skips them.
void PhysicsWorld::SyncColliders() {
    for (auto& cp : _colliders)
        SyncCollider(*cp);
    _collidersSeenAt = Transform::anyPoseVersion();
}

void PhysicsWorld::SyncCollider(ColliderRecord& c) {
    if (!c.object)
        return;
    const Collider& col = *c.collider;
    const Transform& t = col.transform();
    const int layer = std::clamp(col.object().layer, 0, kLayerCount - 1);
    if (layer != c.info.layer) {
        c.info.layer = layer;
        RemoveFromWorld(c);
        AddToWorld(c);
    }
    if (t.poseVersion() != c.seenPose) {
        const bool mesh = col.shape().kind == Collider::Shape::Kind::Mesh;
        c.object->setWorldTransform(mesh ? ToBt(t.position(), t.rotation()) : StandaloneTransform(col));
        if (c.inWorld)
            _world->updateSingleAabb(c.object.get());
        c.seenPose = t.poseVersion();
    }
}

// ---------------------------------------------------------------------------------------------------
// Stepping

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
    SweepFastBodies();
    WriteBack();
    GatherEvents();
    // Deliver from a copy: callbacks may start another step's bookkeeping (removals, ray casts).
    const std::vector<Event> events = std::move(_events);
    _events.clear();
    for (const Event& e : events)
        Deliver(e);
}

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
        BroadphaseRay ray(from, to, hit);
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

// Friction directions follow the car as it turns: existing contact points get this step's axes
// (new ones get them as they are made).
void PhysicsWorld::UpdateDirectionalFriction() {
    bool any = false;
    for (auto& b : _bodies)
        any = any || b->directional;
    if (!any)
        return;
    const int n = _dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = _dispatcher->getManifoldByIndexInternal(i);
        const ObjectInfo* i0 = InfoOf(m->getBody0());
        const ObjectInfo* i1 = InfoOf(m->getBody1());
        const bool d0 = i0 && i0->body && i0->body->directional;
        const bool d1 = i1 && i1->body && i1->body->directional;
        if (!d0 && !d1)
            continue;
        for (int p = 0; p < m->getNumContacts(); ++p) {
            btManifoldPoint& cp = m->getContactPoint(p);
            ColliderRecord* c0 = d0 ? Resolve(i0, cp.m_index0) : nullptr;
            ColliderRecord* c1 = d1 ? Resolve(i1, cp.m_index1) : nullptr;
            if (c0 && c0->collider->material.isDirectional())
                SetDirectionalFriction(cp, m->getBody0(), *c0->collider);
            else if (c1 && c1->collider->material.isDirectional())
                SetDirectionalFriction(cp, m->getBody1(), *c1->collider);
        }
    }
}

Vec3 PhysicsWorld::PointVelocity(const ColliderRecord* c, Vec3 point) const {
    const BodyRecord* b = BodyOf(c);
    if (!b || b->kinematic)
        return Vec3(0);
    return b->preVelocity + glm::cross(b->preAngular, point - b->preCenter);
}

void PhysicsWorld::GatherEvents() {
    _samples.clear();
    const int n = _dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = _dispatcher->getManifoldByIndexInternal(i);
        const ObjectInfo* i0 = InfoOf(m->getBody0());
        const ObjectInfo* i1 = InfoOf(m->getBody1());
        const int count = m->getNumContacts();
        if (count == 0)
            continue;
        // With one collider on each side every point names the same pair: its closest point will do.
        const bool single = (!i0 || i0->collider || (i0->body && i0->body->children.size() == 1)) &&
                            (!i1 || i1->collider || (i1->body && i1->body->children.size() == 1));
        int first = 0, last = count;
        if (single) {
            for (int p = 1; p < count; ++p)
                if (m->getContactPoint(p).getDistance() < m->getContactPoint(first).getDistance())
                    first = p;
            last = first + 1;
        }
        for (int p = first; p < last; ++p) {
            const btManifoldPoint& cp = m->getContactPoint(p);
            ColliderRecord* a = Resolve(i0, cp.m_index0);
            ColliderRecord* b = Resolve(i1, cp.m_index1);
            if (!a || !b || a == b || a->dead || b->dead)
                continue;
            Vec3 normal = FromBt(cp.m_normalWorldOnB); // from b towards a
            if (a->order > b->order) {
                std::swap(a, b);
                normal = -normal;
            }
            const Vec3 point = (FromBt(cp.getPositionWorldOnA()) + FromBt(cp.getPositionWorldOnB())) * 0.5f;
            _samples.push_back({{a->order, b->order}, a, b, float(cp.getDistance()), point, normal});
        }
    }
    std::sort(_samples.begin(), _samples.end(), [](const PointSample& x, const PointSample& y) {
        return x.key != y.key ? x.key < y.key : x.distance < y.distance;
    });
    // The closest point of each pair stands for the pair.
    _samples.erase(std::unique(_samples.begin(), _samples.end(),
                               [](const PointSample& x, const PointSample& y) { return x.key == y.key; }),
                   _samples.end());

    auto push = [&](EventKind kind, const PointSample& s, Vec3 rel) {
        _events.push_back({kind, s.key, s.a, s.b, s.a->weak, s.b->weak, rel, s.point, s.normal});
    };
    auto it = _pairs.begin();
    size_t si = 0;
    while (it != _pairs.end() || si < _samples.size()) {
        if (si < _samples.size() && (it == _pairs.end() || _samples[si].key < it->first)) {
            const PointSample& s = _samples[si++];
            const bool sensor = s.a->sensor || s.b->sensor;
            if (sensor) {
                if (s.distance <= 0) {
                    _pairs.emplace_hint(it, s.key, PairState{s.a, s.b, true, false, Vec3(0)});
                    push(EventKind::Enter, s, Vec3(0));
                }
                continue;
            }
            const Vec3 rel = PointVelocity(s.a, s.point) - PointVelocity(s.b, s.point);
            const bool touching = s.distance <= kTouchDistance;
            _pairs.emplace_hint(it, s.key, PairState{s.a, s.b, false, touching, rel});
            if (touching)
                push(EventKind::Touch, s, rel);
            continue;
        }
        if (it != _pairs.end() && (si >= _samples.size() || it->first < _samples[si].key)) {
            // No points left between the two: the pair has parted.
            if (it->second.sensor) {
                PointSample s{it->first, it->second.a, it->second.b, 0, Vec3(0), Vec3(0)};
                push(EventKind::Exit, s, Vec3(0));
            }
            it = _pairs.erase(it);
            continue;
        }
        const PointSample& s = _samples[si++];
        PairState& st = it->second;
        if (st.sensor) {
            if (s.distance <= 0) {
                push(EventKind::Stay, s, Vec3(0));
                ++it;
            } else {
                push(EventKind::Exit, s, Vec3(0));
                it = _pairs.erase(it);
            }
            continue;
        }
        if (!st.touching) {
            if (s.distance <= kTouchDistance) {
                // The approach speed from before Bullet's look-ahead contact started slowing them.
                st.touching = true;
                push(EventKind::Touch, s, st.approach);
            } else {
                st.approach = PointVelocity(s.a, s.point) - PointVelocity(s.b, s.point);
            }
        }
        ++it;
    }
}

namespace {
// Handles to the components told of an event: the collider's object and, when the collider sits
// below its body, the body's object. Kept off the heap for the usual handful of components.
struct Targets {
    Weak<Component> fixed[24];
    int count = 0;
    std::vector<Weak<Component>> more;
    void Add(Component* c) {
        if (count < 24)
            fixed[count++] = c;
        else
            more.push_back(c);
    }
    void Collect(const Collider& c, const PhysicsBody* body) {
        SceneObject& own = c.object();
        for (auto& comp : own.components())
            Add(comp.get());
        if (body && &body->object() != &own)
            for (auto& comp : body->object().components())
                Add(comp.get());
    }
    Component* Get(int i) const { return i < count ? fixed[i].get() : more[size_t(i - count)].get(); }
    int size() const { return count + int(more.size()); }
};
} // namespace

void PhysicsWorld::Deliver(const Event& e) {
    Collider* ca = e.wa.get();
    Collider* cb = e.wb.get();
    if (!ca || !cb)
        return;
    if (e.kind == EventKind::Enter || e.kind == EventKind::Stay) {
        // A callback before this one may have ended the pair (and told both sides so).
        if (!_pairs.contains(e.key) || !Find(*ca) || !Find(*cb))
            return;
    }
    const BodyRecord* ba = BodyOf(e.a);
    const BodyRecord* bb = BodyOf(e.b);
    PhysicsBody* pa = (ba && !ba->dead) ? ba->body : ca->attachedBody();
    PhysicsBody* pb = (bb && !bb->dead) ? bb->body : cb->attachedBody();
    for (int side = 0; side < 2; ++side) {
        Collider& self = side == 0 ? *ca : *cb;
        Collider& other = side == 0 ? *cb : *ca;
        PhysicsBody* selfBody = side == 0 ? pa : pb;
        PhysicsBody* otherBody = side == 0 ? pb : pa;
        Targets targets;
        targets.Collect(self, selfBody);
        Contact contact;
        if (e.kind == EventKind::Touch) {
            contact.collider = &other;
            contact.object = &other.object();
            contact.body = otherBody;
            contact.layer = other.object().layer;
            contact.relativeVelocity = side == 0 ? e.relative : -e.relative;
            contact.relativeSpeed = glm::length(contact.relativeVelocity);
            contact.point = e.point;
            contact.normal = side == 0 ? e.normal : -e.normal;
        }
        for (int i = 0; i < targets.size(); ++i) {
            Component* c = targets.Get(i);
            if (!c || !c->isLive())
                continue;
            switch (e.kind) {
                case EventKind::Enter:
                    c->OnSensorEnter(other);
                    break;
                case EventKind::Stay:
                    c->OnSensorStay(other);
                    break;
                case EventKind::Exit:
                    c->OnSensorExit(other);
                    break;
                case EventKind::Touch:
                    c->OnContact(contact);
                    break;
            }
            if (!e.wa.get() || !e.wb.get())
                return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Queries and settings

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
        for (int l = 0; l < kLayerCount; ++l)
            if ((layers >> l) & 1u)
                count += _rayTargets[l].size();
        direct = count <= size_t(std::max(0, _tuning.directRayLimit));
    }
    if (direct && Transform::anyPoseVersion() != _collidersSeenAt) {
        for (int l = 0; l < kLayerCount; ++l)
            if ((layers >> l) & 1u)
                for (ColliderRecord* c : _rayTargets[l])
                    SyncCollider(*c); // a layer change only flags the lists, it leaves them as they are
        if (_rayTargetsDirty)
            RefreshRayTargets();
    } else if (!direct && Transform::anyPoseVersion() != _collidersSeenAt) {
        SyncColliders();
    }
    if (direct) {
        for (int l = 0; l < kLayerCount; ++l) {
            if (!((layers >> l) & 1u))
                continue;
            for (ColliderRecord* c : _rayTargets[l]) {
                const btBroadphaseProxy* proxy = c->object->getBroadphaseHandle();
                if (proxy && !RayHitsBox(from, to, proxy->m_aabbMin, proxy->m_aabbMax))
                    continue;
                RayAgainst(from, to, c->object.get(), c->shape.get(), c->object->getWorldTransform(), cb);
            }
        }
    } else {
        BroadphaseRay ray(from, to, cb);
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

void PhysicsWorld::SetGravity(Vec3 g) {
    _gravity = g;
    if (!_world)
        return;
    _world->setGravity(ToBt(g));
    for (auto& b : _bodies)
        if (b->rb) {
            if (!b->gravity)
                b->rb->setGravity(btVector3(0, 0, 0));
            b->rb->activate(true);
        }
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Log::Error("Physics::SetLayersCollide: layers {} and {} must both be 0 to {}", a, b, kLayerCount - 1);
        return;
    }
    const uint32_t before = _matrix[a];
    if (collide) {
        _matrix[a] |= 1u << b;
        _matrix[b] |= 1u << a;
    } else {
        _matrix[a] &= ~(1u << b);
        _matrix[b] &= ~(1u << a);
    }
    if (_matrix[a] != before)
        _filterDirty = true;
}

void PhysicsWorld::SetTuning(const PhysicsTuning& t) {
    _tuning = t;
    if (!_world)
        return;
    _world->setForceUpdateAllAabbs(t.updateStaticBounds);
    for (auto& c : _colliders)
        ApplyStaticActivation(*c);
}

int PhysicsWorld::bodyCount() const {
    return int(std::count_if(_bodies.begin(), _bodies.end(), [](auto& b) { return !b->dead; }));
}

int PhysicsWorld::colliderCount() const {
    return int(std::count_if(_colliders.begin(), _colliders.end(), [](auto& c) { return !c->dead; }));
}

void PhysicsWorld::Reset() {
    _pairs.clear();
    _events.clear();
    _samples.clear();
    if (_world) {
        for (auto& b : _bodies)
            RemoveFromWorld(*b);
        for (auto& c : _colliders)
            RemoveFromWorld(*c);
    }
    _bodies.clear();
    _colliders.clear();
    _world.reset();
    _filter.reset();
    _solver.reset();
    _broadphase.reset();
    _dispatcher.reset();
    _config.reset();
    ++_epoch;
    _structureDirty = _filterDirty = false;
    _roundBodies = false;
    _bodyLayers = 0;
    _rayTargetsDirty = true;
    for (auto& list : _rayTargets)
        list.clear();
    _collidersSeenAt = ~uint64_t(0);
    _gravity = Vec3(0, -9.81f, 0);
    std::fill(std::begin(_matrix), std::end(_matrix), ~uint32_t(0));
    _tuning = PhysicsTuning{};
    FrameLoop::RemoveSystem(this);
    _registered = false;
}

} // namespace qv
