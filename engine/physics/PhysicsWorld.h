#pragma once
// Internal to engine/physics: the Bullet world behind the physics components, with one record per
// active body and collider. Records live in registration order, which fixes the order of every
// walk (adding to the world, pair bookkeeping, callbacks), so runs repeat exactly.

#include "engine/core/Check.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Weak.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshGrid.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

namespace detail {

inline btVector3 ToBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 FromBt(const btVector3& v) {
    return {float(v.x()), float(v.y()), float(v.z())};
}
inline btQuaternion ToBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat FromBt(const btQuaternion& q) {
    return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}
inline btTransform ToBt(Vec3 p, Quat q) {
    return btTransform(ToBt(q), ToBt(p));
}

struct BodyRecord;
struct ColliderRecord;

// What the pair filter, ray casts and callbacks know of one Bullet object.
struct ObjectInfo {
    BodyRecord* body = nullptr;         // this object is a body's compound
    ColliderRecord* collider = nullptr; // this object is one standalone collider
    int layer = 0;
    bool dynamic = false; // simulated body
    bool moving = false;  // dynamic, kinematic, or a sensor riding on a body
    bool sensor = false;
    LayerBits passes = 0;        // body only: solid layers it never meets
    BodyRecord* rider = nullptr; // sensor riding on this body: never paired with it
};

struct ColliderRecord {
    Collider* collider = nullptr;
    Weak<Collider> weak;
    uint64_t order = 0;
    bool dead = false;
    bool sensor = false;
    BodyRecord* owner = nullptr; // body whose compound holds this collider
    BodyRecord* rider = nullptr; // sensor only: body it moves with
    int childIndex = -1;
    std::unique_ptr<btCollisionShape> shape;
    // Triangle mesh data owned here (Bullet keeps pointers into it).
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btTriangleInfoMap> meshEdges; // smooths contacts across shared triangle edges
    std::unique_ptr<MeshGrid> meshGrid;           // box contacts and rays find their triangles here
    std::unique_ptr<btCollisionObject> object;    // standalone (no owner body)
    ObjectInfo info;
    uint64_t seenPose = ~uint64_t(0);
    bool inWorld = false;
    bool placed = false; // owner, rider and Bullet object settled
};

struct BodyRecord {
    PhysicsBody* body = nullptr;
    Weak<PhysicsBody> weak;
    uint64_t order = 0;
    bool dead = false;
    bool shapeDirty = true;
    bool inWorld = false;
    bool directional = false; // some child has directional friction
    bool warnedMass = false;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCollisionShape> compound;
    std::vector<ColliderRecord*> children;
    ObjectInfo info;
    uint64_t seenPose = ~uint64_t(0);
    // Settings as last handed to Bullet.
    float mass = -1;
    bool kinematic = false;
    bool gravity = true;
    int activation = -1;
    bool ccd = false;
    Vec3 com{0};
    Vec3 angularFactor{1};
    // State at the start of the current step (approach velocities of new contacts).
    Vec3 preVelocity{0};
    Vec3 preAngular{0};
    Vec3 preCenter{0};
    Quat preRotation{1, 0, 0, 0};
    Vec3 sweepCenter{0};      // middle of the shape, from the centre of mass, body axes
    Vec3 sweepHalf{1};        // half its size along the body axes
    bool boundsStale = false; // moved from code since Bullet last placed its bounds
};

// What a Bullet object of ours stands for (nullptr for objects that are not ours).
inline ObjectInfo* InfoOf(const btCollisionObject* o) {
    return o ? static_cast<ObjectInfo*>(o->getUserPointer()) : nullptr;
}

/// Bullet's hook for each new contact point: edge smoothing, combined materials, directional friction.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                    const btCollisionObjectWrapper* w1, int part1, int index1);

/// One object's nearest crossing of the segment from..to, handed to `result` like any Bullet ray
/// hit: a mesh through its grid, anything else through Bullet's own shape test.
void RayAgainst(const btVector3& from, const btVector3& to, const btCollisionObject* obj,
                const btCollisionShape* shape, const btTransform& pose,
                btCollisionWorld::RayResultCallback& result);

/// The segment from..to through the broadphase: every object whose bounds it crosses and that
/// `result` wants is tested with RayAgainst.
struct BroadphaseRay : btBroadphaseRayCallback {
    btVector3 from, to;
    btCollisionWorld::RayResultCallback& result;
    BroadphaseRay(const btVector3& a, const btVector3& b, btCollisionWorld::RayResultCallback& r);
    /// The broadphase walks from `walkFrom` (on the line, at or behind `a`); objects are tested from `a`.
    BroadphaseRay(const btVector3& a, const btVector3& b, const btVector3& walkFrom,
                  btCollisionWorld::RayResultCallback& r);
    bool process(const btBroadphaseProxy* proxy) override;
};

} // namespace detail

