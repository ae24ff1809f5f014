/*
 * Casts rays at small scenes and checks the reported distance, point, normal, object, collider and
 * body. Expected values come either from distances worked out by hand or from CrossingOf, which is
 * run over every triangle of a mesh to find the nearest crossing without the physics code. Build
 * fills the pointers that the box tests compare against, so it has to run before they are read;
 * Terrace makes the mesh for the edge and movement tests. Where a test loops over directRays, the
 * same expectations must hold for both ways of casting. Several casts follow a change to the scene
 * with no step between, so a query must see the current transforms.
 */
#include "PhysicsFixture.h"

#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

namespace qv::test {
namespace {

class RayTest : public PhysicsScene {
protected:
    // These stay null until Build runs. A test that resets the scene calls Build again afterwards,
    // so the pointers name the objects of the current pass.
    SceneObject* ground = nullptr;
    SceneObject* crate = nullptr;
    SceneObject* roof = nullptr;

    // Ground mesh at y = 0, a crate (Default) standing on it at x = 0, a roof slab on Ground at y = 6,
    // and a sensor on Ground that rays must not see.
    void Build() {
        ground = Ground();
        // Two metres tall and centred at y = 1, so its top is at y = 2, and a ray straight down
        // from y = 4 meets it after 2.
        crate = Box("crate", {0, 1, 0}, {2, 2, 2});
        // Kinematic, it still has a PhysicsBody, which lets the tests tell a hit with a body from
        // hits on the roof and ground, where the body is expected to be null.
        crate->Get<PhysicsBody>()->isKinematic = true;
        roof = Box("roof", {0, 6, 0}, {4, 0.5f, 4}, 0);
        roof->layer = Layers::Ground;
        // Spans y = 2.5 to 3.5, between the usual ray origin at y = 4 and the crate. If sensors
        // counted, the downward casts would report 0.5 instead of 2 or 4.
        SceneObject* zone = Box("zone", {0, 3, 0}, {4, 1, 4}, 0, true);
        zone->layer = Layers::Ground;
    }
};

TEST_F(RayTest, HitsTheNearestColliderOnTheMaskedLayersOnly) {
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "cast straight at the shapes" : "through the broadphase");
        Reset();
        Physics::Reset();
        PhysicsTuning t;
        t.directRays = direct;
        Physics::SetTuning(t);
        Build();
        struct Case {
            Vec3 origin, dir;
            float maxDistance;
            LayerBits layers;
            SceneObject* expected;
            float distance;
        };
        // Hides the fixture's member of the same name, which is why the table writes this->ground
        // for the object and plain ground for the layer mask.
        const LayerBits ground = Layers::Bits({"Ground"});
        // A null expected object means no hit. The roof's underside is at 6 - 0.25 = 5.75, hence
        // 1.75 upward from y = 4; the last ray, at x = 9, passes beside both crate and roof and
        // reaches the ground.
        const Case cases[] = {
            {{0, 4, 0}, {0, -1, 0}, 50, Layers::kAll, crate, 2},     // the crate is nearest
            {{0, 4, 0}, {0, -1, 0}, 50, ground, this->ground, 4},    // only Ground: through the crate
            {{0, 4, 0}, {0, -10, 0}, 50, ground, this->ground, 4},   // direction need not be unit
            {{0, 4, 0}, {0, 1, 0}, 50, ground, roof, 1.75f},         // the roof's underside
            {{0, 4, 0}, {0, -1, 0}, 3.9f, ground, nullptr, 0},       // beyond max distance
            {{0, 4, 0}, {0, -1, 0}, 50, Layers::Bit(5), nullptr, 0}, // empty layer
            {{9, 4, 0}, {0, -1, 0}, 50, Layers::kAll, this->ground, 4},
        };
        for (const Case& c : cases) {
            const auto hit = Physics::CastRay(c.origin, c.dir, c.maxDistance, c.layers);
            ASSERT_EQ(hit.has_value(), c.expected != nullptr);
            if (!hit)
                continue;
            EXPECT_EQ(hit->object, c.expected);
            EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
            // The direction is normalised here because one case passes a vector of length 10:
            // distance is measured in world units, not in multiples of the direction given.
            EXPECT_NEAR(glm::length(hit->point - (c.origin + glm::normalize(c.dir) * c.distance)), 0, 1e-3f);
            // Only the size of the vertical part is checked, since the hit on the roof's underside
            // may face down while the others face up.
            EXPECT_NEAR(std::fabs(hit->normal.y), 1, 1e-3f);
            EXPECT_EQ(hit->body, c.expected == crate ? crate->Get<PhysicsBody>() : nullptr);
        }
    }
}

