#include "engine/physics/BoxMeshCollision.h"

#include "engine/physics/ManifoldAlgorithm.h"
#include "engine/physics/MeshGrid.h"

#include <algorithm>
#include <btBulletCollisionCommon.h>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <cmath>
#include <vector>

namespace qv::detail {
namespace {

// One contact the box-triangle tests found, in the box's own space.
struct Candidate {
    btVector3 point;  // on the triangle's surface
    btVector3 normal; // unit, from the triangle towards the box
    btScalar depth;   // along the normal; negative while the two overlap
    int part;
    int triangle;
};

// A small convex polygon being clipped (a box face or a triangle, cut by at most four planes).
struct Polygon {
    btVector3 p[12];
    int n = 0;
};

// Cuts the polygon `in` to the side of the plane m.x <= d, using `spare` when it has to be cut;
// false when nothing is left. A polygon wholly inside, the common case, is left as it is.
bool Clip(Polygon*& in, Polygon*& spare, const btVector3& m, btScalar d) {
    btScalar dist[12];
    bool anyOut = false, anyIn = false;
    for (int i = 0; i < in->n; ++i) {
        dist[i] = m.dot(in->p[i]) - d;
        anyOut = anyOut || dist[i] > 0;
        anyIn = anyIn || dist[i] <= 0;
    }
    if (!anyOut)
        return true;
    if (!anyIn) {
        in->n = 0;
        return false;
    }
    Polygon& out = *spare;
    out.n = 0;
    for (int i = 0; i < in->n; ++i) {
        const int j = (i + 1) % in->n;
        if (dist[i] <= 0)
            out.p[out.n++] = in->p[i];
        if ((dist[i] <= 0) != (dist[j] <= 0))
            out.p[out.n++] = in->p[i] + (in->p[j] - in->p[i]) * (dist[i] / (dist[i] - dist[j]));
    }
    std::swap(in, spare);
    return true;
}

btScalar BoxRadius(const btVector3& h, const btVector3& axis) {
    return h.x() * std::fabs(axis.x()) + h.y() * std::fabs(axis.y()) + h.z() * std::fabs(axis.z());
}

// The box (half extents `h`, at the origin of its own space) against one triangle `t` given in that
// space. A mesh triangle is one-sided: it pushes only along its front normal, and only a box whose
// middle is in front of it. So a box resting on the road meets each triangle's face, never the seam
// between two of them, and a car under a bridge deck does not catch on its back.
void CollideTriangle(const btVector3& h, const btVector3 t[3], btScalar reach, int part, int index,
                     std::vector<Candidate>& out) {
    btVector3 n = (t[1] - t[0]).cross(t[2] - t[0]);
    const btScalar area = n.length();
    if (!(area > SIMD_EPSILON))
        return; // a degenerate triangle has no face to push with
    n /= area;
    const btScalar ahead = -n.dot(t[0]); // the box's middle in front of the plane
    if (ahead < 0 || ahead - BoxRadius(h, n) > reach)
        return;
    // Apart along one of the box's own axes: the triangle is beside the box, not under it.
    for (int k = 0; k < 3; ++k) {
        const btScalar lo = std::min({t[0][k], t[1][k], t[2][k]});
        const btScalar hi = std::max({t[0][k], t[1][k], t[2][k]});
        if (lo - h[k] > reach || -hi - h[k] > reach)
            return;
    }

    // The box face turned most against the triangle, clipped to the triangle's prism.
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(n[i]) > std::fabs(n[k]))
            k = i;
    const int i1 = (k + 1) % 3, i2 = (k + 2) % 3;
    const btScalar side = n[k] > 0 ? -h[k] : h[k];
    const btScalar corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    Polygon a, b;
    a.n = 4;
    for (int c = 0; c < 4; ++c) {
        a.p[c][k] = side;
        a.p[c][i1] = corners[c][0] * h[i1];
        a.p[c][i2] = corners[c][1] * h[i2];
    }
    Polygon* in = &a;
    Polygon* spare = &b;
    for (int e = 0; e < 3; ++e) {
        const btVector3 outward = (t[(e + 1) % 3] - t[e]).cross(n); // outward side of edge e
        if (!Clip(in, spare, outward, outward.dot(t[e])))
            return;
    }
    for (int c = 0; c < in->n; ++c) {
        const btScalar depth = n.dot(in->p[c] - t[0]);
        if (depth <= reach)
            out.push_back({in->p[c] - n * depth, n, depth, part, index});
    }
}

// Keeps the deepest candidate and the three that spread the patch widest.
void Reduce(std::vector<Candidate>& c) {
    if (c.size() <= 4)
        return;
    size_t pick[4];
    pick[0] = 0;
    for (size_t i = 1; i < c.size(); ++i)
        if (c[i].depth < c[pick[0]].depth)
            pick[0] = i;
    const auto best = [&](int have, auto score) {
        size_t at = pick[0];
        btScalar top = -1;
        for (size_t i = 0; i < c.size(); ++i) {
            if (std::find(pick, pick + have, i) != pick + have)
                continue;
            const btScalar s = score(c[i].point);
            if (s > top) {
                top = s;
                at = i;
            }
        }
        return at;
    };
    const btVector3 p0 = c[pick[0]].point;
    pick[1] = best(1, [&](const btVector3& p) { return (p - p0).length2(); });
    const btVector3 p1 = c[pick[1]].point;
    pick[2] = best(2, [&](const btVector3& p) { return (p1 - p0).cross(p - p0).length2(); });
    const btVector3 p2 = c[pick[2]].point;
    pick[3] = best(3, [&](const btVector3& p) {
        return (p0 - p).cross(p1 - p).length() + (p1 - p).cross(p2 - p).length() +
               (p2 - p).cross(p0 - p).length();
    });
    std::sort(pick, pick + 4); // keeps the order of the tests: runs repeat exactly
    for (size_t k = 0; k < 4; ++k)
        c[k] = c[pick[k]]; // pick is ascending, so no kept point is overwritten before it is moved
    c.resize(4);
}

// A mesh's own tree is built the first time something needs it (only shapes other than boxes do).
void EnsureTree(const btCollisionShape* shape) {
    if (shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE)
        return;
    auto* mesh = const_cast<btBvhTriangleMeshShape*>(static_cast<const btBvhTriangleMeshShape*>(shape));
    if (!mesh->getOptimizedBvh())
        mesh->buildOptimizedBvh();
}

// Gathers the candidates of every triangle overlapping the box's bounds.
struct TriangleTests : btTriangleCallback {
    btTransform meshToBox;
    btVector3 half;
    btScalar reach = 0;
    std::vector<Candidate>* out = nullptr;

    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override {
        const btVector3 t[3] = {meshToBox(triangle[0]), meshToBox(triangle[1]), meshToBox(triangle[2])};
        CollideTriangle(half, t, reach, partId, triangleIndex, *out);
    }