class PhysicsWorld : public FrameSystem {
public:
    /// The one world. Inline: the drive models reach it with every velocity they read or set.
    static PhysicsWorld& Get() {
        static PhysicsWorld world;
        return world;
    }
    ~PhysicsWorld() override;

    void PhysicsStep(float dt) override;

    // Components.
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void RefreshCollider(Collider& c);
    void AddBody(PhysicsBody& b);
    void RemoveBody(PhysicsBody& b);
    detail::ColliderRecord* Find(const Collider& c) const {
        return c._handle.epoch == _epoch ? c._handle.record : nullptr;
    }
    detail::BodyRecord* Find(const PhysicsBody& b) const {
        return b._handle.epoch == _epoch ? b._handle.record : nullptr;
    }
    /// The body's record with its Bullet body built (nullptr when not in the world). Inline: the
    /// drive models ask for it with every velocity they read.
    detail::BodyRecord* Ready(const PhysicsBody& b) {
        detail::BodyRecord* rec = Find(b);
        if (rec && (!rec->rb || _structureDirty)) {
            Sync();
            rec = Find(b);
        }
        return rec;
    }
    /// Brings the world up to date with the scene: structure, settings, teleports.
    void Sync();
    void Sync(bool settings);
    /// `colliders` false leaves standalone colliders for the caller to bring up to date.
    void Sync(bool settings, bool colliders);
    void SyncColliders();
    void SyncCollider(detail::ColliderRecord& c);

    // Physics namespace.
    Vec3 gravity() const { return _gravity; }
    void SetGravity(Vec3 g);
    void SetLayersCollide(int a, int b, bool collide);
    bool LayersCollide(int a, int b) const {
        QV_ASSERT(a >= 0 && a < kLayerCount && b >= 0 && b < kLayerCount); // layers of live colliders
        return (_matrix[a] >> b) & 1u;
    }
    std::optional<RayHit> CastRay(Vec3 origin, Vec3 dir, float maxDistance, LayerBits layers);
    std::optional<RayHit> CastRayAt(const Collider& c, Vec3 origin, Vec3 dir, float maxDistance);
    const PhysicsTuning& tuning() const { return _tuning; }
    void SetTuning(const PhysicsTuning& t);
    int bodyCount() const;
    int colliderCount() const;
    void Reset();

    bool Allowed(const detail::ObjectInfo& a, const detail::ObjectInfo& b) const;
    detail::ColliderRecord* Resolve(const detail::ObjectInfo* info, int index) const;
    uint32_t epoch() const { return _epoch; }

private:
    struct PairState {
        detail::ColliderRecord* a = nullptr; // lower registration order
        detail::ColliderRecord* b = nullptr;
        bool sensor = false;
        bool touching = false;
        Vec3 approach{0}; // a's velocity minus b's at the contact point, before the first touch
    };
    using PairKey = std::pair<uint64_t, uint64_t>;
    struct PointSample {
        PairKey key;
        detail::ColliderRecord* a;
        detail::ColliderRecord* b;
        float distance;
        Vec3 point;
        Vec3 normal; // from b towards a
    };
    enum class EventKind { Enter, Stay, Exit, Touch };
    struct Event {
        EventKind kind;
        PairKey key;
        detail::ColliderRecord* a;
        detail::ColliderRecord* b;
        Weak<Collider> wa, wb;
        Vec3 relative{0};
        Vec3 point{0};
        Vec3 normal{0};
    };

