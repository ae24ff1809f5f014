#pragma once
// The meshes of one circuit, built from its TrackLayout: road with markings, kerbs, off-road run-off
// with embankments, the terrain around it, barriers, the start gantry and bridge decks, boost pads and
// jump ramps, and batched low-poly scenery, all vertex-coloured from the map's palette. Also the
// collision triangles the map builder hands to mesh colliders ("Ground" layer: road and kerbs, and
// off-road tagged "OffRoad"), the jump ramps' solid wedges, and the barriers as box segments.

#include "engine/core/Math.h"
#include "engine/render/Mesh.h"
#include "game/content/track/TrackLayout.h"

#include <cstdint>
#include <vector>

namespace qv::game {

/// Triangles for a static mesh collider: positions and three indices per triangle.
struct CollisionMesh {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
    size_t triangleCount() const { return indices.size() / 3; }
};

/// One straight piece of barrier for a box collider: its base centre line, height and thickness.
struct BarrierSegment {
    Vec3 start{0};
    Vec3 end{0};
    float height = kBarrierHeight;
    float thickness = kBarrierThickness;
};

struct TrackMeshes {
    Mesh road;       ///< asphalt, edge lines, dashed centre line, start/finish chequers, grid boxes
    Mesh kerbs;      ///< red-white kerbs along both edges
    Mesh offRoad;    ///< run-off strips and embankments down to the terrain
    Mesh terrain;    ///< the ground plane round the circuit
    Mesh barriers;   ///< striped walls on both sides
    Mesh structures; ///< start gantry, bridge decks and pillars
    Mesh boostPads;
    Mesh jumpRamps;
    Mesh trees; ///< trees, palms and cacti
    Mesh rocks;
    Mesh buildings; ///< grandstands and buildings

    CollisionMesh roadCollision;
    CollisionMesh kerbCollision;
    CollisionMesh offRoadCollision; ///< run-off, embankments and terrain
    CollisionMesh rampCollision;    ///< the jump ramps' wedges
    std::vector<BarrierSegment> barrierSegments;
    std::vector<OrientedBox> obstacles; ///< gantry legs and bridge pillars standing in the open

    /// Triangles of every visual mesh together.
    size_t TriangleCount() const;
};

TrackMeshes BuildTrackMeshes(const TrackLayout& layout, const TrackData& data);
/// Only what the physics and the race read: the collision meshes, barrier segments and obstacles,
/// exactly as BuildTrackMeshes makes them; every visual mesh stays empty.
TrackMeshes BuildTrackColliders(const TrackLayout& layout, const TrackData& data);

} // namespace qv::game
