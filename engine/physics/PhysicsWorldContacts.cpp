// Contacts and sensor events: materials of new contact points, directional friction, and the
// enter / stay / exit / touch events gathered from Bullet's manifolds and delivered to components.
#include "engine/core/SceneObject.h"
#include "engine/physics/Contact.h"
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>

namespace qv {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::InfoOf;
using detail::ObjectInfo;

namespace {

// A pair counts as touching once its closest points are this near (metres): resting contacts sit
// a hair either side of zero, while the contacts Bullet keeps ahead of an approach are farther.
constexpr float kTouchDistance = 0.005f;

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

} // namespace

namespace detail {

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

} // namespace detail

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

} // namespace qv
