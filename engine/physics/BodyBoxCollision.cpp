/*
 * Finds the contacts of a one-box body with a standalone box or another such body by a single
 * box-box test. UseBodyBoxCollision registers three create functions, which choose this algorithm
 * when the shapes fit and otherwise hand the pair to the configuration's own. In each step the
 * algorithm refreshes the points it kept, then drops the manifold if the bounds are apart. If they
 * meet, it puts the child boxes in the result in place of their bodies and runs the detector,
 * which fills a manifold kept from step to step.
 */
#include "engine/physics/BodyBoxCollision.h"

#include "engine/physics/ManifoldAlgorithm.h"

#include <btBulletCollisionCommon.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

namespace qv::detail {
namespace {

// The type is tested before the cast, since only a compound may be read as one. An empty compound,
// or one with two boxes, gives false.
bool OneBox(const btCollisionShape* s) {
    if (s->getShapeType() != COMPOUND_SHAPE_PROXYTYPE)
        return false;
    const auto* c = static_cast<const btCompoundShape*>(s);
    return c->getNumChildShapes() == 1 && c->getChildShape(0)->getShapeType() == BOX_SHAPE_PROXYTYPE;
}

// The pair's two sides: a one-box body against a standalone box (either way round), or two one-box
// bodies.
enum class Kind { BodyBox, BoxBody, BodyBody };

class BodyBoxAlgorithm : public ManifoldAlgorithm {
public:
    BodyBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                     const btCollisionObjectWrapper* w1, Kind kind)
        : ManifoldAlgorithm(ci, w0, w1), _kind(kind) {}

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo& info, btManifoldResult* result) override {
        // Points kept from earlier steps move with their bodies first, as the compound does.
        if (_manifold && _manifold->getNumContacts()) {
            result->setPersistentManifold(_manifold);
            result->refreshContactPoints();
            // Cleared because the bounds test may release the manifold next, and the result must
            // not go on pointing at it.
            result->setPersistentManifold(nullptr);
        }
        // BoxBody is BodyBox with the wrappers exchanged. The result keeps its own order, which is
        // why ChildInResult looks up its side by object.
        if (_kind == Kind::BodyBody)
            BodyBody(w0, w1, info, result);
        else if (_kind == Kind::BodyBox)
            BodyBox(w0, w1, info, result);
        else
            BodyBox(w1, w0, info, result);
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        Kind kind = Kind::BodyBox;
        // Takes the pairs that do not fit; it must be set before the first pair is created.
        btCollisionAlgorithmCreateFunc* general = nullptr;
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            // Only sides registered as compounds are checked, as the other is a box already. For
            // BodyBox that is w0, for BoxBody w1, for BodyBody both: a one-box body against a
            // two-box body goes to `general`.
            const bool ours = (kind == Kind::BoxBody || OneBox(w0->getCollisionShape())) &&
                              (kind == Kind::BodyBox || OneBox(w1->getCollisionShape()));
            if (!ours)
                return general->CreateCollisionAlgorithm(ci, w0, w1);
            // The memory comes from the dispatcher, which also takes it back after running the
            // destructor, so the object must never be deleted directly.
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BodyBoxAlgorithm));
            return new (mem) BodyBoxAlgorithm(ci, w0, w1, kind);
        }
    };

