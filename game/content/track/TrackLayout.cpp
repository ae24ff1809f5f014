/*
 * Turns a circuit's control points and the shared start grid into everything the race places in
 * the world. A spline through the points is resampled at equal distances, and each sample then
 * gets its road frame and curvature. All later steps read those samples: bridges, checkpoints, the
 * bots' line, pads, ramps, loop zones, pickups and scenery. The steps depend on their order, as
 * terrain height needs the finished frames and bridge detection needs the terrain height.
 * Positions along the lap are metres from the start line and wrap round, since the road is a
 * closed loop.
 */
#include "game/content/track/TrackLayout.h"

#include "game/content/track/PlanGrid.h"

#include <algorithm>

#include <cmath>
#include <random>

namespace qv::game {

namespace {

// A target, not the exact spacing: the builder adjusts it so that a whole number of samples fills
// the lap.
constexpr float kSampleSpacing = 2.0f;     // metres between centre-line samples
// Finer than the sample spacing, so straight interpolation between dense points stays close to the
// curve.
constexpr float kDenseStep = 0.4f;         // metres between points of the dense spline walk
constexpr float kCheckpointEvery = 110.0f; // metres
constexpr float kPickupEvery = 150.0f;     // metres between survival time pickups
constexpr float kBoostPadLength = 8.0f;
constexpr float kJumpRampLength = 7.0f;
constexpr float kLoopTriggerLength = 10.0f;
constexpr float kRacingLineGain = 220.0f; // lateral metres per 1/m of smoothed curvature
constexpr float kStandRadius = 11.0f;     // a grandstand is 21 m long, 8 m deep
constexpr int kMaxExtraStands = 6;        // grandstands beyond the four at the start

// The slope is zero at 0 and 1, so width and bank pass through each control point without a kink.
// A quarter of the way gives 0.156.
float Smooth(float t) {
    return t * t * (3 - 2 * t);
}

// Centripetal Catmull-Rom (Barry-Goldman) between p1 and p2 at u in [0, 1].
Vec3 CatmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u) {
    // Square roots of the distances make the spline centripetal, which avoids loops and cusps
    // where control points are unevenly spaced. The floor keeps knots apart, so no division below
    // is by zero.
    auto knot = [](Vec3 a, Vec3 b) { return std::max(1e-4f, std::sqrt(glm::distance(a, b))); };
    const float t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
    // Maps u to the middle knot span: u = 0 gives exactly p1 and u = 1 gives p2, so the road
    // passes through its control points.
    const float t = t1 + (t2 - t1) * u;
    const Vec3 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
    const Vec3 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
    const Vec3 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
    const Vec3 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
    const Vec3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
    return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

// Brings an angle into -pi..pi, so a heading change takes the short way round: 350 degrees becomes
// -10.
float WrapAngle(float radians) {
    while (radians > glm::pi<float>())
        radians -= glm::two_pi<float>();
    while (radians < -glm::pi<float>())
        radians += glm::two_pi<float>();
    return radians;
}

// Zero points along +Z and 90 degrees along +X, the same sense as a yaw about +Y. Height is
// ignored.
float Heading(Vec3 v) {
    return Atan2(v.x, v.z);
}

// Index `k` steps from `i` round a closed loop of `count` samples.
size_t Step(size_t i, int k, size_t count) {
    // Signed arithmetic lets k be negative, and the second modulo lifts a negative remainder:
    // Step(1, -3, 100) is 98.
    const long long n = static_cast<long long>(count);
    return static_cast<size_t>(((static_cast<long long>(i) + k) % n + n) % n);
}

// The columns send local x to the road's right, y to its up and z along the lap. They must be
// perpendicular unit vectors with up = tangent x right, or the matrix is no rotation.
Quat FrameRotation(const TrackSample& s) {
    return glm::normalize(glm::quat_cast(glm::mat3(s.right, s.up, s.tangent)));
}

// Places a box in the road's own frame, so it follows slope and bank; size holds full extents, not
// halves. yawDegrees keeps just the compass heading of the road.
OrientedBox BoxOn(const TrackSample& s, Vec3 localCenter, Vec3 size) {
    OrientedBox b;
    b.center = s.position + s.right * localCenter.x + s.up * localCenter.y + s.tangent * localCenter.z;
    b.rotation = FrameRotation(s);
    b.size = size;
    b.yawDegrees = glm::degrees(Heading(s.tangent));
    return b;
}

// Shortest way round the lap between two distances that both lie in 0..length: on 1000 m, 10 and
// 990 are 20 apart.
float CyclicGap(float a, float b, float length) {
    const float d = std::fabs(a - b);
    return std::min(d, length - d);
}

// Points of the dense walk along the spline, with width and bank eased between control points.
struct DensePoint {
    Vec3 position;
    float width, bank;
};

// Each piece runs from its control point up to just before the next one, which opens the following
// piece. So no point appears twice and the last piece leads back to the first point.
std::vector<DensePoint> WalkSpline(const std::vector<TrackControlPoint>& cps) {
    std::vector<DensePoint> dense;
    const size_t n = cps.size();
    for (size_t i = 0; i < n; ++i) {
        const TrackControlPoint& c0 = cps[(i + n - 1) % n];
        const TrackControlPoint& c1 = cps[i];
        const TrackControlPoint& c2 = cps[(i + 1) % n];
        const TrackControlPoint& c3 = cps[(i + 2) % n];
        // A 10 m gap gives 25 steps. The count comes from the straight distance, so on a bend the
        // real steps are somewhat longer than kDenseStep.
        const int steps =
            std::max(4, static_cast<int>(std::ceil(glm::distance(c1.position, c2.position) / kDenseStep)));
        for (int k = 0; k < steps; ++k) {
            const float u = static_cast<float>(k) / static_cast<float>(steps);
            const float e = Smooth(u);
            dense.push_back({CatmullRom(c0.position, c1.position, c2.position, c3.position, u),
                             c1.width + (c2.width - c1.width) * e,
                             c1.bankDegrees + (c2.bankDegrees - c1.bankDegrees) * e});
        }
    }
    return dense;
}

// Averages each value with radius neighbours on both sides, wrapping at the ends so that the start
// line leaves no seam. It writes to a copy, as smoothing in place would feed averaged values into
// later sums.
std::vector<float> BoxFilter(const std::vector<float>& v, int radius) {
    const int n = static_cast<int>(v.size());
    std::vector<float> out(v.size());
    for (int i = 0; i < n; ++i) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k)
            sum += v[static_cast<size_t>(((i + k) % n + n) % n)];
        out[static_cast<size_t>(i)] = sum / static_cast<float>(2 * radius + 1);
    }
    return out;
}