    PhysicsWorld();
    void EnsureWorld();
    /// Registration shared by colliders and bodies: a new record in `list`, in creation order, whose
    /// handle the component keeps. The caller fills in what is its own kind's.
    template <class Record, class Part>
    Record& Enroll(Part& part, std::vector<std::unique_ptr<Record>>& list);
    void Restructure();
    void RebuildBody(detail::BodyRecord& b);
    void BuildStandalone(detail::ColliderRecord& c);
    void RemoveFromWorld(detail::ColliderRecord& c);
    void RemoveFromWorld(detail::BodyRecord& b);
    void AddToWorld(detail::ColliderRecord& c);
    void AddToWorld(detail::BodyRecord& b);
    void ApplySettings(detail::BodyRecord& b);
    void ApplyStaticActivation(detail::ColliderRecord& c);
    void ReaddAll();
    void RefreshRayTargets();
    void EnsureMeshEdges();
    void WriteBack();
    void SweepFastBodies();
    /// Places the broadphase bounds of bodies moved from code since the last step: what a walk of
    /// the broadphase outside the step needs (the step itself places every moving body's bounds).
    void FreshenBounds();
    void UpdateDirectionalFriction();
    void GatherEvents();
    void Deliver(const Event& e);
    void ExitPairsOf(detail::ColliderRecord* rec);
    Vec3 PointVelocity(const detail::ColliderRecord* c, Vec3 point) const;
    detail::BodyRecord* BodyOf(const detail::ColliderRecord* c) const {
        return c->owner ? c->owner : c->rider;
    }
    // The nearest hit of a ray cast straight at the asked layers' colliders; no object: none.
    struct NearestRayHit {
        float fraction = 1; // along from..to
        const btCollisionObject* object = nullptr;
        int child = -1; // triangle of a mesh
        btVector3 normal{0, 1, 0};
    };
    NearestRayHit CastAtTargets(const btVector3& from, const btVector3& to, LayerBits layers) const;
    static void CastAtShape(const btVector3& from, const btVector3& to, const btCollisionObject* obj,
                            const btCollisionShape* shape, NearestRayHit& best);
    std::optional<RayHit> MakeHit(const btCollisionObject* obj, int child, float fraction, float length,
                                  Vec3 origin, Vec3 dir, const btVector3& normal) const;

    std::unique_ptr<btDefaultCollisionConfiguration> _config;
    std::unique_ptr<btCollisionDispatcher> _dispatcher;
    std::unique_ptr<btBroadphaseInterface> _broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> _solver;
    std::unique_ptr<btDiscreteDynamicsWorld> _world;
    std::unique_ptr<btOverlapFilterCallback> _filter;
    btEmptyShape _emptyShape;

    std::vector<std::unique_ptr<detail::BodyRecord>> _bodies;
    std::vector<std::unique_ptr<detail::ColliderRecord>> _colliders;
    std::map<PairKey, PairState> _pairs;
    std::vector<PointSample> _samples;
    std::vector<Event> _events;
    uint64_t _nextOrder = 1;
    uint32_t _epoch = 1;
    bool _structureDirty = false;
    bool _filterDirty = false;
    bool _registered = false;
    LayerBits _bodyLayers = 0;
    // Standalone solid colliders in the world, by layer: what a ray cast straight at shapes tests.
    struct RayTarget {
        detail::ColliderRecord* record;
        const detail::MeshGrid* grid; // of its mesh; nullptr for other shapes
        bool atOrigin;                // placed at the world's origin, unturned: mesh space is world space
    };
    std::vector<RayTarget> _rayTargets[kLayerCount];
    static void PlaceRayTarget(RayTarget& t);
    // Standalone colliders with what their object's layer and pose were when last synced, side by
    // side: the step's look for moved or relayered scenery reads one object each, not three records.
    struct Watch {
        const SceneObject* object;
        detail::ColliderRecord* record;
        int layer;
        uint64_t pose;
    };
    std::vector<Watch> _watched;
    bool _watchedDirty = true;
    bool _rayTargetsDirty = true;
    uint64_t _rayTargetsSeenAt[kLayerCount] =
        {};                    // Transform::anyPoseVersion() when each list was last synced
    bool _roundBodies = false; // some body has a sphere or capsule: meshes need their edge information
    bool _boundsStale = false; // some body's boundsStale is set
    uint64_t _collidersSeenAt = ~uint64_t(0); // Transform::anyPoseVersion() at the last collider sync
    Vec3 _gravity{0, -9.81f, 0};
    uint32_t _matrix[kLayerCount];
    PhysicsTuning _tuning;
};

} // namespace qv