TEST_F(RayTest, LandsOnTheSurfaceOfABigBox) {
    // A test ground two kilometres wide: rays from just above it meet its top, not somewhere inside.
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "cast straight at the shapes" : "through the broadphase");
        Reset();
        Physics::Reset();
        PhysicsTuning t;
        t.directRays = direct;
        Physics::SetTuning(t);
        // Centred at -0.5 and one metre thick, the slab has its top at y = 0, so the expected
        // distance is simply the height the ray starts from.
        SceneObject* slab = Box("slab", {0, -0.5f, 0}, {2000, 1, 2000}, 0);
        slab->layer = Layers::Ground;
        for (float x : {-0.79f, 0.0f, 3.3f})
            for (float y : {0.2f, 0.5f, 5.0f}) {
                const auto hit = Physics::CastRay({x, y, 1.23f}, {0, -1, 0}, 10, Layers::Bit(Layers::Ground));
                ASSERT_TRUE(hit.has_value()) << x << ", " << y;
                EXPECT_NEAR(hit->distance, y, 1e-3f) << x << ", " << y;
            }
    }
}

TEST_F(RayTest, SeesMovesMadeThisFrameAndRefusesBadRays) {
    Build();
    roof->transform().SetPosition({0, 9, 0}); // moved from code, no step since
    // The underside is now at 9 - 0.25 = 8.75, giving 4.75 from y = 4. A cast that still used the
    // old place would report 1.75.
    auto hit = Physics::CastRay({0, 4, 0}, {0, 1, 0}, 50, Layers::Bits({"Ground"}));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 4.75f, 1e-3f);

    // Must be alive before the bad casts, as both warnings are looked up in it.
    LogCapture log;
    EXPECT_FALSE(Physics::CastRay({0, 4, 0}, {0, 0, 0}, 50));
    EXPECT_TRUE(log.Contains("has no length", LogLevel::Warning));
    EXPECT_FALSE(Physics::CastRay({0, 4, 0}, {0, -1, 0}, 0));
    EXPECT_FALSE(Physics::CastRay({0, 4, 0}, {0, -1, 0}, -5));
    // A NaN or infinite origin must give no hit and a warning, rather than reach the geometry
    // tests, where comparisons with NaN are false.
    for (const float bad : {std::nanf(""), std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(Physics::CastRay({0, bad, 0}, {0, -1, 0}, 50));
    EXPECT_TRUE(log.Contains("is not a point", LogLevel::Warning));
}

TEST_F(RayTest, CastAtOneColliderAndIntoCompoundChildren) {
    Build();
    auto* mesh = ground->Get<MeshCollider>();
    // The crate's top lies in the way at distance 2, so getting 4 shows that the cast at one
    // collider ignores the others.
    auto hit = Physics::CastRayAt(*mesh, {0, 4, 0}, {0, -1, 0}, 50);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, mesh);
    EXPECT_NEAR(hit->distance, 4, 1e-3f);

    // A car whose second collider is a child object: the ray names that child collider.
    SceneObject* car = Box("car", {20, 1, 0}, {2, 1, 4});
    // The cabin sits one unit above the car's centre, at world y = 2, so its top is at 2.5 and the
    // ray from y = 5 travels 2.5. The collider and object are the child's, while the body is the
    // one on the parent car.
    SceneObject* cabin = Scene::Create("cabin", &car->transform());
    cabin->transform().SetLocalPosition({0, 1, 0});
    auto* cabinBox = cabin->Add<BoxCollider>();
    cabinBox->size = {1, 1, 1};
    hit = Physics::CastRay({20, 5, 0}, {0, -1, 0}, 50);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, cabinBox);
    EXPECT_EQ(hit->object, cabin);
    EXPECT_EQ(hit->body, car->Get<PhysicsBody>());
    EXPECT_EQ(cabinBox->attachedBody(), car->Get<PhysicsBody>());
    EXPECT_NEAR(hit->distance, 2.5f, 1e-3f);
    // The car's own box has its top at 1.5, so this passes through the cabin above it and reports
    // 3.5.
    hit = Physics::CastRayAt(*car->Get<BoxCollider>(), {20, 5, 0}, {0, -1, 0}, 50);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 3.5f, 1e-3f);
}

