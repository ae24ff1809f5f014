#pragma once
// The geometry of one circuit built from its TrackData: the centre line sampled every ~2 m (a closed
// centripetal Catmull-Rom spline through the control points), and everything a race places along it:
// checkpoints in driving order, the AI racing line, the start grid for this map, boost pads, jump
// ramps, loop zones with their trigger boxes, time-pickup spots and scenery placements. Pure data:
// TrackMeshes turns it into meshes, and the map builder into scene objects.
//
// Frames: +Y up, +Z forward, +X right. A sample's `right` and `up` include the road's banking; boxes
// are oriented boxes whose local +X spans the road, +Y is up and +Z runs along the driving direction.

#include "engine/core/Math.h"
#include "game/content/track/TrackData.h"

#include <vector>

namespace qv::game {

/// Widths across the road from its edge outwards, in metres.
inline constexpr float kKerbWidth = 1.0f;
inline constexpr float kRunoffWidth = 4.5f; ///< off-road from the kerb to the barrier
inline constexpr float kBarrierHeight = 1.1f;
inline constexpr float kBarrierThickness = 0.6f;
/// Lateral distance from a road edge to the inner face of its barrier.
inline constexpr float kBarrierGap = kKerbWidth + kRunoffWidth;
/// Height under an overpass that counts as a deliberate bridge, not an overlap.
inline constexpr float kBridgeClearance = 6.0f;
inline constexpr float kJumpRampHeight = 0.9f; ///< metres at the ramp's lip

struct TrackSample {
    Vec3 position{0};      ///< centre of the road surface
    Vec3 tangent{0, 0, 1}; ///< unit, driving direction (climbs and falls with the road)
    Vec3 right{1, 0, 0};   ///< unit, across the road, banked
    Vec3 up{0, 1, 0};      ///< unit, road surface normal
    float width = 14;      ///< road width, kerbs not included
    float bankDegrees = 0;
    float distance = 0;  ///< metres from the start/finish line
    float curvature = 0; ///< plan-view curvature in 1/m, positive in right-hand turns
};

struct OrientedBox {
    Vec3 center{0};
    Quat rotation{1, 0, 0, 0};
    Vec3 size{1};         ///< full extents along the box's local x, y, z
    float yawDegrees = 0; ///< heading of the box's +Z about +Y (0 is +Z, 90 is +X)

    bool Contains(Vec3 p) const;
};

struct Pose {
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
};

/// A boost pad or a jump ramp: where its mesh sits and its trigger box ("SpeedBoost" / "JumpBoost").
struct TrackPad {
    float distance = 0; ///< along the centre line, at the pad's start
    float offset = 0;   ///< metres right of the centre line
    Pose pose;          ///< centre of the pad on the road, oriented with the road
    Vec2 size{4, 8};    ///< width across, length along the road
    OrientedBox trigger;
};

/// A steep banked spiral ("LoopZone"): its span and trigger boxes that tile it end to end.
struct LoopZone {
    float startDistance = 0;
    float endDistance = 0;
    std::vector<OrientedBox> triggers;
};

struct TimePickupSpot {
    float distance = 0;
    Vec3 position{0}; ///< centre of the pickup, above the road
};

struct SceneryPlacement {
    SceneryKind kind = SceneryKind::Pine;
    Vec3 position{0};     ///< on the terrain
    float yawDegrees = 0; ///< stands and buildings face the road with their +Z
    float scale = 1;
    float radius = 1; ///< plan-view footprint radius, metres
};

struct TrackLayout {
    std::vector<TrackSample> samples;     ///< closed: sample 0 on the start/finish line, equal spacing
    float length = 0;                     ///< centre-line length, metres
    float spacing = 2;                    ///< metres between samples
    float terrainHeight = 0;              ///< height of the surrounding terrain plane
    std::vector<OrientedBox> Checkpoints; ///< driving order; the last one on the start/finish line
    std::vector<Vec3> AIWaypoints;        ///< racing line on the road surface, driving order
    std::vector<Vec3> StartPositions;     ///< this map's grid: the shared grid shifted along x
    int StartAngleDegree = 0;
    OrientedBox startLine; ///< the start/finish line itself (thin box)
    std::vector<TrackPad> boostPads;
    std::vector<TrackPad> jumpRamps;
    std::vector<LoopZone> loopZones;
    std::vector<TimePickupSpot> timePickups;
    std::vector<SceneryPlacement> scenery;
    /// Per sample: the road passes over another part of itself here (bridge deck, no embankment).
    std::vector<uint8_t> overpass;

    /// The sample frame at any distance (wrapped into the lap), interpolated between samples.
    TrackSample At(float distance) const;
    /// Index of the sample nearest to `p` in 3D (so a bridge and the road under it stay apart).
    size_t NearestSample(Vec3 p) const;
    /// Signed lateral distance of `p` from the centre line at sample `i` (positive to the right).
    float LateralOffset(size_t i, Vec3 p) const;
};

/// Builds the layout; the data must have passed LoadTrackData. Deterministic for the same data.
TrackLayout BuildTrackLayout(const TrackData& data, const StartGrid& grid);

} // namespace qv::game
