/*
 * Turns a track layout into triangle meshes for drawing and simpler geometry for collision. One
 * builder walks the circuit in fixed steps (road, kerbs, run-off, terrain, barriers, gantry,
 * bridges, pads, ramps, scenery), each adding to the same result. The steps share helpers that
 * place points across the road from a sample, so neighbouring strips meet on the same edges
 * without being stitched together. Two entry points run that walk: one makes visuals and
 * colliders, the other drops the visuals but computes the collision geometry from the same
 * numbers. Colour and shape variation comes from an integer hash of indices, so equal input gives
 * equal output.
 */
#include "game/content/track/TrackMeshes.h"

#include "game/content/track/LowPolyShapes.h"
#include "game/content/track/PlanGrid.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace qv::game {

namespace {

// Colours that do not vary by map. Ground, barrier, foliage, rock and building colours come from
// the track's palette instead.
const Vec3 kAsphalt{0.27f, 0.28f, 0.30f};
const Vec3 kMarking{0.93f, 0.93f, 0.90f};
const Vec3 kKerbRed{0.82f, 0.10f, 0.08f};
const Vec3 kKerbWhite{0.95f, 0.95f, 0.95f};
const Vec3 kConcrete{0.70f, 0.70f, 0.68f};
constexpr float kDeckDepth = 0.8f; // thickness of a bridge deck under its road

// Small stable hash in [0, 1) for colour variation.
float Hash01(uint32_t k) {
    // The shifts and multiplications wrap in 32 bits, so the result depends on k alone. An input
    // of 0 yields 0.
    k ^= k >> 16;
    k *= 0x7feb352du;
    k ^= k >> 15;
    k *= 0x846ca68bu;
    k ^= k >> 16;
    // Only 24 bits are kept because a float holds 24 bits of precision: the largest result is
    // 16777215 / 16777216, which stays below 1. Dividing the full 32 bits could round up to
    // exactly 1.
    return static_cast<float>(k & 0xffffff) / 16777216.0f;
}

// Horizontal direction to the right of the driving direction, ignoring banking. Run-off,
// embankments and barriers step outwards along it so they stay level where the road is tilted.
Vec3 FlatRight(const TrackSample& s) {
    const Vec3 r = glm::cross(kUp, s.tangent);
    // A tangent that points straight up or down has no horizontal right; normalizing the near-zero
    // cross product would give NaN, so a fixed axis is used.
    return glm::length(r) > 1e-5f ? glm::normalize(r) : kRight;
}

// Cross-section points of the road at sample s, `x` metres to the right on the banked surface.
Vec3 Surface(const TrackSample& s, float x, float lift = 0) {
    // Both offsets follow the banked frame, so lift moves along the surface normal and not
    // straight up.
    return s.position + s.right * x + s.up * lift;
}

// Rotation is applied first, then translation, so local coordinates are measured from the pose's
// centre.
Mat4 PoseMatrix(const Pose& p) {
    return glm::translate(Mat4(1), p.position) * glm::mat4_cast(p.rotation);
}

// Joins two equally long rows of points into a strip, two triangles per step. Pass the left row as
// a and the right row as b, seen in the driving direction, or the faces point down. A closed strip
// joins its last pair back to the first without duplicating vertices; an open one of n pairs has n
// - 1 quads.
void AddCollisionStrip(CollisionMesh& c, const std::vector<Vec3>& a, const std::vector<Vec3>& b,
                       bool closed) {
    // Indices are relative to the whole mesh, so the vertex count must be read before the new
    // points are added.
    const uint32_t base = static_cast<uint32_t>(c.positions.size());
    const uint32_t n = static_cast<uint32_t>(a.size());
    for (uint32_t i = 0; i < n; ++i) {
        c.positions.push_back(a[i]);
        c.positions.push_back(b[i]);
    }
    const uint32_t quads = closed ? n : n - 1;
    for (uint32_t i = 0; i < quads; ++i) {
        const uint32_t j = (i + 1) % n;
        // Pairs are interleaved: with base 100, step i = 3 uses vertices 106 and 107, and the next
        // pair is 108 and 109.
        const uint32_t a0 = base + 2 * i, b0 = a0 + 1, a1 = base + 2 * j, b1 = a1 + 1;
        // Same winding as the visual strips: cross(a1 - a0, b1 - a0) faces up for a left-to-right strip.
        c.indices.insert(c.indices.end(), {a0, a1, b1, a0, b1, b0});
    }
}

// Copies positions and indices only; normals and colours have no use in collision. The source
// indices start at 0, so they are shifted past the vertices already present.
void AppendCollision(CollisionMesh& c, const Mesh& m) {
    const uint32_t base = static_cast<uint32_t>(c.positions.size());
    c.positions.insert(c.positions.end(), m.positions.begin(), m.positions.end());
    for (uint32_t i : m.indices)
        c.indices.push_back(base + i);
}

// Holds the state shared by the build steps: the layout and palette by reference, the sample count
// and the result being filled. The layout and data must outlive the builder, and the layout's
// overpass list needs one entry per sample because it is read with the same index.
class Builder {
public:
    // Without `visuals` only the colliders, barrier segments and obstacles are made, in the same order
    // and from the same numbers as a full build, so both give identical collision geometry.
    Builder(const TrackLayout& layout, const TrackData& data, bool visuals)
        : L(layout), P(data.palette), n(layout.samples.size()), grid(layout.samples, 16.0f),
          visuals(visuals) {}