// Lowest height of the road's outer kerb edge at a sample, for the terrain plane beneath everything.
float LowestEdge(const TrackSample& s) {
    // Bank lowers one edge whichever way the road rolls, hence the absolute value.
    return s.position.y - (s.width * 0.5f + kKerbWidth) * Sin(glm::radians(std::fabs(s.bankDegrees)));
}

// One seed gives one sequence, so the number and order of draws decide the whole placement; an
// extra draw anywhere shifts all scenery after it. Next keeps the top 24 bits, which a float holds
// exactly, so the result stays below 1.
class SceneryRandom {
public:
    explicit SceneryRandom(uint32_t seed) : _engine(seed) {}
    /// Uniform in [0, 1); spelled out so that every platform places the same scenery.
    float Next() { return static_cast<float>(_engine() >> 8) * (1.0f / 16777216.0f); }
    float Range(float a, float b) { return a + (b - a) * Next(); }

private:
    std::mt19937 _engine;
};

} // namespace

bool OrientedBox::Contains(Vec3 p) const {
    // The inverse rotation brings the point into the box's own axes, where the test is three
    // comparisons. Points on a face count as inside.
    const Vec3 local = glm::inverse(rotation) * (p - center);
    return std::fabs(local.x) <= size.x * 0.5f && std::fabs(local.y) <= size.y * 0.5f &&
           std::fabs(local.z) <= size.z * 0.5f;
}