// Nearest crossing of a ray with one triangle (either face), the plain way.
std::optional<float> CrossingOf(Vec3 o, Vec3 d, Vec3 a, Vec3 b, Vec3 c) {
    // Solves o + t*d = a + u*e1 + v*e2 for t, u and v as ratios of determinants. t counts in
    // lengths of d, so callers pass a unit direction to get a distance.
    const Vec3 e1 = b - a, e2 = c - a, p = glm::cross(d, e2);
    const float det = glm::dot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle or the triangle has no
    // area; dividing by it would give meaningless values. Taking the absolute value keeps both
    // faces hittable.
    if (std::fabs(det) < 1e-9f)
        return std::nullopt;
    const Vec3 s = o - a, q = glm::cross(s, e1);
    const float u = glm::dot(s, p) / det, v = glm::dot(d, q) / det, t = glm::dot(e2, q) / det;
    // The bounds are inclusive: a crossing on an edge or corner counts, and so does t = 0, a ray
    // that starts on the surface. A negative t lies behind the origin.
    if (u < 0 || v < 0 || u + v > 1 || t < 0)
        return std::nullopt;
    return t;
}

TEST_F(RayTest, RaysIntoAHillyMeshWithADeckAboveMeetTheNearestTriangle) {
    // Hills of long slanted strips, and a deck crossing above them on a diagonal: the shapes that
    // make a track's road, run-off and bridges.
    SceneObject* land = Scene::Create("land");
    land->layer = Layers::Ground;
    land->transform().SetPositionAndRotation({5, -1, 3}, EulerDegrees(0, 20, 0));
    auto* mesh = land->Add<MeshCollider>();
    const int n = 24;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            const float fx = float(x) * 3 - 36, fz = float(z) * 1.5f - 18;
            // Adding 0.8 of z to x shears the grid, which makes the triangles long and slanted
            // instead of lined up with the axes.
            mesh->vertices.push_back({fx + fz * 0.8f, 2 * std::sin(fx * 0.3f) * std::cos(fz * 0.2f), fz});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // i is the cell's first vertex and w the number of vertices in a row, 25 here, so i +
            // w is the same column one row further along z.
            const uint32_t i = uint32_t(z * (n + 1) + x), w = uint32_t(n + 1);
            mesh->indices.insert(mesh->indices.end(), {i, i + w, i + 1, i + 1, i + w, i + w + 1});
        }
    // Taken before the deck's vertices are appended, so that deck + 0 to deck + 3 address the four
    // new ones.
    const uint32_t deck = uint32_t(mesh->vertices.size());
    mesh->vertices.insert(mesh->vertices.end(), {{-30, 6, -25}, {-25, 6, -30}, {30, 7, 25}, {25, 7, 30}});
    mesh->indices.insert(mesh->indices.end(), {deck, deck + 2, deck + 1, deck + 1, deck + 2, deck + 3});

    // The fixed seed makes a failing ray index repeatable with the same standard library; the
    // distributions may map the engine's numbers differently in another.
    std::mt19937 rng(7);
    // With the land moved down by 1, hills lie between -3 and 1 and the deck between 5 and 6, so
    // heights from -4 to 12 start rays below, between and above the surfaces.
    std::uniform_real_distribution<float> across(-40, 40), up(-4, 12), unit(-1, 1);
    const Quat q = land->transform().rotation();
    const Vec3 at = land->transform().position();
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        const Vec3 origin(across(rng), up(rng), across(rng));
        Vec3 dir = i % 4 == 0 ? Vec3(0, -1, 0) : Vec3(unit(rng), unit(rng), unit(rng));
        // Very short vectors are replaced before normalising, because a zero length would turn the
        // direction into NaN.
        if (glm::length(dir) < 0.1f)
            dir = Vec3(1, 0, 0);
        dir = glm::normalize(dir);
        std::optional<float> nearest;
        // Tries all triangles in world space and keeps the smallest distance within 60, the same
        // limit the cast gets, so both sides must agree on misses too.
        for (size_t k = 0; k < mesh->indices.size(); k += 3) {
            const auto corner = [&](size_t j) { return at + q * mesh->vertices[mesh->indices[k + j]]; };
            if (auto t = CrossingOf(origin, dir, corner(0), corner(1), corner(2)); t && *t <= 60)
                nearest = nearest ? std::min(*nearest, *t) : *t;
        }
        const auto hit = Physics::CastRay(origin, dir, 60, Layers::Bit(Layers::Ground));
        SCOPED_TRACE(i);
        ASSERT_EQ(hit.has_value(), nearest.has_value());
        if (!hit)
            continue;
        ++hits;
        EXPECT_NEAR(hit->distance, *nearest, 1e-3f);
        EXPECT_LE(glm::dot(hit->normal, dir), 0.0f) << "the normal faces the way the ray came from";
        EXPECT_EQ(hit->object, land);
    }
    // Without this floor the loop could pass with nearly every ray missing, as a miss on both
    // sides skips the remaining checks.
    EXPECT_GT(hits, 80); // about one ray in four meets the land or the deck
}