    // Every triangle overlapping the box `lo`..`hi` (mesh space): from the mesh's grid when it has
    // one, else from its tree.
    void Run(const btConcaveShape& shape, const btVector3& lo, const btVector3& hi) {
        if (const auto* grid = static_cast<const MeshGrid*>(shape.getUserPointer())) {
            grid->ForEachNear(Vec3(lo.x(), lo.y(), lo.z()), Vec3(hi.x(), hi.y(), hi.z()), [&](int i) {
                const Vec3 a = grid->Corner(i, 0), b = grid->Corner(i, 1), c = grid->Corner(i, 2);
                const btVector3 t[3] = {meshToBox(btVector3(a.x, a.y, a.z)),
                                        meshToBox(btVector3(b.x, b.y, b.z)),
                                        meshToBox(btVector3(c.x, c.y, c.z))};
                CollideTriangle(half, t, reach, 0, i, *out);
            });
            return;
        }
        EnsureTree(&shape);
        shape.processAllTriangles(this, lo, hi);
    }
};

// This step's contacts between a box and a mesh into `manifold`: the triangles under the box's
// bounds tested one by one, the best four points kept.
void CollideBoxMesh(btPersistentManifold& manifold, const btCollisionObjectWrapper* boxWrap,
                    const btCollisionObjectWrapper* meshWrap, btManifoldResult* result,
                    std::vector<Candidate>& candidates) {
    const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
    const auto* mesh = static_cast<const btConcaveShape*>(meshWrap->getCollisionShape());
    result->setPersistentManifold(&manifold);

    const btTransform& boxWorld = boxWrap->getWorldTransform();
    const btTransform boxInMesh = meshWrap->getWorldTransform().inverseTimes(boxWorld);
    TriangleTests tests;
    tests.meshToBox = boxInMesh.inverse();
    tests.half = box->getHalfExtentsWithMargin();
    tests.reach = manifold.getContactBreakingThreshold();
    tests.out = &candidates;
    candidates.clear();

    const btMatrix3x3 basis = boxInMesh.getBasis().absolute();
    const btVector3 extent =
        btVector3(basis[0].dot(tests.half), basis[1].dot(tests.half), basis[2].dot(tests.half)) +
        btVector3(tests.reach, tests.reach, tests.reach);
    tests.Run(*mesh, boxInMesh.getOrigin() - extent, boxInMesh.getOrigin() + extent);
    Reduce(candidates);

    const bool meshFirst = result->getBody0Internal() == meshWrap->getCollisionObject();
    for (const Candidate& c : candidates) {
        if (meshFirst)
            result->setShapeIdentifiersA(c.part, c.triangle);
        else
            result->setShapeIdentifiersB(c.part, c.triangle);
        result->addContactPoint(boxWorld.getBasis() * c.normal, boxWorld(c.point), c.depth);
    }
    result->refreshContactPoints();
}

class BoxMeshAlgorithm : public ManifoldAlgorithm {
public:
    BoxMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                     const btCollisionObjectWrapper* w1, bool swapped)
        : ManifoldAlgorithm(ci, w0, w1), _swapped(swapped) {
        const btCollisionObjectWrapper* box = swapped ? w1 : w0;
        const btCollisionObjectWrapper* mesh = swapped ? w0 : w1;
        _manifold = m_dispatcher->getNewManifold(box->getCollisionObject(), mesh->getCollisionObject());
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* result) override {
        if (_manifold)
            CollideBoxMesh(*_manifold, _swapped ? w1 : w0, _swapped ? w0 : w1, result, _candidates);
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxMeshAlgorithm));
            return new (mem) BoxMeshAlgorithm(ci, w0, w1, m_swapped);
        }
    };

