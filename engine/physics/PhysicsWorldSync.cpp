// Bringing Bullet up to date with the scene: shapes, compounds, body settings and poses.
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <climits>

#include <cmath>

namespace qv {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::ToBt;

namespace {

float MaxAbs(Vec3 v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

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
            QV_CHECK_OR(!v.empty() && !idx.empty(), nullptr,
                        "MeshCollider on \"{}\" has no triangles; it collides with nothing", c.name());
            QV_CHECK_ERR_OR(idx.size() % 3 == 0, nullptr,
                            "MeshCollider on \"{}\": {} indices is not a whole number of triangles; it "
                            "collides with nothing",
                            c.name(), idx.size());
            for (uint32_t i : idx)
                QV_CHECK_ERR_OR(i < v.size(), nullptr,
                                "MeshCollider on \"{}\": index {} is past the last of {} vertices; it "
                                "collides with nothing",
                                c.name(), i, v.size());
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
            // The mesh's bounds from one pass over its triangles' corners; left to itself, the shape
            // finds them with six passes over every triangle. Bullet's mesh margin is zero, so these
            // are exactly the bounds it would find.
            btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
            for (uint32_t i : idx) {
                const btVector3 p(rec.meshVertices[i * 3 + 0], rec.meshVertices[i * 3 + 1],
                                  rec.meshVertices[i * 3 + 2]);
                lo.setMin(p);
                hi.setMax(p);
            }
            rec.meshArray->setPremadeAabb(lo, hi);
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
    if (body.passesThrough != b.info.passes) {
        b.info.passes = body.passesThrough;
        _filterDirty = true; // pairs already made are dropped by adding everything again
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
    _watchedDirty = true;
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
            // Its bounds follow when a broadphase walk or the step needs them: steering turns a car
            // from code every step, and the step places the bounds of every awake body anyway.
            if (b.inWorld)
                b.boundsStale = _boundsStale = true;
            b.seenPose = t.poseVersion();
        }
    }
    _bodyLayers = bodyLayers;
    if (colliders && (settings || Transform::anyPoseVersion() != _collidersSeenAt))
        SyncColliders();
    if (_filterDirty)
        ReaddAll();
}

void PhysicsWorld::FreshenBounds() {
    if (!_boundsStale)
        return;
    _boundsStale = false;
    for (auto& b : _bodies) {
        if (b->boundsStale && b->inWorld)
            _world->updateSingleAabb(b->rb.get());
        b->boundsStale = false;
    }
}

// Standalone colliders only change when something moved (or, for a changed layer, at the next step,
// which always looks): a ray cast while nothing has moved since the last look skips them.
void PhysicsWorld::SyncColliders() {
    if (_watchedDirty) {
        _watchedDirty = false;
        _watched.clear();
        for (auto& cp : _colliders)
            if (cp->object && !cp->dead) // a first look at each: the layer can never read INT_MIN
                _watched.push_back({&cp->collider->object(), cp.get(), INT_MIN, cp->seenPose});
    }
    for (Watch& w : _watched) {
        const uint64_t pose = w.object->transform().poseVersion();
        if (w.object->layer == w.layer && pose == w.pose)
            continue;
        SyncCollider(*w.record);
        w.layer = w.object->layer;
        w.pose = pose;
    }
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

} // namespace qv
