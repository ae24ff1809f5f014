#pragma once
// Internal to engine/physics: contacts between a box and a static triangle mesh, the pair a car
// on a road makes every step. Bullet's generic route runs an iterative closest-point search against
// every triangle under the box and finds one point per triangle per step; this one tests each
// triangle with the separating axes of a box and a triangle (a few dot products), builds the whole
// contact patch at once by clipping the touching faces, and hands the manifold the four points
// that best hold the box, so a car sliding fast over the road never rests on a single corner.

class btCollisionConfiguration;
class btCollisionDispatcher;

namespace qv::detail {

/// Makes `dispatcher` use the box-mesh contacts for every box (a body's child box included)
/// against a triangle mesh, and build a mesh's own tree once any other shape first meets it
/// (`config` holds the algorithms those pairs then use).
void UseMeshCollision(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config);

} // namespace qv::detail