// Blends the two samples round a distance, which may be negative or beyond one lap. With 2 m
// spacing, 5 m lies halfway between samples 2 and 3. A layout without samples gives a default
// sample.
TrackSample TrackLayout::At(float distance) const {
    if (samples.empty())
        return {};
    float d = std::fmod(distance, length);
    // fmod keeps the sign, so -50 on a 1000 m lap becomes 950; the grandstands before the line
    // rely on this.
    if (d < 0)
        d += length;
    const float f = d / spacing;
    // The modulo catches a quotient that rounds up to the sample count at the very end of the lap.
    const size_t i = static_cast<size_t>(f) % samples.size();
    const size_t j = (i + 1) % samples.size();
    const float t = f - std::floor(f);
    const TrackSample& a = samples[i];
    const TrackSample& b = samples[j];
    TrackSample s;
    s.position = glm::mix(a.position, b.position, t);
    s.tangent = glm::normalize(glm::mix(a.tangent, b.tangent, t));
    s.right = glm::normalize(glm::mix(a.right, b.right, t));
    // Blending two frames leaves right slightly off perpendicular. Taking out its part along the
    // tangent restores that, so the cross product below is a unit vector.
    s.right = glm::normalize(s.right - s.tangent * glm::dot(s.right, s.tangent));
    s.up = glm::cross(s.tangent, s.right);
    s.width = a.width + (b.width - a.width) * t;
    s.bankDegrees = a.bankDegrees + (b.bankDegrees - a.bankDegrees) * t;
    s.curvature = a.curvature + (b.curvature - a.curvature) * t;
    s.distance = d;
    return s;
}

// Walks the whole lap and compares squared 3D distances, so where the road crosses itself the
// height tells the levels apart. Ties go to the earlier sample, and an empty layout gives 0.
size_t TrackLayout::NearestSample(Vec3 p) const {
    size_t best = 0;
    float bestD = 1e30f;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Vec3 d = samples[i].position - p;
        const float dd = glm::dot(d, d);
        if (dd < bestD) {
            bestD = dd;
            best = i;
        }
    }
    return best;
}

// Signed metres across the road, positive to the right, measured along the banked surface. The
// index must be a valid sample.
float TrackLayout::LateralOffset(size_t i, Vec3 p) const {
    return glm::dot(p - samples[i].position, samples[i].right);
}

