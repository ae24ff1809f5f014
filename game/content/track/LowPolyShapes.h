#pragma once
// Flat-shaded low-poly building blocks (quads, boxes, cylinders, cones, rocks, lofted hulls) written
// straight into a Mesh with per-vertex colours. Shared by the track and car builders.
//
// Winding: every triangle (a, b, c) has cross(b - a, c - a) along its outward normal, the same rule
// Mesh::RecalculateNormals uses; each face gets its own vertices so the shading stays faceted.

#include "engine/core/Math.h"
#include "engine/render/Mesh.h"

#include <cstdint>
#include <vector>

namespace qv::game {

Vec4 Rgb(Vec3 c, float scale = 1.0f);

void AddTriangleFlat(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec4 color);
/// Quad a-b-c-d in order round its edge.
void AddQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec4 color);
/// Box of half extents `half` centred on the origin of `transform`.
void AddBox(Mesh& m, const Mat4& transform, Vec3 half, Vec4 color);
/// Box whose top face has its own colour (roofs, stand seats).
void AddBox(Mesh& m, const Mat4& transform, Vec3 half, Vec4 sides, Vec4 top);
/// Cylinder along local +Y from y = 0 to y = height.
void AddCylinder(Mesh& m, const Mat4& transform, float radius, float height, int sides, Vec4 side, Vec4 caps);
/// Cone along local +Y, base at y = 0.
void AddCone(Mesh& m, const Mat4& transform, float radius, float height, int sides, Vec4 color);
/// A jittered octahedron-like boulder resting on y = 0.
void AddRock(Mesh& m, const Mat4& transform, float radius, uint32_t seed, Vec4 color);
/// Closed hull through rings of equal point count (cross-sections in order along a direction D); the
/// first and last rings are capped. Ring points turn about D by the right-hand rule (for rings along
/// +Z: from +X towards +Y). `faceColors[r]` colours the band after ring r (the last entry repeats).
void AddLoft(Mesh& m, const std::vector<std::vector<Vec3>>& rings, const std::vector<Vec4>& faceColors);

/// Transform from position, yaw about +Y in degrees and uniform scale.
Mat4 PlaceYaw(Vec3 position, float yawDegrees, float scale = 1.0f);

} // namespace qv::game