private:
    bool _swapped;
    std::vector<Candidate> _candidates;
};

// A body of one box (every car) against a mesh, without Bullet's walk over a compound's children
// and its algorithm per child. It does what that walk does for a single box child, in the same
// order, so runs come out the same: points kept from the last step are refreshed first; the box
// takes the body's pose times its child pose; while the box's bounds miss the mesh's, it has no
// manifold at all (one is made when they meet again). Bodies are rebuilt, never edited, when their
// colliders change, so the compound keeps its one box for this pair's life.
class BodyBoxMeshAlgorithm : public ManifoldAlgorithm {
public:
    BodyBoxMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                         const btCollisionObjectWrapper* w1, bool swapped)
        : ManifoldAlgorithm(ci, w0, w1), _swapped(swapped) {
        const btCollisionObjectWrapper* body = swapped ? w1 : w0;
        const btCollisionObjectWrapper* mesh = swapped ? w0 : w1;
        _manifold = m_dispatcher->getNewManifold(body->getCollisionObject(), mesh->getCollisionObject());
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* result) override {
        const btCollisionObjectWrapper* bodyWrap = _swapped ? w1 : w0;
        const btCollisionObjectWrapper* meshWrap = _swapped ? w0 : w1;
        const auto* compound = static_cast<const btCompoundShape*>(bodyWrap->getCollisionShape());
        if (compound->getNumChildShapes() != 1)
            return;
        if (_manifold && _manifold->getNumContacts()) {
            result->setPersistentManifold(_manifold);
            result->refreshContactPoints();
            result->setPersistentManifold(nullptr);
        }
        const btCollisionShape* child = compound->getChildShape(0);
        const btTransform childWorld = bodyWrap->getWorldTransform() * compound->getChildTransform(0);
        btVector3 lo0, hi0, lo1, hi1;
        child->getAabb(childWorld, lo0, hi0);
        const btVector3 extend(result->m_closestPointDistanceThreshold,
                               result->m_closestPointDistanceThreshold,
                               result->m_closestPointDistanceThreshold);
        lo0 -= extend;
        hi0 += extend;
        meshWrap->getCollisionShape()->getAabb(meshWrap->getWorldTransform(), lo1, hi1);
        if (!TestAabbAgainstAabb2(lo0, hi0, lo1, hi1)) {
            ReleaseManifold();
            return;
        }
        if (!_manifold)
            _manifold =
                m_dispatcher->getNewManifold(bodyWrap->getCollisionObject(), meshWrap->getCollisionObject());
        const btCollisionObjectWrapper boxWrap(bodyWrap, child, bodyWrap->getCollisionObject(), childWorld,
                                               -1, 0);
        const bool bodyFirst = result->getBody0Internal() == bodyWrap->getCollisionObject();
        const btCollisionObjectWrapper* kept = bodyFirst ? result->getBody0Wrap() : result->getBody1Wrap();
        if (bodyFirst) {
            result->setBody0Wrap(&boxWrap);
            result->setShapeIdentifiersA(-1, 0);
        } else {
            result->setBody1Wrap(&boxWrap);
            result->setShapeIdentifiersB(-1, 0);
        }
        CollideBoxMesh(*_manifold, &boxWrap, meshWrap, result, _candidates);
        if (bodyFirst)
            result->setBody0Wrap(kept);
        else
            result->setBody1Wrap(kept);
    }

    // Bodies of one box get this algorithm; any other compound keeps Bullet's.
    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithmCreateFunc* general = nullptr;
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            const auto* compound =
                static_cast<const btCompoundShape*>((m_swapped ? w1 : w0)->getCollisionShape());
            if (compound->getNumChildShapes() != 1 ||
                compound->getChildShape(0)->getShapeType() != BOX_SHAPE_PROXYTYPE)
                return general->CreateCollisionAlgorithm(ci, w0, w1);
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BodyBoxMeshAlgorithm));
            return new (mem) BodyBoxMeshAlgorithm(ci, w0, w1, m_swapped);
        }
    };