TrackLayout BuildTrackLayout(const TrackData& data, const StartGrid& grid) {
    TrackLayout L;
    if (data.points.size() < 4)
        return L;

    // 1. Centre line: dense walk, then equal spacing by arc length.
    const std::vector<DensePoint> dense = WalkSpline(data.points);
    // along[i] is the distance walked to dense point i. The extra entry closes the loop back to
    // point 0 and so holds the lap length.
    std::vector<float> along(dense.size() + 1, 0);
    for (size_t i = 0; i < dense.size(); ++i)
        along[i + 1] = along[i] + glm::distance(dense[i].position, dense[(i + 1) % dense.size()].position);
    const float total = along.back();
    // Rounding to a whole count and dividing again makes the samples meet evenly at the line: a
    // 999 m lap gets 500 samples 1.998 m apart.
    const size_t count = std::max<size_t>(8, static_cast<size_t>(std::lround(total / kSampleSpacing)));
    L.length = total;
    L.spacing = total / static_cast<float>(count);
    L.samples.resize(count);
    size_t seg = 0;
    for (size_t k = 0; k < count; ++k) {
        const float s = static_cast<float>(k) * L.spacing;
        // Distances only grow from one sample to the next, so seg never goes back and one pass
        // over the dense points is enough.
        while (seg + 1 < dense.size() && along[seg + 1] <= s)
            ++seg;
        const DensePoint& a = dense[seg];
        const DensePoint& b = dense[(seg + 1) % dense.size()];
        const float span = along[seg + 1] - along[seg];
        // Two dense points at the same place give a zero span; the guard then takes the first of
        // them.
        const float t = span > 1e-6f ? (s - along[seg]) / span : 0;
        TrackSample& out = L.samples[k];
        out.position = glm::mix(a.position, b.position, t);
        out.width = a.width + (b.width - a.width) * t;
        out.bankDegrees = a.bank + (b.bank - a.bank) * t;
        out.distance = s;
    }

    // 2. Frames and curvature.
    for (size_t k = 0; k < count; ++k) {
        TrackSample& s = L.samples[k];
        // The direction comes from the neighbours on both sides, so every position has to be set
        // before this loop starts.
        const Vec3 prev = L.samples[(k + count - 1) % count].position;
        const Vec3 next = L.samples[(k + 1) % count].position;
        s.tangent = glm::normalize(next - prev);
        Vec3 flatRight = glm::cross(kUp, s.tangent);
        // A vertical tangent has no horizontal right, so a fixed one stands in and avoids
        // normalizing a zero vector.
        flatRight = glm::length(flatRight) > 1e-5f ? glm::normalize(flatRight) : kRight;
        const Vec3 flatUp = glm::cross(s.tangent, flatRight);
        const float b = glm::radians(s.bankDegrees);
        // Positive bank tips the right vector down: at 10 degrees it is 0.985 of flatRight minus
        // 0.174 of flatUp.
        s.right = glm::normalize(flatRight * Cos(b) - flatUp * Sin(b));
        s.up = glm::cross(s.tangent, s.right);
    }
    // A loop of its own, because it reads the finished tangents of both neighbours. Curvature is
    // heading change per metre, positive in right-hand bends: 0.08 rad across 4 m is 0.02, a bend
    // of 50 m radius.
    for (size_t k = 0; k < count; ++k) {
        const float h0 = Heading(L.samples[(k + count - 1) % count].tangent);
        const float h1 = Heading(L.samples[(k + 1) % count].tangent);
        L.samples[k].curvature = WrapAngle(h1 - h0) / (2 * L.spacing);
    }

    float lowest = 1e30f;
    float widest = 0;
    for (const TrackSample& s : L.samples) {
        lowest = std::min(lowest, LowestEdge(s));
        widest = std::max(widest, s.width);
    }
    // The margin keeps the flat terrain from touching the lowest road edge.
    L.terrainHeight = lowest - 0.4f;

    // 3. Where the road runs over itself: no embankment there (a deck on pillars instead), and no
    //    checkpoint box that would reach the other level.
    const PlanGrid planGrid(L.samples, 16.0f);
    // Plan width of the slope from road to terrain, half a metre for each metre of height plus
    // 0.5: a road 6 m up needs 3.5 m.
    const auto embankment = [&](const TrackSample& s) {
        return 0.5f * (s.position.y - L.terrainHeight) + 0.5f;
    };
    std::vector<uint8_t> over(count, 0), under(count, 0);
    // The other road's width is unknown until a sample is found, so the search assumes the widest
    // one; the exact test inside uses the real width.
    const float reachOther = widest * 0.5f + kBarrierGap + 1.0f;
    for (size_t i = 0; i < count; ++i) {
        const TrackSample& a = L.samples[i];
        const float reach = a.width * 0.5f + kBarrierGap + 1.0f + embankment(a) + reachOther;
        planGrid.ForEachNear(a.position, reach, [&](size_t j) {
            const TrackSample& b = L.samples[j];
            // Only a drop of at least 3 m counts as another level. Samples less than 40 m apart
            // along the lap are skipped, or a steep slope would be taken for a bridge over itself.
            if (a.position.y - b.position.y < 3.0f || CyclicGap(a.distance, b.distance, L.length) < 40.0f)
                return;
            const float plan = glm::length(Vec2(a.position.x - b.position.x, a.position.z - b.position.z));
            if (plan <
                a.width * 0.5f + kBarrierGap + 1.0f + embankment(a) + b.width * 0.5f + kBarrierGap + 1.0f) {
                over[i] = 1;
                under[j] = 1;
            }
        });
    }
    L.overpass.assign(count, 0);
    // Widens each crossing by three samples, about 6 m, at both ends so that the deck reaches past
    // the road below.
    for (size_t i = 0; i < count; ++i)
        for (int k = -3; k <= 3; ++k)
            if (over[Step(i, k, count)])
                L.overpass[i] = 1;
    // Looks about 12 m each way and counts both levels, since a tall box on either one could reach
    // the other.
    const auto nearBridge = [&](size_t i) {
        for (int k = -6; k <= 6; ++k) {
            const size_t j = Step(i, k, count);
            if (over[j] || under[j])
                return true;
        }
        return false;
    };

    // 4. Checkpoints, evenly spread, the last on the start/finish line.
    const int checkpointCount = std::clamp(static_cast<int>(std::lround(L.length / kCheckpointEvery)), 8, 40);
    for (int c = 0; c < checkpointCount; ++c) {
        size_t i = c + 1 == checkpointCount
                       ? 0
                       : static_cast<size_t>(std::lround(L.length * static_cast<float>(c + 1) /
                                                         static_cast<float>(checkpointCount) / L.spacing)) %
                             count;
        // Slides a checkpoint forward off a bridge, at most 20 samples or about 40 m. One that is
        // still near a bridge gets the low box below. The last checkpoint never moves, as it marks
        // the line.
        for (int tries = 0; c + 1 < checkpointCount && tries < 20 && nearBridge(i); ++tries)
            i = (i + 1) % count;
        const TrackSample& s = L.samples[i];
        const float span = s.width + 2 * kBarrierGap + 1.0f;
        // Tall enough that a car flying off a jump ramp still passes through it, except by a bridge,
        // where it must not reach the other level.
        const float height = nearBridge(i) ? 7.0f : 30.0f;
        // The centre sits 1.5 m above the road, so the low box covers -2 to 5 m and the tall one
        // -13.5 to 16.5 m.
        L.Checkpoints.push_back(BoxOn(s, {0, 1.5f, 0}, {span, height, 4.0f}));
    }
    L.startLine =
        BoxOn(L.samples[0], {0, 1.5f, 0}, {L.samples[0].width + 2 * kBarrierGap + 1.0f, 7.0f, 1.0f});

    // 5. Racing line: towards the inside of each bend, eased in and out by smoothing the curvature.
    std::vector<float> curvature(count);
    for (size_t i = 0; i < count; ++i)
        curvature[i] = L.samples[i].curvature;
    // About 16 m each way, 8 samples at 2 m spacing. Filtering twice weights near samples more
    // than far ones, so the line starts moving before the bend does.
    const int radius = std::max(1, static_cast<int>(std::lround(16.0f / L.spacing)));
    curvature = BoxFilter(BoxFilter(curvature, radius), radius);
    std::vector<float> offset(count);
    for (size_t i = 0; i < count; ++i) {
        // Keeps 2.2 m to the road edge: on a 14 m road the line may move 4.8 m. Smoothed curvature
        // of 0.01 asks for 2.2 m; 0.05 asks for 11 m and is cut to 4.8. Right bends are positive
        // and so is right, which puts the offset on the inside.
        const float room = std::max(0.0f, L.samples[i].width * 0.5f - 2.2f);
        offset[i] = std::clamp(kRacingLineGain * curvature[i], -room, room);
    }
    // The clamp leaves corners where it starts and stops; a shorter filter rounds them off.
    offset = BoxFilter(offset, std::max(1, radius / 2));
    // The first waypoint lies just past the line; the last one no nearer than 4 m before the first.
    for (float d = 8.0f; d < L.length + 4.0f;) {
        const size_t i = static_cast<size_t>(d / L.spacing) % count;
        const TrackSample& s = L.samples[i];
        L.AIWaypoints.push_back(s.position + s.right * offset[i]);
        // Bends tighter than 70 m radius get waypoints every 6 m instead of 8, so straight lines
        // between them cut less of the curve.
        d += std::fabs(curvature[i]) > 1.0f / 70.0f ? 6.0f : 8.0f;
    }

    // 6. The shared grid, moved along x only.
    L.StartAngleDegree = grid.StartAngleDegree;
    for (Vec3 p : grid.StartPositions)
        L.StartPositions.push_back(p + Vec3(data.listExtraPositionXStart, 0, 0));

    // 7. Boost pads, jump ramps, loop zones.
    for (const BoostPadData& b : data.boostPads) {
        TrackPad pad;
        // A distance beyond the lap wraps round. It marks the pad's start, while the pose is taken
        // half a length further on, at the pad's middle.
        pad.distance = std::fmod(b.distance, L.length);
        const TrackSample s = L.At(pad.distance + kBoostPadLength * 0.5f);
        pad.size = {std::min(5.0f, s.width * 0.4f), kBoostPadLength};
        // Keeps the whole pad on the road with 0.3 m to spare. On a 14 m road the pad is 5 m wide
        // and may sit 4.2 m off centre, so an offset of 6 becomes 4.2.
        const float room = std::max(0.0f, s.width * 0.5f - pad.size.x * 0.5f - 0.3f);
        pad.offset = std::clamp(b.offset, -room, room);
        // Lifted 3 cm so that the pad and the road do not share one surface.
        pad.pose = {s.position + s.right * pad.offset + s.up * 0.03f, FrameRotation(s)};
        pad.trigger = BoxOn(s, {pad.offset, 1.0f, 0}, {pad.size.x, 2.0f, pad.size.y});
        L.boostPads.push_back(pad);
    }
    for (const JumpRampData& j : data.jumpRamps) {
        TrackPad ramp;
        ramp.distance = std::fmod(j.distance, L.length);
        const TrackSample s = L.At(ramp.distance + kJumpRampLength * 0.5f);
        ramp.size = {std::min(8.0f, s.width * 0.6f), kJumpRampLength};
        // Same rule as for the pads: on a 14 m road the ramp is 8 m wide, which leaves 2.7 m to
        // either side.
        const float room = std::max(0.0f, s.width * 0.5f - ramp.size.x * 0.5f - 0.3f);
        ramp.offset = std::clamp(j.offset, -room, room);
        ramp.pose = {s.position + s.right * ramp.offset, FrameRotation(s)};
        ramp.trigger =
            BoxOn(s, {ramp.offset, kJumpRampHeight * 0.5f + 1.0f, 0}, {ramp.size.x, 2.5f, ramp.size.y});
        L.jumpRamps.push_back(ramp);
    }
    for (const LoopZoneData& z : data.loopZones) {
        LoopZone zone;
        zone.startDistance = std::min(z.startDistance, L.length);
        // Limits a zone to one lap, so its triggers never cover the same road twice. An end past
        // the line is kept, since At wraps it.
        zone.endDistance = std::min(z.endDistance, zone.startDistance + L.length);
        // Straight boxes cannot follow a bend, so the zone is cut into pieces of at most 10 m: 35
        // m gives four of 8.75 m, each with its box centred on its middle.
        const int pieces = std::max(
            1, static_cast<int>(std::ceil((zone.endDistance - zone.startDistance) / kLoopTriggerLength)));
        const float piece = (zone.endDistance - zone.startDistance) / static_cast<float>(pieces);
        for (int p = 0; p < pieces; ++p) {
            const TrackSample s = L.At(zone.startDistance + piece * (static_cast<float>(p) + 0.5f));
            // A hair longer than a piece so that no gap opens between neighbours on the curve.
            zone.triggers.push_back(
                BoxOn(s, {0, 1.5f, 0}, {s.width + 2 * kBarrierGap + 1.0f, 7.0f, piece + 0.6f}));
        }
        L.loopZones.push_back(std::move(zone));
    }

    // 8. Time pickups for survival, kept off the ramps (the car is in the air there).
    int side = 1;
    // Starts 75 m after the line and stops 20 m before it; a 1000 m lap gets seven pickups, on
    // alternating sides a quarter of the road width from the centre.
    for (float d = kPickupEvery * 0.5f; d < L.length - 20.0f; d += kPickupEvery) {
        float at = d;
        // A pickup within 30 m of a ramp's start moves to 35 m past it. Ramps are checked in list
        // order, and later ones see the moved position.
        for (const TrackPad& r : L.jumpRamps)
            if (CyclicGap(at, r.distance, L.length) < 30.0f)
                at = r.distance + 35.0f;
        const TrackSample s = L.At(at);
        L.timePickups.push_back({at, s.position + s.right * (side * s.width * 0.25f) + s.up * 1.2f});
        side = -side;
    }

    // 9. Scenery, clear of the road, its barriers and embankments, and of each other.
    SceneryRandom rng(data.scenery.seed);
    std::vector<SceneryPlacement> placed;
    // `r` keeps the object off the road; `rObject` keeps objects apart.
    const auto clear = [&](Vec3 p, float r, float rObject) {
        bool ok = true;
        // The search radius must cover the largest distance tested inside. The extra 20 m stand
        // for the embankment, enough for road up to 40 m above the terrain.
        planGrid.ForEachNear(p, r + widest * 0.5f + kBarrierGap + 2.0f + 20.0f, [&](size_t j) {
            const TrackSample& s = L.samples[j];
            const float plan = glm::length(Vec2(p.x - s.position.x, p.z - s.position.z));
            if (plan < s.width * 0.5f + kBarrierGap + 1.5f + embankment(s) + r)
                ok = false;
        });
        // The factor lets neighbours overlap a little: two objects of radius 5 need 8 m between
        // centres, not 10.
        for (const SceneryPlacement& o : placed)
            if (glm::length(Vec2(p.x - o.position.x, p.z - o.position.z)) < (rObject + o.radius) * 0.8f)
                return false;
        return ok;
    };
    const auto faceRoad = [&](Vec3 p, const TrackSample& s) {
        return glm::degrees(Atan2(s.position.x - p.x, s.position.z - p.z));
    };
    // Grandstands line the start straight on both sides first.
    const bool hasStands = std::find(data.scenery.kinds.begin(), data.scenery.kinds.end(),
                                     SceneryKind::Stand) != data.scenery.kinds.end();
    if (hasStands) {
        // These spots are 50 m before the line and 30 m after it. One that is not clear is left
        // out, not moved.
        for (float d : {-50.0f, 30.0f})
            for (int sd : {-1, 1}) {
                const TrackSample s = L.At(d);
                const float reach = s.width * 0.5f + kBarrierGap + 2.0f + embankment(s) + kStandRadius;
                // Flattened so that bank does not shorten the distance to the road; the height is
                // set from the terrain afterwards.
                Vec3 flatRight = glm::normalize(Vec3(s.right.x, 0, s.right.z));
                Vec3 p = s.position + flatRight * (static_cast<float>(sd) * reach);
                p.y = L.terrainHeight;
                if (clear(p, kStandRadius, kStandRadius))
                    placed.push_back({SceneryKind::Stand, p, faceRoad(p, s), 1.0f, kStandRadius});
            }
    }
    // An upper limit, not a promise: 1800 m at density 1 gives 200 tries, and an object that finds
    // no free spot is dropped.
    const int wanted = static_cast<int>(data.scenery.density * L.length / 9.0f);
    int stands = 0;
    for (int n = 0; n < wanted; ++n) {
        SceneryKind kind =
            data.scenery
                .kinds[static_cast<size_t>(rng.Next() * static_cast<float>(data.scenery.kinds.size())) %
                       data.scenery.kinds.size()];
        // A few grandstands round the lap; past that the pick falls to the map's other kinds.
        if (kind == SceneryKind::Stand && ++stands > kMaxExtraStands) {
            // Ends up with the last kind in the list that is not a stand, or pine when the map
            // lists nothing but stands.
            kind = SceneryKind::Pine;
            for (SceneryKind k : data.scenery.kinds)
                if (k != SceneryKind::Stand)
                    kind = k;
        }
        // Each attempt draws a new place, side and size. After four failures the object is given
        // up, which keeps crowded maps from looping for long.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const TrackSample s = L.At(rng.Range(0, L.length));
            const float sd = rng.Next() < 0.5f ? -1.0f : 1.0f;
            float scale = rng.Range(0.8f, 1.5f);
            float r = 2.8f * scale;
            // The product of two draws leans towards zero, so scenery gathers near the road: the
            // average is 20 m, with rare objects close to 80.
            float extra = rng.Next() * rng.Next() * 80.0f;
            if (kind == SceneryKind::Rock) {
                scale = rng.Range(1.0f, 2.6f);
                r = 1.6f * scale;
            }
            if (kind == SceneryKind::Building) {
                scale = rng.Range(0.9f, 2.0f);
                r = 7.1f * scale + 2.9f; // half the diagonal of the largest footprint
                extra += 10.0f;
            }
            if (kind == SceneryKind::Stand) {
                scale = 1.0f;
                r = kStandRadius;
                extra = rng.Range(0, 3);
            }
            const Vec3 flatRight = glm::normalize(Vec3(s.right.x, 0, s.right.z));
            // Leaves half a metre more than clear asks for at this sample, so a rejection comes
            // from another stretch of road or from an object already placed.
            const float reach = s.width * 0.5f + kBarrierGap + 2.0f + embankment(s) + r + extra;
            Vec3 p = s.position + flatRight * (sd * reach);
            p.y = L.terrainHeight;
            if (!clear(p, r, r))
                continue;
            const bool faces = kind == SceneryKind::Stand || kind == SceneryKind::Building;
            // Stands and buildings turn their local +Z to the road. The other kinds draw a random
            // yaw, the one draw made only after a spot is accepted.
            placed.push_back({kind, p, faces ? faceRoad(p, s) : rng.Range(0, 360), scale, r});
            break;
        }
    }
    L.scenery = std::move(placed);
    return L;
}

} // namespace qv::game
