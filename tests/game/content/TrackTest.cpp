// Every shipped circuit, built from its data: a closed road that never runs into itself except over a
// deliberate bridge, checkpoints a car must cross in order, an AI line that stays on the road for
// three laps, the shared grid on the start straight, features and scenery where they belong, and
// meshes a collider and the renderer can take as they are.

#include "game/content/track/TrackLayout.h"
#include "game/content/track/TrackMeshes.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace qv::game {
namespace {

// Builds the shipped circuits and measures the result: the centre line, overlaps, checkpoints, AI
// line, grid, features, scenery and meshes. Map loads the data, turns it into a layout with the
// shared grid and turns that into meshes, then keeps all three in a cache the tests only read. The
// EveryTrack tests run once per map number, and a last test averages figures over groups of four
// maps to compare difficulty. Positions along the road are distances from the start line that wrap
// at the lap length, so many checks must treat the end of the lap as next to its beginning.
struct BuiltMap {
    TrackData data;
    TrackLayout layout;
    TrackMeshes meshes;
};

// A failed load is recorded as a test failure, but the grid is still returned.
StartGrid SharedGrid() {
    StartGrid g;
    std::string error;
    EXPECT_TRUE(LoadStartGrid(StartGridPath(), g, error)) << error;
    return g;
}

// Maps are built once for the whole suite: each test reads them.
const BuiltMap& Map(int m) {
    // Filled on first request, so running the tests of a single map builds only that map. The
    // static array owns the maps, which keeps returned references valid for the rest of the tests.
    static std::array<std::unique_ptr<BuiltMap>, kMapCount> maps;
    if (!maps[static_cast<size_t>(m)]) {
        auto built = std::make_unique<BuiltMap>();
        std::string error;
        EXPECT_TRUE(LoadTrackData(TrackDataPath(m), built->data, error)) << error;
        built->layout = BuildTrackLayout(built->data, SharedGrid());
        built->meshes = BuildTrackMeshes(built->layout, built->data);
        // Stored only when data, layout and meshes are all in place, so a filled slot is a
        // finished map.
        maps[static_cast<size_t>(m)] = std::move(built);
    }
    return *maps[static_cast<size_t>(m)];
}

// Ignores height, so a bridge and the road beneath it count as close together.
float PlanDistance(Vec3 a, Vec3 b) {
    return glm::length(Vec2(a.x - b.x, a.z - b.z));
}

// Shorter way round the lap between two distances that both lie within it. On a 1000 m lap, 10 and
// 990 are 20 m apart, not 980.
float CyclicGap(float a, float b, float length) {
    const float d = std::fabs(a - b);
    return std::min(d, length - d);
}

// Nearest sample searched round a hint, so the road under a bridge never captures a car on top.
size_t NearestAround(const TrackLayout& L, Vec3 p, size_t hint) {
    // Signed, because hint + k drops below zero near the start of the lap.
    const long long n = static_cast<long long>(L.samples.size());
    size_t best = hint;
    float bestD = 1e30f;
    for (long long k = -30; k <= 30; ++k) {
        // The remainder of a negative number is negative in C++, hence the second step. With 500
        // samples, hint 5 and k = -30 give -25, then 475.
        const size_t i = static_cast<size_t>(((static_cast<long long>(hint) + k) % n + n) % n);
        const float d = glm::distance(L.samples[i].position, p);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// The test parameter is the map number. M and L fetch from the cache, so each test reads the same
// built map.
class EveryTrack : public ::testing::TestWithParam<int> {
protected:
    const BuiltMap& M() const { return Map(GetParam()); }
    const TrackLayout& L() const { return M().layout; }
};

TEST_P(EveryTrack, CentreLineIsClosedSmoothAndDrivable) {
    // The local name hides the fixture's method, hence the explicit this->.
    const TrackLayout& L = this->L();
    ASSERT_GT(L.samples.size(), 100u);
    EXPECT_NEAR(L.spacing, 2.0f, 0.05f);
    // The last sample must stop one spacing short of the first; a repeated closing point would
    // make this distance zero.
    EXPECT_NEAR(glm::distance(L.samples.back().position, L.samples.front().position), L.spacing, 0.1f);
    // Grid slot 0 stands 2.5 m to one side of the centre line, so moving its x by that much gives
    // the point where sample 0 must lie.
    EXPECT_LT(glm::length(L.samples.front().position - Vec3(L.StartPositions[0].x + 2.5f, 0, 0)), 0.05f)
        << "the start/finish line sits at the grid's centre line, z = 0";
    for (size_t i = 0; i < L.samples.size(); ++i) {
        const TrackSample& a = L.samples[i];
        const TrackSample& b = L.samples[(i + 1) % L.samples.size()];
        EXPECT_LT(Angle(a.tangent, b.tangent), 6.0f) << "kink at " << a.distance << " m";
        // The inner barrier must not fold over: the bend is wider than the road plus run-off.
        const float reach = a.width * 0.5f + kBarrierGap + kBarrierThickness;
        // Curvature is one over the bend's radius, so a product below 1 means the radius exceeds
        // the reach. With a reach of 10 m, a bend of 12 m passes at 0.83 and one of 8 m fails at
        // 1.25.
        EXPECT_LT(std::fabs(a.curvature) * reach, 1.0f) << "bend too tight at " << a.distance << " m";
        EXPECT_LT(std::fabs(a.tangent.y), 0.14f) << "slope over 14% at " << a.distance << " m";
        // The y of the unit up vector is the cosine of the total tilt, so 0.85 allows about 32
        // degrees from bank and slope together.
        EXPECT_GT(a.up.y, 0.85f);
    }
}

TEST_P(EveryTrack, RoadNeverOverlapsItselfExceptAtItsBridge) {
    const TrackLayout& L = this->L();
    const size_t n = L.samples.size();
    int bridges = 0;
    // Taking every second sample on this side halves the work; the inner loop still visits each
    // later sample, so an overlap several metres long is not missed.
    for (size_t i = 0; i < n; i += 2) {
        for (size_t j = i + 1; j < n; ++j) {
            const TrackSample& a = L.samples[i];
            const TrackSample& b = L.samples[j];
            // Stretches close together along the lap are naturally close in plan. The cyclic gap
            // also excuses the two sides of the start line.
            if (CyclicGap(a.distance, b.distance, L.length) < 60.0f)
                continue;
            // Half of each road plus barrier room for both: two 12 m roads need 12 m between
            // centre lines plus twice the gap and barrier thickness.
            const float clear = (a.width + b.width) * 0.5f + 2 * (kBarrierGap + kBarrierThickness);
            if (PlanDistance(a.position, b.position) >= clear)
                continue;
            if (std::fabs(a.position.y - b.position.y) >= kBridgeClearance) {
                // Allowed only as part of a loop zone: the spiral passes over its own approach.
                bool inLoop = false;
                // It is enough that one of the two crossing stretches lies in a zone, widened by
                // 100 m at each end to take in the approach.
                for (const LoopZone& z : L.loopZones)
                    for (float d : {a.distance, b.distance})
                        inLoop = inLoop || (d > z.startDistance - 100.0f && d < z.endDistance + 100.0f);
                EXPECT_TRUE(inLoop) << "bridge outside a loop zone at " << a.distance << " / " << b.distance;
                // Counts pairs of samples rather than separate crossings, so only zero or more
                // than zero means anything.
                ++bridges;
                continue;
            }
            ADD_FAILURE() << "road overlaps itself at " << a.distance << " m and " << b.distance
                          << " m (plan " << PlanDistance(a.position, b.position) << " m, height gap "
                          << a.position.y - b.position.y << " m)";
            // One overlap involves many neighbouring pairs, so the test stops at the first instead
            // of reporting them all.
            return;
        }
    }
    // Holds both ways: a map with loop zones must have a crossing, and a map without them must
    // have none.
    EXPECT_EQ(bridges > 0, !L.loopZones.empty())
        << "each spiral crosses over its approach, nothing else does";
}

TEST_P(EveryTrack, CheckpointsSpanTheRoadInDrivingOrder) {
    const TrackLayout& L = this->L();
    ASSERT_GE(L.Checkpoints.size(), 8u);
    // Below zero, so that even a first checkpoint at distance 0 would count as later.
    float last = -1;
    for (size_t c = 0; c < L.Checkpoints.size(); ++c) {
        const OrientedBox& box = L.Checkpoints[c];
        const size_t i = L.NearestSample(box.center);
        const TrackSample& s = L.samples[i];
        for (float x : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
            // x runs from the outer edge of one kerb to that of the other, and the point is raised
            // half a metre off the surface along the road's own up direction.
            const Vec3 p = s.position + s.right * (x * (s.width * 0.5f + kKerbWidth)) + s.up * 0.5f;
            EXPECT_TRUE(box.Contains(p)) << "checkpoint " << c << " misses the road at x = " << x;
        }
        // Not asked of maps with loop zones, where another stretch of road passes overhead.
        if (L.loopZones.empty()) {
            EXPECT_TRUE(box.Contains(s.position + s.up * 12.0f))
                << "a car high off a jump misses checkpoint " << c;
        }
        // The last checkpoint lies on the start line, where the nearest sample may have distance
        // 0. Using the lap length instead keeps the order rising.
        const float d = c + 1 == L.Checkpoints.size() ? L.length : s.distance;
        EXPECT_GT(d, last) << "checkpoint " << c << " out of driving order";
        // The clamp turns the starting value of -1 into 0, so the first gap is measured from the
        // start line.
        EXPECT_LT(d - std::max(0.0f, last), 200.0f) << "gap before checkpoint " << c;
        last = d;
    }
    EXPECT_TRUE(L.Checkpoints.back().Contains(L.samples[0].position + kUp * 0.5f))
        << "the last checkpoint is the start/finish line";
}

TEST_P(EveryTrack, ProbeOnTheAILineScoresEveryCheckpointForThreeLapsAndStaysOnTheRoad) {
    const TrackLayout& L = this->L();
    const std::vector<Vec3>& w = L.AIWaypoints;
    ASSERT_GT(w.size(), 50u);
    for (size_t k = 0; k < w.size(); ++k) {
        const float gap = PlanDistance(w[k], w[(k + 1) % w.size()]);
        EXPECT_GT(gap, 3.0f);
        EXPECT_LT(gap, 12.0f);
    }
    // next is the only checkpoint that can score at a given moment; hint is the road sample last
    // under the probe.
    size_t next = 0, hint = L.NearestSample(L.StartPositions[0]);
    int score = 0;
    float worstLateral = 0;
    // Grid slots float half a metre above the road, so the probe is lowered to the surface it must
    // follow.
    Vec3 at = L.StartPositions[0] - kUp * 0.5f;
    // Walks in a straight line in steps of about half a metre and carries position, hint and score
    // on to the next call. A failed ASSERT leaves only this lambda, so the walk then goes on with
    // the next waypoint.
    auto walkTo = [&](Vec3 target) {
        // A 5 m stretch takes 10 steps. At least one step is needed, or a target closer than half
        // a metre would cause a division by zero.
        const int steps = std::max(1, static_cast<int>(glm::distance(at, target) / 0.5f));
        // Kept apart because at changes within the loop, while the interpolation needs a fixed
        // start.
        const Vec3 from = at;
        for (int k = 1; k <= steps; ++k) {
            at = glm::mix(from, target, static_cast<float>(k) / static_cast<float>(steps));
            hint = NearestAround(L, at, hint);
            const TrackSample& s = L.samples[hint];
            const float lateral = std::fabs(L.LateralOffset(hint, at));
            // Expressed as a share of the half width: 0 is the centre line and 1 the road's edge.
            worstLateral = std::max(worstLateral, lateral / (s.width * 0.5f));
            ASSERT_LT(lateral, s.width * 0.5f) << "off the road at " << s.distance << " m";
            ASSERT_LT(std::fabs(glm::dot(at - s.position, s.up)), 0.6f)
                << "not on the surface at " << s.distance << " m";
            // Only the expected checkpoint is tested, so missing one stalls the score for the rest
            // of the walk and the final total comes out short.
            if (L.Checkpoints[next].Contains(at + s.up * 0.5f)) {
                ++score;
                next = (next + 1) % L.Checkpoints.size();
            }
        }
    };
    for (int lap = 0; lap < 3; ++lap)
        for (const Vec3& p : w)
            walkTo(p);
    // The third lap stops at the last waypoint; this final leg closes the loop back to the first
    // one.
    walkTo(w[0]);
    EXPECT_EQ(score, 3 * static_cast<int>(L.Checkpoints.size()));
    EXPECT_GT(worstLateral, 0.3f) << "the racing line should use the road's width in the bends";
}

TEST_P(EveryTrack, ShiftedGridSitsOnTheStartStraightBehindTheLine) {
    const TrackLayout& L = this->L();
    const StartGrid grid = SharedGrid();
    ASSERT_EQ(L.StartPositions.size(), grid.StartPositions.size());
    for (size_t k = 0; k < L.StartPositions.size(); ++k) {
        const Vec3 slot = L.StartPositions[k];
        EXPECT_EQ(slot - grid.StartPositions[k], Vec3(M().data.listExtraPositionXStart, 0, 0))
            << "only x moves";
        const size_t i = L.NearestSample(slot);
        const TrackSample& s = L.samples[i];
        // Slots before the line have distances near the end of the lap: on a 1000 m circuit, a
        // slot at 985 m is 15 m behind.
        const float behind = L.length - s.distance;
        EXPECT_GT(behind, 3.0f) << "slot " << k << " must be behind the line";
        EXPECT_LT(behind, 40.0f) << "slot " << k;
        const float lateral = std::fabs(L.LateralOffset(i, slot));
        // Allows 1.2 m from the slot's centre to the car's side, so on a 16 m road a slot must be
        // less than 6.8 m off centre.
        EXPECT_LT(lateral + 1.2f, s.width * 0.5f) << "slot " << k << " leaves no room for a car";
        EXPECT_GT(s.width * 0.5f + kBarrierGap - lateral, 3.0f) << "slot " << k << " too near a barrier";
        EXPECT_NEAR(glm::dot(slot - s.position, s.up), 0.5f, 0.15f)
            << "slot " << k << " height above the road";
        // With x as the first argument the angle is measured from +z towards +x: a tangent along
        // +z gives 0 degrees and one along +x gives 90.
        EXPECT_NEAR(glm::degrees(std::atan2(s.tangent.x, s.tangent.z)),
                    static_cast<float>(L.StartAngleDegree), 0.5f)
            << "the road under slot " << k << " heads where the cars face";
        for (size_t o = 0; o < k; ++o)
            EXPECT_GT(glm::distance(slot, L.StartPositions[o]), 4.5f) << "slots " << o << " and " << k;
    }
}

TEST_P(EveryTrack, PadsRampsLoopsAndPickupsLieOnTheRoad) {
    const TrackLayout& L = this->L();
    const int m = GetParam();
    EXPECT_GE(L.boostPads.size(), 2u);
    EXPECT_GE(L.jumpRamps.size(), 1u);
    if (m < 4) {
        EXPECT_TRUE(L.loopZones.empty()) << "beginner maps keep to the ground";
    }
    if (m >= 8) {
        EXPECT_FALSE(L.loopZones.empty()) << "every expert map has a spiral";
    }
    // Checks that the box's full width fits on the road, then that it contains a point half a
    // metre above the surface at the same sideways offset. A box 4 m wide and 3 m off centre
    // reaches 5 m, which fits a 12 m road.
    auto onRoad = [&](const OrientedBox& box, const char* what) {
        const size_t i = L.NearestSample(box.center);
        const TrackSample& s = L.samples[i];
        EXPECT_LT(std::fabs(L.LateralOffset(i, box.center)) + box.size.x * 0.5f, s.width * 0.5f + 0.01f)
            << what;
        EXPECT_TRUE(box.Contains(s.position + s.right * L.LateralOffset(i, box.center) + s.up * 0.5f))
            << what;
    };
    // Stricter than onRoad: the box must reach over both kerbs, so a car cannot drive past a loop
    // trigger at the side.
    auto acrossRoad = [&](const OrientedBox& box, const char* what) {
        const size_t i = L.NearestSample(box.center);
        const TrackSample& s = L.samples[i];
        for (float x : {-1.0f, 0.0f, 1.0f})
            EXPECT_TRUE(
                box.Contains(s.position + s.right * (x * (s.width * 0.5f + kKerbWidth)) + s.up * 0.5f))
                << what;
    };
    for (const TrackPad& p : L.boostPads)
        onRoad(p.trigger, "boost pad");
    for (const TrackPad& r : L.jumpRamps) {
        onRoad(r.trigger, "jump ramp");
        // Straight take-off and landing: no bend from the ramp to 40 m past it.
        for (float d = r.distance; d < r.distance + 47.0f; d += 2.0f)
            EXPECT_LT(std::fabs(L.At(d).curvature), 1.0f / 150.0f)
                << "ramp at " << r.distance << " is in a bend";
    }
    for (const LoopZone& z : L.loopZones) {
        ASSERT_FALSE(z.triggers.empty());
        float climb = 0, bank = 0;
        for (size_t k = 0; k < z.triggers.size(); ++k) {
            acrossRoad(z.triggers[k], "loop trigger");
            if (k > 0) {
                // Centres closer than the sum of the half lengths mean consecutive boxes overlap
                // along the road; two 10 m boxes need centres less than 10 m apart.
                EXPECT_LT(glm::distance(z.triggers[k - 1].center, z.triggers[k].center),
                          (z.triggers[k - 1].size.z + z.triggers[k].size.z) * 0.5f)
                    << "gap between loop triggers";
            }
        }
        // Climb is measured from the zone's own start, and bank by its size alone, so spirals to
        // either side qualify.
        for (float d = z.startDistance; d < z.endDistance; d += 2.0f) {
            climb = std::max(climb, L.At(d).position.y - L.At(z.startDistance).position.y);
            bank = std::max(bank, std::fabs(L.At(d).bankDegrees));
        }
        EXPECT_GT(climb, kBridgeClearance) << "a spiral climbs over its approach";
        EXPECT_GE(bank, 15.0f) << "a spiral is steeply banked";
    }
    ASSERT_GE(L.timePickups.size(), 5u);
    for (size_t k = 0; k < L.timePickups.size(); ++k) {
        const TimePickupSpot& t = L.timePickups[k];
        const size_t i = L.NearestSample(t.position);
        // Keeps the pickup's centre more than a metre inside the road's edge.
        EXPECT_LT(std::fabs(L.LateralOffset(i, t.position)), L.samples[i].width * 0.5f - 1.0f);
        if (k > 0) {
            EXPECT_LT(t.distance - L.timePickups[k - 1].distance, 220.0f);
        }
    }
}

TEST_P(EveryTrack, SceneryStandsClearOfTheRoadAndBarriers) {
    const TrackLayout& L = this->L();
    EXPECT_GT(L.scenery.size(), 60u);
    for (const SceneryPlacement& o : L.scenery) {
        EXPECT_FLOAT_EQ(o.position.y, L.terrainHeight);
        // Each object is held against the entire lap, since one planted beside a stretch of road
        // may stand in the way of another that passes nearby.
        for (const TrackSample& s : L.samples) {
            const float plan = PlanDistance(o.position, s.position);
            ASSERT_GT(plan, s.width * 0.5f + kBarrierGap + kBarrierThickness + o.radius)
                << SceneryKindName(o.kind) << " on or against the road at " << s.distance << " m";
        }
    }
    // Works out the height of the lower kerb edge on a banked road. With 7 m from centre to outer
    // kerb and a bank of 15 degrees, that edge lies about 1.8 m below the centre line.
    for (const TrackSample& s : L.samples)
        EXPECT_GT(s.position.y -
                      (s.width * 0.5f + kKerbWidth) * std::sin(glm::radians(std::fabs(s.bankDegrees))),
                  L.terrainHeight)
            << "the terrain must stay under the road";
}

// Checks one visual mesh. An ASSERT here ends only this helper, so the calling test still goes on
// to its next mesh.
void ExpectSoundMesh(const Mesh& m, const char* name) {
    ASSERT_GT(m.triangleCount(), 0u) << name;
    ASSERT_EQ(m.normals.size(), m.positions.size()) << name;
    ASSERT_EQ(m.colors.size(), m.positions.size()) << name;
    size_t agree = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        // Comes before the positions are read, because a bad index would read outside the array.
        ASSERT_LT(std::max({a, b, c}), m.positions.size()) << name;
        const Vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        // The cross product points to the side from which the corners run anticlockwise and must
        // agree with the first corner's stored normal. A triangle without area gives 0 and so
        // counts as a disagreement.
        agree += glm::dot(n, m.normals[a]) > 0 ? 1 : 0;
    }
    EXPECT_EQ(agree, m.triangleCount()) << name << ": winding and normals disagree";
}

// minUp is the smallest allowed y of a triangle's unit normal: 0.85 permits a tilt of about 32
// degrees, 0.3 one of about 73. An upside-down triangle has a negative y and fails either way.
void ExpectUpFacing(const CollisionMesh& c, const char* name, float minUp) {
    ASSERT_GT(c.triangleCount(), 0u) << name;
    for (size_t t = 0; t + 2 < c.indices.size(); t += 3) {
        ASSERT_LT(std::max({c.indices[t], c.indices[t + 1], c.indices[t + 2]}), c.positions.size()) << name;
        const Vec3 a = c.positions[c.indices[t]], b = c.positions[c.indices[t + 1]],
                   d = c.positions[c.indices[t + 2]];
        const Vec3 n = glm::cross(b - a, d - a);
        // Triangles without area have no direction, and normalising them would divide by zero.
        if (glm::length(n) < 1e-8f)
            continue;
        ASSERT_GT(glm::normalize(n).y, minUp) << name << " triangle " << t / 3 << " faces the wrong way";
    }
}

TEST_P(EveryTrack, MeshesAndCollidersAreWellFormed) {
    const TrackMeshes& m = M().meshes;
    // The entries refer to the cached meshes instead of copying them; the name serves only the
    // failure messages.
    const struct {
        const Mesh& mesh;
        const char* name;
    } meshes[] = {{m.road, "road"},           {m.kerbs, "kerbs"},        {m.offRoad, "offRoad"},
                  {m.terrain, "terrain"},     {m.barriers, "barriers"},  {m.structures, "structures"},
                  {m.boostPads, "boostPads"}, {m.jumpRamps, "jumpRamps"}};
    for (const auto& e : meshes)
        ExpectSoundMesh(e.mesh, e.name);
    // The three kinds are added up, so a map may do without one of them.
    EXPECT_GT(m.trees.triangleCount() + m.rocks.triangleCount() + m.buildings.triangleCount(), 2000u);
    for (const Vec3& n : m.road.normals)
        ASSERT_GT(n.y, 0.85f) << "road faces up";
    ExpectUpFacing(m.roadCollision, "road collision", 0.85f);
    ExpectUpFacing(m.kerbCollision, "kerb collision", 0.8f);
    ExpectUpFacing(m.offRoadCollision, "off-road collision", 0.3f);
    ASSERT_GT(m.rampCollision.triangleCount(), 0u);
    ASSERT_GT(m.barrierSegments.size(), 20u);
    for (const BarrierSegment& b : m.barrierSegments) {
        EXPECT_GT(glm::distance(b.start, b.end), 1.0f);
        EXPECT_LT(glm::distance(b.start, b.end), 40.5f);
    }
    // Every barrier segment runs beside the road at the barrier's distance.
    const TrackLayout& L = this->L();
    for (const BarrierSegment& b : m.barrierSegments) {
        const Vec3 mid = (b.start + b.end) * 0.5f;
        // Nearest in plan among the samples on the barrier's own level (a bridge may pass above).
        size_t i = 0;
        // Larger than any real distance here, so the first sample on the right level replaces it.
        float best = 1e30f;
        for (size_t k = 0; k < L.samples.size(); ++k) {
            const float d = PlanDistance(mid, L.samples[k].position);
            // The 4 m height limit rules out a road on another level even when it is closer in
            // plan.
            if (std::fabs(L.samples[k].position.y - mid.y) < 4.0f && d < best) {
                best = d;
                i = k;
            }
        }
        // Uses a horizontal sideways direction, not the sample's own right vector, which tilts
        // with the bank and would mix height into the distance.
        const float lateral = std::fabs(
            glm::dot(mid - L.samples[i].position, glm::normalize(glm::cross(kUp, L.samples[i].tangent))));
        // The expected distance runs to the middle of the barrier's thickness. The tolerance is
        // needed because a straight segment cuts across a bend: 40 m on a radius of 150 m lies
        // about 1.3 m off the arc at its middle.
        EXPECT_NEAR(lateral, L.samples[i].width * 0.5f + kBarrierGap + kBarrierThickness * 0.5f, 1.5f);
    }
}

TEST_P(EveryTrack, BuildingTwiceGivesTheSameTrack) {
    const BuiltMap& a = M();
    // Starts from the same data as the cached map, so scenery and AI line must match exactly and
    // in the same order, including anything the builder scatters.
    const TrackLayout again = BuildTrackLayout(a.data, SharedGrid());
    ASSERT_EQ(again.scenery.size(), a.layout.scenery.size());
    for (size_t k = 0; k < again.scenery.size(); ++k)
        ASSERT_EQ(again.scenery[k].position, a.layout.scenery[k].position);
    ASSERT_EQ(again.AIWaypoints, a.layout.AIWaypoints);
    // The meshes are compared by their number of triangles only.
    EXPECT_EQ(BuildTrackMeshes(again, a.data).TriangleCount(), a.meshes.TriangleCount());
}

// A map template takes its colliders from the colliders-only build and makes its visual meshes later:
// the physics must meet exactly the geometry of a full build, triangle for triangle and in order.
TEST_P(EveryTrack, CollidersOnlyBuildGivesTheFullBuildsColliders) {
    const BuiltMap& full = M();
    // Reuses the cached layout, so a difference can come only from the mesh stage.
    const TrackMeshes only = BuildTrackColliders(full.layout, full.data);
    const struct {
        const char* name;
        const CollisionMesh& got;
        const CollisionMesh& want;
    } colliders[] = {{"road", only.roadCollision, full.meshes.roadCollision},
                     {"kerbs", only.kerbCollision, full.meshes.kerbCollision},
                     {"off-road", only.offRoadCollision, full.meshes.offRoadCollision},
                     {"ramps", only.rampCollision, full.meshes.rampCollision}};
    for (const auto& c : colliders) {
        // Comparing whole arrays checks count, order and exact values together.
        EXPECT_EQ(c.got.positions, c.want.positions) << c.name;
        EXPECT_EQ(c.got.indices, c.want.indices) << c.name;
    }
    // The sizes are asserted first because the loop indexes both lists with the same k.
    ASSERT_EQ(only.barrierSegments.size(), full.meshes.barrierSegments.size());
    for (size_t k = 0; k < only.barrierSegments.size(); ++k) {
        EXPECT_EQ(only.barrierSegments[k].start, full.meshes.barrierSegments[k].start) << "barrier " << k;
        EXPECT_EQ(only.barrierSegments[k].end, full.meshes.barrierSegments[k].end) << "barrier " << k;
    }
    ASSERT_EQ(only.obstacles.size(), full.meshes.obstacles.size());
    for (size_t k = 0; k < only.obstacles.size(); ++k) {
        EXPECT_EQ(only.obstacles[k].center, full.meshes.obstacles[k].center) << "obstacle " << k;
        EXPECT_EQ(only.obstacles[k].size, full.meshes.obstacles[k].size) << "obstacle " << k;
    }
    // Colliders do not enter this count, which is how it can be zero although the collision meshes
    // above are filled.
    EXPECT_EQ(only.TriangleCount(), 0u) << "no visual mesh is made";
}

// The end of the range is excluded, so the parameters run from 0 to kMapCount - 1.
INSTANTIATE_TEST_SUITE_P(Maps, EveryTrack, ::testing::Range(0, kMapCount),
                         [](const ::testing::TestParamInfo<int>& i) {
                             // Names each run after its map, so a failure shows up as Map7 and a
                             // single map can be picked with a test filter.
                             return "Map" + std::to_string(i.param);
                         });

// Averages over the four maps of one group.
struct GroupFigures {
    float length = 0, width = 0, curvature = 0, climb = 0, features = 0;
};

TEST(TrackGroups, EachGroupIsHarderThanTheOneBefore) {
    GroupFigures g[3];
    for (int m = 0; m < kMapCount; ++m) {
        const TrackLayout& L = Map(m).layout;
        GroupFigures& f = g[m / 4];
        // Starting values outside any real height, so the first sample sets both.
        float lo = 1e9f, hi = -1e9f, bend = 0, width = 0;
        for (const TrackSample& s : L.samples) {
            lo = std::min(lo, s.position.y);
            hi = std::max(hi, s.position.y);
            // Absolute values, since bends to the left and right would otherwise cancel out.
            bend += std::fabs(s.curvature);
            width += s.width;
        }
        // Dividing each share by 4 as it is added leaves the average: laps of 800, 900, 1000 and
        // 1100 m give 950.
        f.length += L.length / 4;
        f.width += width / static_cast<float>(L.samples.size()) / 4;
        f.curvature += bend / static_cast<float>(L.samples.size()) / 4;
        f.climb += (hi - lo) / 4;
        // A loop zone weighs as much as three pads or ramps. Two pads, a ramp and a loop make 6,
        // which adds 1.5 to the group's average.
        f.features +=
            static_cast<float>(L.boostPads.size() + L.jumpRamps.size() + 3 * L.loopZones.size()) / 4;
        const TrackData& d = Map(m).data;
        // The time trial asks for less than three laps at the fastest car's top speed (48 m/s) and no
        // more than three at a crawl of 20 m/s; a survival clock starts with about a lap.
        EXPECT_GT(d.listTimeTrial, 3 * L.length / 48.0f) << "map " << m;
        // For a lap of 1200 m the time trial must lie between 75 and 180 seconds, and the survival
        // clock must start above 30 seconds but below the time trial.
        EXPECT_LT(d.listTimeTrial, 3 * L.length / 20.0f) << "map " << m;
        EXPECT_GT(d.listFirstTimeSurvival, L.length / 40.0f) << "map " << m;
        EXPECT_LT(d.listFirstTimeSurvival, d.listTimeTrial) << "map " << m;
    }
    // Fixed limits for the widest and narrowest groups; the loop below compares only neighbours
    // and would accept any scale.
    EXPECT_GE(g[0].width, 16.0f);
    EXPECT_LE(g[2].width, 13.0f);
    for (int k = 1; k < 3; ++k) {
        EXPECT_GT(g[k].length, g[k - 1].length) << "group " << k;
        EXPECT_LT(g[k].width, g[k - 1].width) << "group " << k;
        EXPECT_GT(g[k].curvature, g[k - 1].curvature) << "group " << k;
        EXPECT_GT(g[k].climb, g[k - 1].climb) << "group " << k;
        EXPECT_GT(g[k].features, g[k - 1].features) << "group " << k;
    }
}

} // namespace
} // namespace qv::game