private:
    bool _swapped;
    std::vector<Candidate> _candidates;
};

// Any other convex shape meets a mesh through Bullet's own algorithm, which walks the mesh's tree;
// that tree is built the first time such a pair comes up.
struct TreeFirst : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* inner = nullptr;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
        EnsureTree(w0->getCollisionShape());
        EnsureTree(w1->getCollisionShape());
        return inner->CreateCollisionAlgorithm(ci, w0, w1);
    }
};

} // namespace

void UseMeshCollision(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config) {
    static BoxMeshAlgorithm::CreateFunc boxFirst;
    static BoxMeshAlgorithm::CreateFunc meshFirst;
    meshFirst.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE, &boxFirst);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &meshFirst);
    static BodyBoxMeshAlgorithm::CreateFunc bodyFirst;
    static BodyBoxMeshAlgorithm::CreateFunc bodySecond;
    bodyFirst.general =
        config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE);
    bodySecond.general =
        config.getCollisionAlgorithmCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE);
    bodySecond.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE,
                                           &bodyFirst);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE,
                                           &bodySecond);
    static TreeFirst others[2][CONCAVE_SHAPES_START_HERE];
    for (int type = 0; type < CONCAVE_SHAPES_START_HERE; ++type) {
        if (type == BOX_SHAPE_PROXYTYPE)
            continue;
        others[0][type].inner = config.getCollisionAlgorithmCreateFunc(type, TRIANGLE_MESH_SHAPE_PROXYTYPE);
        others[1][type].inner = config.getCollisionAlgorithmCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, type);
        dispatcher.registerCollisionCreateFunc(type, TRIANGLE_MESH_SHAPE_PROXYTYPE, &others[0][type]);
        dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, type, &others[1][type]);
    }
}

} // namespace qv::detail