// A flat floor of 2 m squares at y = 0 (each split along a shared diagonal), a ramp rising slowly
// along x across many cells, and a post standing in the ramp's way: the mesh the edge cases below
// are cast at.
SceneObject* Terrace(Vec3 at, Quat turn) {
    SceneObject* o = Scene::Create("terrace");
    o->layer = Layers::Ground;
    o->transform().SetPositionAndRotation(at, turn);
    auto* mesh = o->Add<MeshCollider>();
    const int n = 20;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            mesh->vertices.push_back({float(2 * x - 20), 0, float(2 * z - 20)});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const uint32_t i = uint32_t(z * (n + 1) + x), w = uint32_t(n + 1);
            mesh->indices.insert(mesh->indices.end(), {i, i + w, i + 1, i + 1, i + w, i + w + 1});
        }
    const auto add = [&](std::initializer_list<Vec3> corners) {
        for (const Vec3& c : corners) {
            // The index is the vertex count before the push, so it names the corner added on the
            // next line; swapping the two would point one past it.
            mesh->indices.push_back(uint32_t(mesh->vertices.size()));
            mesh->vertices.push_back(c);
        }
    };
    // The ramp climbs 1.2 over 34.5 along x, so y = 1 is reached at -19.5 + 28.75 = 9.25 and y =
    // 0.5 at -5.125. The table's 9.75 from x = 19 and 24.875 from x = -30 follow from these.
    add({{-19.5f, 0, -1}, {-19.5f, 0, 1.5f}, {15, 1.2f, 0.3f}}); // ramp: y = 1 near x = 9.25
    // The corner order gives a winding normal along +x, yet the ray coming from -x is expected to
    // report -x: the normal follows the ray's side, not the winding.
    add({{0, 0, 0}, {0, 2, 0.3f}, {0, 0, 0.6f}});                // post at x = 0
    return o;
}

