// The world's lifetime and set-up, the layer filter of pairs, registration of bodies and
// colliders, and the world-wide settings (gravity, layer matrix, tuning).
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/physics/BodyBoxCollision.h"
#include "engine/physics/BoxMeshCollision.h"
#include "engine/physics/BulletWorld.h"

#include <algorithm>

namespace qv {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::InfoOf;
using detail::ObjectInfo;
using detail::ToBt;

namespace {

struct PairFilter : btOverlapFilterCallback {
    const PhysicsWorld* world;
    explicit PairFilter(const PhysicsWorld* w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const ObjectInfo* a = InfoOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        const ObjectInfo* b = InfoOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        return a && b && world->Allowed(*a, *b);
    }
};

} // namespace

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
    if (gContactAddedCallback == &detail::OnContactAdded)
        gContactAddedCallback = nullptr;
}

void PhysicsWorld::EnsureWorld() {
    if (!_registered) {
        FrameLoop::AddSystem(this);
        _registered = true;
    }
    if (_world)
        return;
    // Bullet's defaults reserve 4096 contact manifolds and 4096 pair algorithms up front, every page
    // written (4.4 MB); a race keeps a few dozen. Past the pools Bullet allocates as it goes.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 512;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    _config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    // A convex shape meeting a mesh triangle gets one new contact point per step; one sliding fast
    // loses its old points every step, rocks onto one edge and digs in. A few perturbed extra tests
    // each step give it a full set of points at once. Boxes (cars) have their own mesh contacts,
    // which build the whole patch directly.
    _config->setConvexConvexMultipointIterations(3, 3);
    _dispatcher = std::make_unique<btCollisionDispatcher>(_config.get());
    detail::UseMeshCollision(*_dispatcher, *_config);
    detail::UseBodyBoxCollision(*_dispatcher, *_config);
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    // A moving object's bounds in the broadphase tree reach ahead along its motion (twice its half
    // size): a car at speed then crosses them in several steps instead of leaving them every step,
    // and each leaving costs a walk of the tree of statics for new pairs.
    broadphase->setVelocityPrediction(2.0f);
    _broadphase = std::move(broadphase);
    _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    _world = std::make_unique<detail::BulletWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(),
                                                   _config.get());
    _filter = std::make_unique<PairFilter>(this);
    _world->getPairCache()->setOverlapFilterCallback(_filter.get());
    _world->setGravity(ToBt(_gravity));
    _world->setForceUpdateAllAabbs(_tuning.updateStaticBounds);
    // Two friction rows per contact, and friction directions that a contact callback may set (the
    // directional friction of cars); other contacts still get fresh directions every step.
    _world->getSolverInfo().m_solverMode |=
        SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
    gContactAddedCallback = &detail::OnContactAdded;
    // The solver stops early once a pass changes no contact's velocity by more than 0.1 units/s (the
    // threshold is on the square of the largest change): four cars racing settle in about four passes
    // a step instead of six at 0.03 units/s, with lap times the same to a twentieth of a second, and
    // a stack that is still settling gets all ten.
    _world->getSolverInfo().m_leastSquaresResidualThreshold = 1e-2f;
    // Pairs and contact manifolds in a fixed order (by the objects' broadphase ids), not in the order
    // the broadphase happened to find them: the solver then meets contacts in the same order however
    // the broadphase's bounds are kept, so a run repeats exactly while those bounds may be coarse.
    _world->getDispatchInfo().m_deterministicOverlappingPairs = true;
}

bool PhysicsWorld::Allowed(const ObjectInfo& a, const ObjectInfo& b) const {
    if (!LayersCollide(a.layer, b.layer))
        return false;
    if ((!b.sensor && (a.passes >> b.layer & 1u)) || (!a.sensor && (b.passes >> a.layer & 1u)))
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

// ---------------------------------------------------------------------------------------------------
// Registration

template <class Record, class Part>
Record& PhysicsWorld::Enroll(Part& part, std::vector<std::unique_ptr<Record>>& list) {
    EnsureWorld();
    auto rec = std::make_unique<Record>();
    rec->weak = &part;
    rec->order = _nextOrder++;
    part._handle.record = rec.get();
    part._handle.epoch = _epoch;
    Record& r = *rec;
    list.push_back(std::move(rec));
    _structureDirty = true;
    return r;
}

void PhysicsWorld::AddCollider(Collider& c) {
    if (Find(c))
        return;
    ColliderRecord& rec = Enroll(c, _colliders);
    rec.collider = &c;
    rec.info.collider = &rec;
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
    BodyRecord& rec = Enroll(b, _bodies);
    rec.body = &b;
    rec.info.body = &rec;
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
    QV_CHECK_ERR(a >= 0 && a < kLayerCount && b >= 0 && b < kLayerCount,
                 "Physics::SetLayersCollide: layers {} and {} must both be 0 to {}", a, b, kLayerCount - 1);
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
    _watched.clear();
    _watchedDirty = true;
    _collidersSeenAt = ~uint64_t(0);
    _gravity = Vec3(0, -9.81f, 0);
    std::fill(std::begin(_matrix), std::end(_matrix), ~uint32_t(0));
    _tuning = PhysicsTuning{};
    FrameLoop::RemoveSystem(this);
    _registered = false;
}

} // namespace qv