    // Call once per builder, since the result is moved out at the end. Pads and scenery contribute
    // no colliders and are skipped whole in a collider build; the other steps run in both modes
    // and test the flag inside.
    TrackMeshes Build() {
        Road();
        Kerbs();
        OffRoad();
        Terrain();
        Barriers();
        Gantry();
        Bridges();
        if (visuals)
            Pads();
        Ramps();
        if (visuals)
            Scenery();
        return std::move(M);
    }

private:
    // Wraps the index, so i + 1 at the last sample gives sample 0 and closes the circuit.
    const TrackSample& S(size_t i) const { return L.samples[i % n]; }
    float Half(size_t i) const { return S(i).width * 0.5f; }
    // Outer edge of the kerb, then flat run-off outwards.
    Vec3 KerbOuter(size_t i, float side) const { return Surface(S(i), side * (Half(i) + kKerbWidth), 0.08f); }
    // Point on the run-off, out metres beyond the kerb. It follows the banking as far as the
    // kerb's outer edge and then runs level, so a whole cross-section of run-off has one height.
    // On a flat 14 m road, side 1 and out 4.5 gives 7 + 1 + 4.5 = 12.5 m from the centre line, the
    // inner face of the barrier.
    Vec3 RunoffAt(size_t i, float side, float out) const {
        Vec3 p = Surface(S(i), side * (Half(i) + kKerbWidth));
        return p + FlatRight(S(i)) * (side * out);
    }

    // Collision uses one quad across the full width per sample step, while the drawn road is cut
    // into coloured bands. Paint is visual only, so it cannot disturb the wheels.
    void Road() {
        std::vector<Vec3> left(n), right(n);
        for (size_t i = 0; i < n; ++i) {
            left[i] = Surface(S(i), -Half(i));
            right[i] = Surface(S(i), Half(i));
        }
        AddCollisionStrip(M.roadCollision, left, right, true);
        if (!visuals)
            return;
        M.road.positions.reserve(n * 24);
        // Height of the painted chequers and grid boxes above the asphalt, which would otherwise
        // flicker against paint in the same plane.
        const float lift = 0.012f;
        for (size_t i = 0; i < n; ++i) {
            const TrackSample& a = S(i);
            const TrackSample& b = S(i + 1);
            const float ha = Half(i), hb = Half(i + 1);
            const float tone = 0.95f + 0.1f * Hash01(static_cast<uint32_t>(i));
            const Vec4 asphalt = Rgb(kAsphalt, tone);
            const Vec4 line = Rgb(kMarking);
            // Three samples painted, three plain: about 6 m on and 6 m off at 2 m spacing. If the
            // sample count is not a multiple of 6, the pattern is cut short at the start line.
            const bool dash = (i % 6) < 3;
            // Bands from left to right, as fractions of the half width plus fixed line widths.
            struct Band {
                float a0, b0, a1, b1;
                Vec4 color;
                float lift;
            };
            // The bands share their edges and do not overlap, so they need no height offset. On a
            // 14 m road the left line covers -7 to -6.7 and the asphalt -6.7 to -0.12. Where the
            // width changes between samples only the asphalt stretches; the lines keep their
            // width.
            const Band bands[] = {
                {-ha, -ha + 0.3f, -hb, -hb + 0.3f, line, 0},
                {-ha + 0.3f, -0.12f, -hb + 0.3f, -0.12f, asphalt, 0},
                {-0.12f, 0.12f, -0.12f, 0.12f, dash ? line : asphalt, 0},
                {0.12f, ha - 0.3f, 0.12f, hb - 0.3f, asphalt, 0},
                {ha - 0.3f, ha, hb - 0.3f, hb, line, 0},
            };
            for (const Band& band : bands)
                AddQuad(M.road, Surface(a, band.a0), Surface(b, band.a1), Surface(b, band.b1),
                        Surface(a, band.b0), band.color);
        }
        // Start/finish chequers: two rows of squares across the road, just past the line.
        const TrackSample& s0 = S(0);
        // Whole squares of at least 0.75 m, resized to fill the width exactly: 14 m gives 18
        // squares of about 0.78 m. The minimum of 4 applies to roads narrower than 3.75 m, where
        // the squares become smaller.
        const int squares = std::max(4, static_cast<int>(s0.width / 0.75f));
        const float sq = s0.width / static_cast<float>(squares);
        for (int row = 0; row < 2; ++row)
            for (int c = 0; c < squares; ++c) {
                const float x0 = -s0.width * 0.5f + sq * static_cast<float>(c);
                // Row 0 covers -sq to 0 and row 1 covers 0 to sq, so the two rows straddle the
                // line at the sample's position.
                const float z0 = sq * static_cast<float>(row) - sq;
                const Vec4 color = ((c + row) % 2) ? Rgb(Vec3(0.05f)) : Rgb(Vec3(0.96f));
                auto at = [&](float x, float z) {
                    return s0.position + s0.right * x + s0.tangent * z + s0.up * lift;
                };
                AddQuad(M.road, at(x0, z0), at(x0, z0 + sq), at(x0 + sq, z0 + sq), at(x0 + sq, z0), color);
            }
        // Grid boxes: a bar in front of each slot and two short side bars.
        for (const Vec3& slot : L.StartPositions) {
            // Expresses the slot as sideways and forward offsets in the frame of its nearest
            // sample. The slot's own height is dropped, so the paint lies on the road plane even
            // if the slot floats above it.
            const size_t i = L.NearestSample(slot);
            const TrackSample& s = S(i);
            const float x = L.LateralOffset(i, slot);
            const float z = glm::dot(slot - s.position, s.tangent);
            auto at = [&](float dx, float dz) {
                return s.position + s.right * (x + dx) + s.tangent * (z + dz) + s.up * lift;
            };
            const Vec4 white = Rgb(kMarking);
            AddQuad(M.road, at(-1.3f, 2.6f), at(-1.3f, 2.8f), at(1.3f, 2.8f), at(1.3f, 2.6f), white);
            AddQuad(M.road, at(-1.3f, 1.0f), at(-1.3f, 2.6f), at(-1.12f, 2.6f), at(-1.12f, 1.0f), white);
            AddQuad(M.road, at(1.12f, 1.0f), at(1.12f, 2.6f), at(1.3f, 2.6f), at(1.3f, 1.0f), white);
        }
    }