TEST_F(RayTest, EdgeCasesOfTheMeshGridMeetTheNearestTriangle) {
    struct Case {
        const char* what;
        Vec3 origin, dir;
        float maxDistance;
        float distance;     // < 0: no hit
        Vec3 normal;        // in the mesh's own frame; zero: only checked to face the ray
        bool exact = false; // on a surface to the last bit: only cast at the mesh unmoved
    };
    // The zero vector marks cases whose normal is not compared, which works because a real normal
    // has length one.
    const Vec3 any(0), up(0, 1, 0);
    // A distance of 0 is a hit at the very start, so misses are written as -1. The diagonal ray
    // drops 0.1 per unit of x and z: from y = 3 it needs 30 such steps, each the square root of
    // 2.01 long.
    const Case cases[] = {
        {"down onto an edge two triangles share", {1, 2, 9}, {0, -1, 0}, 5, 2, up},
        {"down onto a corner six triangles share", {2, 2, 10}, {0, -1, 0}, 5, 2, up},
        {"up onto the floor's underside", {3.3f, -1, 12.1f}, {0, 1, 0}, 5, 1, -up},
        {"ending exactly on the floor: not hit, as for any shape",
         {0.5f, 2, 8.7f},
         {0, -1, 0},
         2,
         -1,
         any,
         true},
        {"ending just past the floor", {0.5f, 2, 8.7f}, {0, -1, 0}, 2.001f, 2, up},
        {"starting on the floor, looking down", {0.5f, 0, 8.7f}, {0, -1, 0}, 5, 0, up, true},
        {"starting on the floor, looking up", {0.5f, 0, 8.7f}, {0, 1, 0}, 5, 0, -up, true},
        {"across the cells on a diagonal, through their corners",
         {-19, 3, -19},
         {1, -0.1f, 1},
         80,
         30 * std::sqrt(2.01f),
         up},
        {"a post in a later cell, nearer than the ramp met in the first",
         {-19, 1, 0.3f},
         {1, 0, 0},
         60,
         19,
         {-1, 0, 0}},
        {"the ramp's underside, nearer than the post behind it", {19, 1, 0.3f}, {-1, 0, 0}, 60, 9.75f, any},
        {"along the floor's plane, beside everything", {-19, 0.5f, 19}, {1, 0, 0}, 60, -1, any},
        {"from beyond the mesh, in onto the ramp", {-30, 0.5f, 0.3f}, {1, 0, 0}, 60, 24.875f, any},
    };
    const struct Pose {
        const char* what;
        Vec3 at;
        Quat turn;
    } poses[] = {{"at the origin", Vec3(0), Quat(1, 0, 0, 0)},
                 {"moved and turned", {40, -3, 7}, EulerDegrees(10, 35, -5)}};
    for (bool direct : {true, false})
        for (const Pose& pose : poses) {
            SCOPED_TRACE(std::string(direct ? "straight at the shapes, " : "through the broadphase, ") +
                         pose.what);
            ResetAll();
            PhysicsTuning t;
            t.directRays = direct;
            Physics::SetTuning(t);
            SceneObject* terrace = Terrace(pose.at, pose.turn);
            auto* mesh = terrace->Get<MeshCollider>();
            for (const Case& c : cases) {
                // Turning and moving rounds the coordinates, which can push a point that lay
                // exactly on the floor to either side. The test looks at the position only, so a
                // new pose that turns without moving would still run these cases.
                if (c.exact && pose.at != Vec3(0))
                    continue;
                SCOPED_TRACE(c.what);
                // The origin is turned and then moved; the direction is only turned, and keeps its
                // length, which need not be one.
                const Vec3 origin = pose.at + pose.turn * c.origin, dir = pose.turn * c.dir;
                std::optional<float> nearest;
                for (size_t k = 0; k < mesh->indices.size(); k += 3) {
                    const auto corner = [&](size_t j) {
                        return pose.at + pose.turn * mesh->vertices[mesh->indices[k + j]];
                    };
                    const Vec3 unit = glm::normalize(dir);
                    // Strictly less, unlike the hilly mesh test, to match the rule in the table: a
                    // ray of length 2 starting 2 above the floor ends on it and does not hit.
                    if (auto d = CrossingOf(origin, unit, corner(0), corner(1), corner(2));
                        d && *d < c.maxDistance)
                        nearest = nearest ? std::min(*nearest, *d) : *d;
                }
                const auto hit = Physics::CastRay(origin, dir, c.maxDistance, Layers::Bit(Layers::Ground));
                ASSERT_EQ(hit.has_value(), c.distance >= 0);
                ASSERT_EQ(nearest.has_value(), c.distance >= 0) << "the case itself is wrong";
                if (!hit)
                    continue;
                EXPECT_NEAR(hit->distance, c.distance, 2e-3f);
                EXPECT_NEAR(hit->distance, *nearest, 2e-3f);
                EXPECT_NEAR(glm::length(hit->point - (origin + glm::normalize(dir) * hit->distance)), 0,
                            1e-4f);
                EXPECT_LE(glm::dot(hit->normal, dir), 1e-6f) << "the normal faces the way the ray came from";
                // The table's normals are in the mesh's frame, so they take the pose's turn but
                // not its position.
                if (c.normal != any) {
                    EXPECT_NEAR(glm::length(hit->normal - pose.turn * c.normal), 0, 1e-4f);
                }
                EXPECT_EQ(hit->object, terrace);
                EXPECT_EQ(hit->collider, mesh);
                EXPECT_EQ(hit->body, nullptr);
            }
        }
}

TEST_F(RayTest, AMeshMovedOffTheOriginAndBackIsFoundWhereItIsWithNoStepBetween) {
    SceneObject* terrace = Terrace(Vec3(0), Quat(1, 0, 0, 0));
    // Puts the mesh into the world at its first pose, so the later moves act on a collider already
    // there rather than on a new one.
    Steps(1);
    const LayerBits ground = Layers::Bit(Layers::Ground);
    struct Move {
        Vec3 at;
        Quat turn;
        float distance; // straight down from (7.3, 5, 8.7)
    };
    // The floor is level in every pose, so the distance is 5 minus its height: 3 at y = 2 and 6 at
    // y = -1. The last pose returns to the origin, where leftovers of the one before would give 6
    // instead of 5.
    const Move moves[] = {
        {{0, 0, 0}, Quat(1, 0, 0, 0), 5},
        {{0, 2, 0}, Quat(1, 0, 0, 0), 3},
        {{0, 0, 0}, AngleAxis(180.0f, Vec3(1, 0, 0)), 5}, // upside down at the origin
        {{0, -1, 0}, AngleAxis(90.0f, Vec3(0, 1, 0)), 6},
        {{0, 0, 0}, Quat(1, 0, 0, 0), 5},
    };
    for (const Move& m : moves) {
        terrace->transform().SetPositionAndRotation(m.at, m.turn);
        const auto hit = Physics::CastRay({7.3f, 5, 8.7f}, {0, -1, 0}, 20, ground);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->distance, m.distance, 1e-4f);
        // Holds upside down too: the floor's winding then faces down, but the reported normal
        // still points up towards the ray.
        EXPECT_NEAR(hit->normal.y, 1, 1e-4f);
    }
}

} // namespace
} // namespace qv::test