private:
    // Widens bounds by the contact threshold on every axis, so near misses still count: with 0.02,
    // boxes 0.015 apart pass the bounds test.
    static btVector3 Extend(const btManifoldResult* r) {
        const btScalar e = r->m_closestPointDistanceThreshold;
        return {e, e, e};
    }

    // Swaps the wrapper of `side`'s object in the result for `child`, with the child's index, and
    // back again when it goes out of scope: contacts then report which collider they touched.
    struct ChildInResult {
        btManifoldResult* result;
        const btCollisionObjectWrapper* kept;
        bool first;
        ChildInResult(btManifoldResult* r, const btCollisionObjectWrapper* side,
                      const btCollisionObjectWrapper* child)
            : result(r), first(r->getBody0Internal() == side->getCollisionObject()) {
            kept = first ? r->getBody0Wrap() : r->getBody1Wrap();
            if (first) {
                r->setBody0Wrap(child);
                r->setShapeIdentifiersA(-1, 0);
            } else {
                r->setBody1Wrap(child);
                r->setShapeIdentifiersB(-1, 0);
            }
        }
        // The child wrapper is a local of the caller, so the result must let go of it before that
        // call ends. Declare the wrapper before the swap: locals are destroyed in reverse order.
        ~ChildInResult() {
            if (first)
                result->setBody0Wrap(kept);
            else
                result->setBody1Wrap(kept);
        }
    };

    // The box-box test with `a` as its first box: Bullet's manifold then holds `a`'s object first.
    void Detect(const btBoxShape* a, const btTransform& ta, const btCollisionObject* oa, const btBoxShape* b,
                const btTransform& tb, const btCollisionObject* ob, const btDispatcherInfo& info,
                btManifoldResult* result) {
        // `oa` need not be the result's first object. Bullet compares the two when a point is
        // added and swaps the point's sides if they differ.
        if (!_manifold)
            _manifold = m_dispatcher->getNewManifold(oa, ob);
        result->setPersistentManifold(_manifold);
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
        input.m_transformA = ta;
        input.m_transformB = tb;
        btBoxBoxDetector detector(a, b);
        detector.getClosestPoints(input, *result, info.m_debugDraw);
        // Updates distances from the current poses and drops points that have drifted beyond the
        // breaking threshold, including ones from earlier steps.
        result->refreshContactPoints();
    }

    void BodyBox(const btCollisionObjectWrapper* body, const btCollisionObjectWrapper* other,
                 const btDispatcherInfo& info, btManifoldResult* result) {
        const auto* compound = static_cast<const btCompoundShape*>(body->getCollisionShape());
        // The count was checked at creation; this guards the child access below if it has changed
        // since. The cast to a box still relies on the check at creation.
        if (compound->getNumChildShapes() != 1)
            return;
        const auto* box = static_cast<const btBoxShape*>(compound->getChildShape(0));
        // The child's pose is in the body's space, so the body's comes first. A body at x = 10
        // with a child offset of 1 puts the box at 11, or at 9 when the body is turned half round
        // about y.
        const btTransform world = body->getWorldTransform() * compound->getChildTransform(0);
        btVector3 lo0, hi0, lo1, hi1;
        box->getAabb(world, lo0, hi0);
        other->getCollisionShape()->getAabb(other->getWorldTransform(), lo1, hi1);
        // Apart: Bullet drops the box pair and its manifold with it.
        if (!TestAabbAgainstAabb2(lo0 - Extend(result), hi0 + Extend(result), lo1, hi1)) {
            ReleaseManifold();
            return;
        }
        const btCollisionObjectWrapper child(body, box, body->getCollisionObject(), world, -1, 0);
        const ChildInResult swap(result, body, &child);
        Detect(box, world, body->getCollisionObject(),
               static_cast<const btBoxShape*>(other->getCollisionShape()), other->getWorldTransform(),
               other->getCollisionObject(), info, result);
    }

    // Bullet walks the first body's box against the second body, and inside that the second body's
    // box against the first box, which it tests first in the box-box test.
    void BodyBody(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                  const btDispatcherInfo& info, btManifoldResult* result) {
        const auto* c0 = static_cast<const btCompoundShape*>(w0->getCollisionShape());
        const auto* c1 = static_cast<const btCompoundShape*>(w1->getCollisionShape());
        if (c0->getNumChildShapes() != 1 || c1->getNumChildShapes() != 1)
            return;
        const auto* box0 = static_cast<const btBoxShape*>(c0->getChildShape(0));
        const auto* box1 = static_cast<const btBoxShape*>(c1->getChildShape(0));
        const btTransform world0 = w0->getWorldTransform() * c0->getChildTransform(0);
        const btTransform world1 = w1->getWorldTransform() * c1->getChildTransform(0);
        btVector3 lo0, hi0, lo1, hi1, bodyLo1, bodyHi1;
        box0->getAabb(world0, lo0, hi0);
        c1->getAabb(w1->getWorldTransform(), bodyLo1, bodyHi1);
        box1->getAabb(world1, lo1, hi1);
        const btVector3 e = Extend(result);
        // Both tests must pass. The first sets box 0 against the whole second compound, whose
        // bounds can be larger than its box's; the second sets box 1 against box 0 without its
        // margin. Merging them could change the step in which the manifold is dropped.
        if (!TestAabbAgainstAabb2(lo0 - e, hi0 + e, bodyLo1, bodyHi1) ||
            !TestAabbAgainstAabb2(lo1 - e, hi1 + e, lo0, hi0)) {
            ReleaseManifold();
            return;
        }
        const btCollisionObjectWrapper child0(w0, box0, w0->getCollisionObject(), world0, -1, 0);
        const btCollisionObjectWrapper child1(w1, box1, w1->getCollisionObject(), world1, -1, 0);
        const ChildInResult swap0(result, w0, &child0);
        const ChildInResult swap1(result, w1, &child1);
        // A manifold made here holds w1's object first, although w0 may be first in the result.
        // Exchanging the boxes could change the points the detector gives.
        Detect(box1, world1, w1->getCollisionObject(), box0, world0, w0->getCollisionObject(), info, result);
    }

    Kind _kind;
};

} // namespace

void UseBodyBoxCollision(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config) {
    // Static because the dispatcher stores only pointers to these and calls them whenever a new
    // pair is made.
    static BodyBoxAlgorithm::CreateFunc bodyBox, boxBody, bodyBody;
    bodyBox.kind = Kind::BodyBox;
    boxBody.kind = Kind::BoxBody;
    bodyBody.kind = Kind::BodyBody;
    // Read from `config`, not from the dispatcher, so a repeated call cannot make `general` point
    // back at these functions and recurse.
    bodyBox.general = config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
    boxBody.general = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE);
    bodyBody.general =
        config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE);
    // The dispatcher looks functions up by ordered type pair, so box against compound needs its
    // own entry.
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &bodyBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &boxBody);
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &bodyBody);
}

} // namespace qv::detail