    // Each kerb rises from 0.02 m at the road edge to 0.08 m at its outer edge. Collision takes
    // the sloped tops only; the vertical lip is just drawn.
    void Kerbs() {
        std::vector<Vec3> li(n), lo(n), ri(n), ro(n);
        for (size_t i = 0; i < n; ++i) {
            li[i] = Surface(S(i), -Half(i), 0.02f);
            lo[i] = KerbOuter(i, -1);
            ri[i] = Surface(S(i), Half(i), 0.02f);
            ro[i] = KerbOuter(i, 1);
        }
        // The left kerb passes its outer row first and the right kerb its inner row first, which
        // keeps both strips left to right and facing up.
        AddCollisionStrip(M.kerbCollision, lo, li, true);
        AddCollisionStrip(M.kerbCollision, ri, ro, true);
        if (!visuals)
            return;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            // The colour changes every two samples: 0 and 1 are red, 2 and 3 white, which is about
            // 4 m each at 2 m spacing.
            const Vec4 c = Rgb((i / 2) % 2 ? kKerbWhite : kKerbRed);
            AddQuad(M.kerbs, lo[i], lo[j], li[j], li[i], c);
            AddQuad(M.kerbs, ri[i], ri[j], ro[j], ro[i], c);
            // The kerb's outer lip down to the run-off.
            const Vec3 dl = Surface(S(i), -(Half(i) + kKerbWidth)),
                       dlj = Surface(S(j), -(Half(j) + kKerbWidth));
            const Vec3 dr = Surface(S(i), Half(i) + kKerbWidth), drj = Surface(S(j), Half(j) + kKerbWidth);
            AddQuad(M.kerbs, dl, dlj, lo[j], lo[i], c);
            AddQuad(M.kerbs, ro[i], ro[j], drj, dr, c);
        }
    }

    // Horizontal run of the slope from the run-off edge down to the terrain: half the height plus
    // 0.5 m. An edge 10 m up gives 5.5 m; the extra half metre keeps some slope where the edge is
    // level with the terrain.
    float Embankment(size_t i, Vec3 edge) const { return 0.5f * (edge.y - L.terrainHeight) + 0.5f; }

    // Builds the level run-off and the embankment below it on both sides. The left side swaps its
    // rows so that its faces point up like those on the right.
    void OffRoad() {
        // Reaches 0.6 m past the outer face of the barrier, 5.7 m in total, so the wall stands on
        // ground. The bridge code uses the same sum, and the two must match or the deck sides and
        // end caps leave gaps.
        const float reach = kRunoffWidth + kBarrierThickness + 0.6f;
        const Vec4 base = Rgb(P.ground, 0.92f);
        for (float side : {-1.0f, 1.0f}) {
            std::vector<Vec3> inner(n), outer(n), foot(n);
            for (size_t i = 0; i < n; ++i) {
                inner[i] = RunoffAt(i, side, 0);
                outer[i] = RunoffAt(i, side, reach);
                foot[i] = outer[i] + FlatRight(S(i)) * (side * Embankment(i, outer[i]));
                // The outward step is level, so the foot still has the edge's height here; it is
                // then dropped to the terrain plane.
                foot[i].y = L.terrainHeight;
            }
            for (size_t i = 0; visuals && i < n; ++i) {
                const size_t j = (i + 1) % n;
                const Vec4 c =
                    Rgb(Vec3(base) * (0.96f + 0.08f * Hash01(static_cast<uint32_t>(i * 7 + (side > 0)))));
                if (side < 0) {
                    AddQuad(M.offRoad, outer[i], outer[j], inner[j], inner[i], c);
                    if (!L.overpass[i] && !L.overpass[j])
                        AddQuad(M.offRoad, foot[i], foot[j], outer[j], outer[i], Rgb(P.ground, 0.78f));
                } else {
                    AddQuad(M.offRoad, inner[i], inner[j], outer[j], outer[i], c);
                    if (!L.overpass[i] && !L.overpass[j])
                        AddQuad(M.offRoad, outer[i], outer[j], foot[j], foot[i], Rgb(P.ground, 0.78f));
                }
            }
            if (side < 0)
                AddCollisionStrip(M.offRoadCollision, outer, inner, true);
            else
                AddCollisionStrip(M.offRoadCollision, inner, outer, true);
            // Embankments only where the road is not a bridge deck.
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + 1) % n;
                // A step is left out if either end is a deck, so the embankment stops at the last
                // sample before the bridge. The bridge code caps the open end there.
                if (L.overpass[i] || L.overpass[j])
                    continue;
                const std::vector<Vec3> a =
                    side < 0 ? std::vector<Vec3>{foot[i], foot[j]} : std::vector<Vec3>{outer[i], outer[j]};
                const std::vector<Vec3> b =
                    side < 0 ? std::vector<Vec3>{outer[i], outer[j]} : std::vector<Vec3>{foot[i], foot[j]};
                // Each step is added as its own open two-pair strip because bridges interrupt the
                // row. This repeats vertices but needs no handling of where a run begins or ends.
                AddCollisionStrip(M.offRoadCollision, a, b, false);
            }
        }
    }

    // Lays a flat grid under the circuit, 260 m beyond the outermost samples, and rings it with
    // hills. The grid is made even in a collider build because collision is copied from it.
    void Terrain() {
        Vec3 lo(1e30f), hi(-1e30f);
        for (const TrackSample& s : L.samples) {
            lo = glm::min(lo, s.position);
            hi = glm::max(hi, s.position);
        }
        const float margin = 260.0f, cell = 24.0f;
        const float x0 = lo.x - margin, z0 = lo.z - margin;
        // Rounding up makes the grid reach at least the full margin. A circuit 400 m wide needs
        // 920 / 24 = 38.3, so 39 cells and 40 vertices per row.
        const int nx = static_cast<int>(std::ceil((hi.x - lo.x + 2 * margin) / cell));
        const int nz = static_cast<int>(std::ceil((hi.z - lo.z + 2 * margin) / cell));
        const uint32_t base = static_cast<uint32_t>(M.terrain.positions.size());
        for (int z = 0; z <= nz; ++z)
            for (int x = 0; x <= nx; ++x) {
                // Two tones in soft patches: a coarse hash blended by the vertex colours.
                const float t = Hash01(static_cast<uint32_t>((x / 2) * 92821 + (z / 2) * 68917)) * 0.6f +
                                Hash01(static_cast<uint32_t>(x * 7919 + z * 104729)) * 0.4f;
                const Vec3 c = glm::mix(P.ground, P.groundAlt, t);
                M.terrain.AddVertex(
                    {x0 + cell * static_cast<float>(x), L.terrainHeight, z0 + cell * static_cast<float>(z)},
                    kUp, Rgb(c));
            }
        const uint32_t row = static_cast<uint32_t>(nx + 1);
        for (uint32_t z = 0; z < static_cast<uint32_t>(nz); ++z)
            for (uint32_t x = 0; x < static_cast<uint32_t>(nx); ++x) {
                const uint32_t a = base + z * row + x, b = a + 1, c = a + row, d = c + 1;
                // cross(c - a, d - a) is +Y: +Z then +X.
                M.terrain.AddTriangle(a, c, d);
                M.terrain.AddTriangle(a, d, b);
            }
        // Must come before the hills, which go into the same mesh and would otherwise become
        // solid.
        AppendCollision(M.offRoadCollision, M.terrain);
        if (!visuals) {
            // The grid was only needed as the source of collision, so a collider build returns it
            // empty.
            M.terrain = Mesh();
            return;
        }

        // Hills on the horizon, beyond every scenery object, so the flat ground ends in a skyline.
        // Visual only: they stay out of the collision lists.
        const Vec3 centre = (lo + hi) * 0.5f;
        // Half the diagonal of the circuit's bounding rectangle plus 170 m, so the hill centres
        // lie at least that far outside its corners.
        const float ring = 0.5f * glm::length(Vec2(hi.x - lo.x, hi.z - lo.z)) + 170.0f;
        const int hills = 22;
        for (int k = 0; k < hills; ++k) {
            const uint32_t seed = static_cast<uint32_t>(k) * 977u + 31u;
            // Each hill has a slot of 360 / 22, about 16.4 degrees, and moves by less than half of
            // it. This looks irregular while the centres keep their order around the ring.
            const float a = glm::two_pi<float>() * (static_cast<float>(k) + 0.5f * Hash01(seed)) /
                            static_cast<float>(hills);
            const float dist = ring + 70.0f * Hash01(seed + 1);
            const float radius = 45.0f + 50.0f * Hash01(seed + 2);
            const float height = 60.0f + 110.0f * Hash01(seed + 3);
            // A boulder's widest ring sits at most 0.56 of its height up: sink it below the ground so
            // only the peak shows.
            const Vec3 at{centre.x + dist * Sin(a), L.terrainHeight - 0.58f * height,
                          centre.z + dist * Cos(a)};
            const Mat4 t = glm::scale(PlaceYaw(at, 360.0f * Hash01(seed + 4)), {radius, height, radius});
            AddRock(M.terrain, t, 1.0f, seed,
                    Rgb(glm::mix(P.ground, P.rock, 0.35f + 0.4f * Hash01(seed + 5))));
        }
    }

    // Makes the striped wall along the outer edge of the run-off and, separately, the box segments
    // used for collision. The drawn wall keeps each sample; the segments follow the middle of its
    // thickness.
    void Barriers() {
        const Vec4 top = Rgb(Vec3(0.85f));
        for (float side : {-1.0f, 1.0f}) {
            std::vector<Vec3> innerBase(n), innerTop(n), outerBase(n), outerTop(n), centre(n);
            for (size_t i = 0; i < n; ++i) {
                const Vec3 up = kUp * kBarrierHeight;
                const Vec3 out = FlatRight(S(i)) * (side * kBarrierThickness);
                // The base is sunk 5 cm so that no gap shows under the wall. The top and the
                // centre line add the 5 cm back: the wall stands 1.1 m above the run-off and
                // segments begin at run-off height.
                innerBase[i] = RunoffAt(i, side, kRunoffWidth) - kUp * 0.05f;
                innerTop[i] = innerBase[i] + up + kUp * 0.05f;
                outerBase[i] = innerBase[i] + out;
                outerTop[i] = innerTop[i] + out;
                centre[i] = innerBase[i] + out * 0.5f + kUp * 0.05f;
            }
            for (size_t i = 0; visuals && i < n; ++i) {
                const size_t j = (i + 1) % n;
                const Vec3 stripe = (i / 4) % 2 ? P.barrierB : P.barrierA;
                // The two sides list their corners in opposite order so that the inner face points
                // at the road and the outer face away from it.
                if (side > 0) {
                    AddQuad(M.barriers, innerBase[i], innerBase[j], innerTop[j], innerTop[i], Rgb(stripe));
                    AddQuad(M.barriers, innerTop[i], innerTop[j], outerTop[j], outerTop[i], top);
                    AddQuad(M.barriers, outerTop[i], outerTop[j], outerBase[j], outerBase[i],
                            Rgb(stripe, 0.7f));
                } else {
                    AddQuad(M.barriers, innerTop[i], innerTop[j], innerBase[j], innerBase[i], Rgb(stripe));
                    AddQuad(M.barriers, outerTop[i], outerTop[j], innerTop[j], innerTop[i], top);
                    AddQuad(M.barriers, outerBase[i], outerBase[j], outerTop[j], outerTop[i],
                            Rgb(stripe, 0.7f));
                }
            }
            // Merge runs of nearly straight barrier into one box each: fewer colliders, same wall.
            size_t start = 0;
            // Greedy merge: a run grows by one sample while its chord stays within 40 m and the
            // skipped points stay within 0.12 m of it. On a curve of 50 m radius the bulge is
            // chord squared / 400, so 6 m passes with 0.09 and 8 m fails with 0.16. The first step
            // is accepted untested, so each pass advances.
            while (start < n) {
                size_t end = start + 1;
                while (end < n) {
                    const size_t next = end + 1;
                    // A run may end at sample n, which wraps to sample 0 and closes the wall, but
                    // does not continue past it.
                    if (next > n)
                        break;
                    const Vec3 a = centre[start], b = centre[next % n];
                    if (glm::distance(a, b) > 40.0f)
                        break;
                    bool straight = true;
                    for (size_t k = start + 1; k < next && straight; ++k) {
                        const Vec3 ab = b - a;
                        // Nearest point on the chord, clamped to its ends. Distances are in 3D, so
                        // a crest or dip splits the wall just as a bend does.
                        const float t =
                            glm::clamp(glm::dot(centre[k] - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
                        straight = glm::distance(centre[k], a + ab * t) < 0.12f;
                    }
                    if (!straight)
                        break;
                    end = next;
                }
                M.barrierSegments.push_back(
                    {centre[start], centre[end % n], kBarrierHeight, kBarrierThickness});
                start = end;
            }
        }
    }

    // Builds the start gantry. Only its two legs become obstacles; the beam and banner overhead
    // are drawn without a collider.
    void Gantry() {
        const TrackSample& s = S(0);
        // The legs stand 1.6 m outside the kerb, within the run-off: 9.6 m from the centre on a 14
        // m road, against 12.5 m for the barrier.
        const float span = Half(0) + kKerbWidth + 1.6f;
        const Vec3 flat = FlatRight(s);
        const float yaw = glm::degrees(Atan2(s.tangent.x, s.tangent.z));
        for (float side : {-1.0f, 1.0f}) {
            Vec3 foot = s.position + flat * (side * span);
            // On a banked road one side lies lower than the centre. Taking the lower height and
            // sinking it 0.2 m keeps that leg from hanging in the air.
            foot.y = std::min(foot.y, RunoffAt(0, side, 0).y) - 0.2f;
            if (visuals)
                AddBox(M.structures, PlaceYaw(foot + kUp * 3.9f, yaw), {0.45f, 3.9f, 0.45f}, Rgb(kConcrete));
            OrientedBox leg;
            leg.center = foot + kUp * 3.9f;
            leg.rotation = AngleAxis(yaw, kUp);
            // Full extents, while the box drawn above takes half extents: 0.45 and 3.9 there match
            // 0.9 and 7.8 here. Change both together.
            leg.size = {0.9f, 7.8f, 0.9f};
            leg.yawDegrees = yaw;
            M.obstacles.push_back(leg);
        }
        if (!visuals)
            return;
        const Vec3 beam = s.position + kUp * 7.2f;
        AddBox(M.structures, PlaceYaw(beam, yaw), {span + 0.45f, 0.5f, 0.5f}, Rgb(P.barrierA));
        // Chequered banner under the beam, on both faces.
        const int squares = 16;
        const float w = 2 * span / static_cast<float>(squares);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < squares; ++c) {
                const Vec4 color = ((c + r) % 2) ? Rgb(Vec3(0.05f)) : Rgb(Vec3(0.96f));
                const float x0 = -span + w * static_cast<float>(c);
                // Rows hang down from the beam's underside at 7.2 - 0.5 = 6.7 m: row 0 starts at
                // 6.1 and row 1 at 5.5.
                const float y0 = 6.7f - 0.6f * static_cast<float>(r + 1);
                for (float face : {-1.0f, 1.0f}) {
                    auto at = [&](float x, float y) {
                        return s.position + flat * x + kUp * y + s.tangent * (face * 0.26f);
                    };
                    // Seen from behind, left and right swap, so one face needs the reverse corner
                    // order to point outwards.
                    if (face < 0)
                        AddQuad(M.structures, at(x0, y0), at(x0, y0 + 0.6f), at(x0 + w, y0 + 0.6f),
                                at(x0 + w, y0), color);
                    else
                        AddQuad(M.structures, at(x0, y0), at(x0 + w, y0), at(x0 + w, y0 + 0.6f),
                                at(x0, y0 + 0.6f), color);
                }
            }
    }

    // Adds the deck's underside and sides, the pillars and the caps at the bridge ends. The
    // drivable top is already there from the road, kerb and run-off steps.
    void Bridges() {
        const float reach = kRunoffWidth + kBarrierThickness + 0.6f;
        const Vec4 deck = Rgb(kConcrete, 0.8f);
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            if (!L.overpass[i] || !L.overpass[j])
                continue;
            const Vec3 down = kUp * kDeckDepth;
            const Vec3 la = RunoffAt(i, -1, reach), lb = RunoffAt(j, -1, reach);
            const Vec3 ra = RunoffAt(i, 1, reach), rb = RunoffAt(j, 1, reach);
            if (visuals) {
                AddQuad(M.structures, la - down, ra - down, rb - down, lb - down,
                        deck); // underside, facing down
                AddQuad(M.structures, la, la - down, lb - down, lb, deck);
                AddQuad(M.structures, ra, rb, rb - down, ra - down, deck);
            }
            // Pillars every 8 samples at both deck edges, where they do not stand on a road below.
            if (i % 8 != 0)
                continue;
            for (const Vec3& edge : {la, ra}) {
                // Moves the pillar 1 m in from the deck edge towards the centre line; with a
                // radius of 0.7 m it then stands wholly under the deck.
                Vec3 foot =
                    edge +
                    (glm::normalize(Vec3(S(i).position.x - edge.x, 0, S(i).position.z - edge.z)) * 1.0f);
                foot.y = L.terrainHeight;
                bool free = true;
                grid.ForEachNear(foot, 40.0f, [&](size_t k) {
                    const TrackSample& o = S(k);
                    // Skips samples less than 3 m below the deck edge, or above it. Without this
                    // the bridge's own road would rule out its pillars.
                    if (o.position.y > edge.y - 3.0f)
                        return;
                    const float plan = glm::length(Vec2(o.position.x - foot.x, o.position.z - foot.z));
                    // Keeps the pillar clear of the lower road, its run-off and its barrier, plus
                    // 1.5 m. For a 14 m road that is 7 + 5.5 + 0.6 + 1.5 = 14.6 m from its centre
                    // line.
                    if (plan < o.width * 0.5f + kBarrierGap + kBarrierThickness + 1.5f)
                        free = false;
                });
                // From the terrain to the deck's underside. Pillars under 1 m are left out, which
                // also covers a deck at or below the terrain.
                const float height = edge.y - kDeckDepth - L.terrainHeight;
                if (!free || height < 1.0f)
                    continue;
                if (visuals)
                    AddCylinder(M.structures, PlaceYaw(foot, 0), 0.7f, height, 8, deck, deck);
                OrientedBox pillar;
                pillar.center = foot + kUp * (height * 0.5f);
                // A square box as wide as the cylinder's diameter. It keeps the default rotation,
                // so its sides follow the world axes and not the road.
                pillar.size = {1.4f, height, 1.4f};
                M.obstacles.push_back(pillar);
            }
        }
        if (!visuals)
            return;
        // Close the embankment where it meets a deck, so the cross-section is not open.
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            if (L.overpass[i] == L.overpass[j])
                continue;
            // The cap must use the same edge and foot points as the last embankment step, so it is
            // taken at the sample on the ground side.
            const size_t k = L.overpass[i] ? j : i; // the sample that still has an embankment
            const Vec3 la = RunoffAt(k, -1, reach), ra = RunoffAt(k, 1, reach);
            Vec3 lf = la + FlatRight(S(k)) * -Embankment(k, la),
                 rf = ra + FlatRight(S(k)) * Embankment(k, ra);
            lf.y = rf.y = L.terrainHeight;
            if (L.overpass[j]) // deck ahead: the cap faces forward
                AddQuad(M.offRoad, lf, rf, ra, la, Rgb(P.ground, 0.7f));
            else
                AddQuad(M.offRoad, lf, la, ra, rf, Rgb(P.ground, 0.7f));
        }
    }

    // Draws the boost pads in the pad's local frame: x across, z along the road, y up. Layers sit
    // at 0, 0.01 and 0.02 m so that glow strips and chevrons do not flicker against the base.
    void Pads() {
        const Vec4 base = Rgb(Vec3(0.08f, 0.10f, 0.22f));
        const Vec4 arrow = Rgb(Vec3(1.0f, 0.72f, 0.08f));
        const Vec4 glow = Rgb(Vec3(0.2f, 0.85f, 1.0f));
        for (const TrackPad& p : L.boostPads) {
            const Mat4 t = PoseMatrix(p.pose);
            const float hw = p.size.x * 0.5f, hl = p.size.y * 0.5f;
            auto at = [&](float x, float z, float y = 0) { return Vec3(t * Vec4(x, y, z, 1)); };
            AddQuad(M.boostPads, at(-hw, -hl), at(-hw, hl), at(hw, hl), at(hw, -hl), base);
            AddQuad(M.boostPads, at(-hw, -hl, 0.01f), at(-hw, hl, 0.01f), at(-hw + 0.25f, hl, 0.01f),
                    at(-hw + 0.25f, -hl, 0.01f), glow);
            AddQuad(M.boostPads, at(hw - 0.25f, -hl, 0.01f), at(hw - 0.25f, hl, 0.01f), at(hw, hl, 0.01f),
                    at(hw, -hl, 0.01f), glow);
            // Three chevrons pointing along the driving direction.
            for (int c = 0; c < 3; ++c) {
                // Chevron spacing is fixed, not scaled to the pad. On an 8 m pad they start at
                // -2.8, -0.6 and 1.6, and the last tip ends at 1.6 + 1.4 + 0.7 = 3.7, inside the
                // edge at 4. The pattern needs 7.7 m of length.
                const float z = -hl + 1.2f + 2.2f * static_cast<float>(c);
                const float y = 0.02f, arm = hw - 0.5f, th = 0.7f;
                AddQuad(M.boostPads, at(-arm, z, y), at(-arm, z + th, y), at(0, z + 1.4f + th, y),
                        at(0, z + 1.4f, y), arrow);
                AddQuad(M.boostPads, at(0, z + 1.4f, y), at(0, z + 1.4f + th, y), at(arm, z + th, y),
                        at(arm, z, y), arrow);
            }
        }
    }

    // Horizontal metres of a ramp's collision skirt per metre of ramp height.
    static constexpr float kRampSkirtSlope = 3.0f;

    // Builds a striped wedge for display and a separate solid for collision. Both rise evenly from
    // 0 at the near end to the lip and share the same top surface, so cars ride on what is drawn.
    void Ramps() {
        const Vec4 yellow = Rgb(Vec3(1.0f, 0.78f, 0.05f)), black = Rgb(Vec3(0.08f)),
                   side = Rgb(Vec3(0.55f, 0.56f, 0.6f));
        for (const TrackPad& r : L.jumpRamps) {
            const Mat4 t = PoseMatrix(r.pose);
            const float hw = r.size.x * 0.5f, hl = r.size.y * 0.5f, h = kJumpRampHeight;
            auto at = [&](float x, float z, float y) { return Vec3(t * Vec4(x, y, z, 1)); };
            Mesh wedge;
            const int bands = 6;
            for (int b = 0; visuals && b < bands; ++b) {
                const float z0 = -hl + 2 * hl * static_cast<float>(b) / bands,
                            z1 = -hl + 2 * hl * static_cast<float>(b + 1) / bands;
                // Height grows in step with length, so the six bands form one flat slope: each
                // adds 0.9 / 6 = 0.15 m.
                const float y0 = h * static_cast<float>(b) / bands,
                            y1 = h * static_cast<float>(b + 1) / bands;
                AddQuad(wedge, at(-hw, z0, y0), at(-hw, z1, y1), at(hw, z1, y1), at(hw, z0, y0),
                        b % 2 ? black : yellow);
            }
            if (visuals) {
                AddQuad(wedge, at(-hw, hl, h), at(-hw, hl, 0), at(hw, hl, 0), at(hw, hl, h),
                        side); // lip, facing forward
                AddTriangleFlat(wedge, at(-hw, -hl, 0), at(-hw, hl, 0), at(-hw, hl, h), side); // left side
                AddTriangleFlat(wedge, at(hw, -hl, 0), at(hw, hl, h), at(hw, hl, 0), side);    // right side
                M.jumpRamps.Append(wedge);
            }
            // The collision wedge has no vertical sides: sloped skirts let a car that crosses a ramp at
            // an angle ride over its edge instead of stopping dead against a wall.
            Mesh solid;
            for (int b = 0; b < bands; ++b) {
                const float z0 = -hl + 2 * hl * static_cast<float>(b) / bands,
                            z1 = -hl + 2 * hl * static_cast<float>(b + 1) / bands;
                const float y0 = h * static_cast<float>(b) / bands,
                            y1 = h * static_cast<float>(b + 1) / bands;
                // The skirt widens with height: nothing at the near end, 3 x 0.9 = 2.7 m on each
                // side at the lip. The collision footprint is therefore wider than the drawn ramp.
                const float s0 = kRampSkirtSlope * y0, s1 = kRampSkirtSlope * y1;
                AddQuad(solid, at(-hw, z0, y0), at(-hw, z1, y1), at(hw, z1, y1), at(hw, z0, y0), side);
                AddQuad(solid, at(-hw - s0, z0, 0), at(-hw - s1, z1, 0), at(-hw, z1, y1), at(-hw, z0, y0),
                        side);
                AddQuad(solid, at(hw, z0, y0), at(hw, z1, y1), at(hw + s1, z1, 0), at(hw + s0, z0, 0), side);
            }
            AddQuad(solid, at(-hw, hl, h), at(-hw, hl, 0), at(hw, hl, 0), at(hw, hl, h), side); // the lip
            // The colour passed to the solid's quads is discarded here, as only positions and
            // indices are copied.
            AppendCollision(M.rampCollision, solid);
        }
    }

    // Draws each placement by kind. The placement's index seeds its variation, so reordering the
    // list changes how objects look.
    void Scenery() {
        const Vec4 trunk = Rgb(Vec3(0.40f, 0.27f, 0.16f));
        for (size_t k = 0; k < L.scenery.size(); ++k) {
            const SceneryPlacement& o = L.scenery[k];
            // The unsigned multiplication wraps and spreads consecutive indices over the 32-bit
            // range, so the small offsets added to one object's seed do not run into its
            // neighbour's.
            const uint32_t seed = static_cast<uint32_t>(k) * 2654435761u + 17u;
            const float v = 0.88f + 0.24f * Hash01(seed);
            // Carries the placement's scale, so the sizes below are for scale 1.
            const Mat4 t = PlaceYaw(o.position, o.yawDegrees, o.scale);
            const Vec4 leaf = Rgb(P.foliage, v);
            switch (o.kind) {
                case SceneryKind::Pine:
                    AddCylinder(M.trees, t, 0.28f, 1.4f, 5, trunk, trunk);
                    // The cones overlap the trunk and each other: the trunk ends at 1.4 m but the
                    // lower cone starts at 1.0 m, so no gap shows at any scale.
                    AddCone(M.trees, t * glm::translate(Mat4(1), {0, 1.0f, 0}), 2.0f, 3.4f, 7, leaf);
                    AddCone(M.trees, t * glm::translate(Mat4(1), {0, 3.0f, 0}), 1.45f, 2.9f, 7,
                            Rgb(P.foliage, v * 1.1f));
                    break;
                case SceneryKind::Broadleaf:
                    AddCylinder(M.trees, t, 0.3f, 2.2f, 5, trunk, trunk);
                    AddRock(M.trees, t * glm::translate(Mat4(1), {0, 1.9f, 0}), 2.2f, seed, leaf);
                    break;
                case SceneryKind::Palm:
                    AddCylinder(M.trees, t, 0.22f, 6.0f, 5, trunk, trunk);
                    for (int f = 0; f < 6; ++f) {
                        // Read from the last factor to the first: push the leaf 1.4 m out, tip it
                        // 25 degrees down, turn it to its place in the fan, then lift it to the
                        // trunk's top. Tipping after the turn would lean the whole fan one way.
                        const Mat4 leafT =
                            t * glm::translate(Mat4(1), {0, 6.0f, 0}) *
                            glm::rotate(Mat4(1), glm::radians(60.0f * static_cast<float>(f)), kUp) *
                            glm::rotate(Mat4(1), glm::radians(25.0f), kRight) *
                            glm::translate(Mat4(1), {0, 0, 1.4f});
                        AddBox(M.trees, leafT, {0.35f, 0.05f, 1.5f}, leaf);
                    }
                    break;
                case SceneryKind::Cactus: {
                    const Vec4 green = Rgb(P.foliage, v * 1.05f);
                    AddCylinder(M.trees, t, 0.35f, 3.6f, 6, green, green);
                    AddCylinder(M.trees, t * glm::translate(Mat4(1), {0.75f, 1.4f, 0}), 0.22f, 1.4f, 6, green,
                                green);
                    AddBox(M.trees, t * glm::translate(Mat4(1), {0.5f, 1.5f, 0}), {0.3f, 0.15f, 0.18f},
                           green);
                    break;
                }
                case SceneryKind::Rock:
                    AddRock(M.rocks, t, 1.4f, seed, Rgb(P.rock, v));
                    break;
                case SceneryKind::Stand:
                    Stand(t, seed);
                    break;
                case SceneryKind::Building:
                    // Takes the placement and not the matrix, because buildings apply the scale to
                    // their dimensions themselves.
                    Building(o, seed);
                    break;
            }
        }
    }

    void Stand(const Mat4& t, uint32_t seed) {
        // Faces +Z (the road): four rising rows of seats, a back wall and a roof on posts.
        const Vec4 frame = Rgb(kConcrete, 0.9f);
        for (int r = 0; r < 4; ++r) {
            // Rows step back 1.6 m and are 1.6 m deep, so they touch. Their height grows from 0.5
            // m in front to 3.2 m at the back, and each is a solid block down to the ground.
            const float z = 2.5f - 1.6f * static_cast<float>(r);
            const float h = 0.5f + 0.9f * static_cast<float>(r);
            const Vec3 seat = (r + seed) % 2 ? P.barrierA : P.barrierB;
            AddBox(M.buildings, t * glm::translate(Mat4(1), {0, h * 0.5f, z}), {10.0f, h * 0.5f, 0.8f}, frame,
                   Rgb(seat));
        }
        AddBox(M.buildings, t * glm::translate(Mat4(1), {0, 2.8f, -3.8f}), {10.0f, 2.8f, 0.25f}, frame);
        for (float x : {-9.6f, 9.6f})
            AddBox(M.buildings, t * glm::translate(Mat4(1), {x, 3.0f, 2.8f}), {0.15f, 3.0f, 0.15f}, frame);
        AddBox(M.buildings, t * glm::translate(Mat4(1), {0, 6.1f, -0.5f}), {10.4f, 0.12f, 3.9f},
               Rgb(P.barrierA, 0.9f));
    }

    void Building(const SceneryPlacement& o, uint32_t seed) {
        // Width and depth are half extents, height is full. At scale 1 a building is 10 to 14 m
        // wide and 6 to 21.6 m high.
        const float w = 5.0f * o.scale + 2.0f * Hash01(seed + 1);
        const float d = 5.0f * o.scale + 2.0f * Hash01(seed + 2);
        const float h = 6.0f + 26.0f * Hash01(seed + 3) * o.scale * 0.6f;
        // No scale is passed here since the dimensions already contain it; passing it would apply
        // it twice.
        const Mat4 t = PlaceYaw(o.position, o.yawDegrees);
        const Vec3 wall = P.building * (0.85f + 0.3f * Hash01(seed + 4));
        AddBox(M.buildings, t * glm::translate(Mat4(1), {0, h * 0.5f, 0}), {w, h * 0.5f, d}, Rgb(wall),
               Rgb(wall, 0.7f));
        // Window bands on the four faces, a hand's breadth proud of the wall.
        const Vec4 glass = Rgb(Vec3(0.16f, 0.22f, 0.32f) + Vec3(0.5f, 0.45f, 0.2f) * Hash01(seed + 5) * 0.4f);
        // A band is added only if its top stays below the roof. A height of 6 m gives one band at
        // 2 m, because the next would end at 5 + 1.2 = 6.2.
        for (float y = 2.0f; y + 1.2f < h; y += 3.0f) {
            auto band = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 e) {
                AddQuad(M.buildings, Vec3(t * Vec4(a, 1)), Vec3(t * Vec4(b, 1)), Vec3(t * Vec4(c, 1)),
                        Vec3(t * Vec4(e, 1)), glass);
            };
            const float x = w * 0.85f, z = d * 0.85f, y1 = y + 1.2f, off = 0.05f;
            band({-x, y, d + off}, {x, y, d + off}, {x, y1, d + off}, {-x, y1, d + off});
            band({x, y, -d - off}, {-x, y, -d - off}, {-x, y1, -d - off}, {x, y1, -d - off});
            band({w + off, y, z}, {w + off, y, -z}, {w + off, y1, -z}, {w + off, y1, z});
            band({-w - off, y, -z}, {-w - off, y, z}, {-w - off, y1, z}, {-w - off, y1, -z});
        }
    }

    const TrackLayout& L;
    // Refers into the track data passed to the constructor; it is not a copy.
    const TrackPalette& P;
    size_t n;
    PlanGrid grid;
    bool visuals;
    TrackMeshes M;
};

} // namespace

// Counts the drawn meshes only; collision geometry is not included.
size_t TrackMeshes::TriangleCount() const {
    size_t t = 0;
    for (const Mesh* m : {&road, &kerbs, &offRoad, &terrain, &barriers, &structures, &boostPads, &jumpRamps,
                          &trees, &rocks, &buildings})
        t += m->triangleCount();
    return t;
}

TrackMeshes BuildTrackMeshes(const TrackLayout& layout, const TrackData& data) {
    // Fewer than four samples yields an empty result. This also keeps the sample count above zero,
    // which the index wrapping divides by.
    if (layout.samples.size() < 4)
        return {};
    return Builder(layout, data, true).Build();
}

// Collider-only counterpart of the full build: the drawn meshes come back empty, while collision
// meshes, barrier segments and obstacles are filled as in the full build.
TrackMeshes BuildTrackColliders(const TrackLayout& layout, const TrackData& data) {
    if (layout.samples.size() < 4)
        return {};
    return Builder(layout, data, false).Build();
}

} // namespace qv::game
