#pragma once
// The physics world every PhysicsBody and collider lives in: global gravity, the layer collision
// matrix, ray casts and a few tuning switches. The world starts by itself when the first body or
// collider becomes active and then steps once per fixed step of the frame loop:
//   teleports and setting changes are picked up -> drag -> one step of exactly Time::physicsStep ->
//   poses written back to transforms -> sensor enter/stay/exit and contact callbacks.
// Everything is on the game thread. Same inputs in the same build give the same trajectories.

#include "engine/core/Layers.h"
#include "engine/core/Math.h"

#include <optional>

namespace qv {

class Collider;
class PhysicsBody;
class SceneObject;

struct RayHit {
    float distance = 0;            ///< from the ray origin, world units
    Vec3 point{0};                 ///< world hit point
    Vec3 normal{0, 1, 0};          ///< unit surface normal at the hit
    Collider* collider = nullptr;  ///< collider hit
    SceneObject* object = nullptr; ///< the collider's object
    PhysicsBody* body = nullptr;   ///< body carrying the collider, nullptr for a static collider
};

/// Switches that trade generality for speed; the defaults are the fast ones.
struct PhysicsTuning {
    /// Recompute the bounds of every static collider every step and keep static colliders awake
    /// (off: static bounds are refreshed only when their transform moves).
    bool updateStaticBounds = false;
    /// A ray whose layers hold only a few static colliders is cast straight at their shapes instead
    /// of through the broadphase (the drive model's ground probe against a track mesh).
    bool directRays = true;
    int directRayLimit = 8; ///< most static colliders tested one by one
};

namespace Physics {
/// Global gravity in units/s²; default (0, -9.81, 0).
Vec3 gravity();
void SetGravity(Vec3 gravity);

/// Whether colliders on layers a and b touch (sensors included). Default: every pair collides.
/// A change applies at once to bodies already in the world (from the next step or ray cast on).
/// A body's colliders use the layer of the body's object. Indices outside 0..31 log an error.
/// An object moved to another layer is seen on it from the next physics step; for a static
/// collider, a ray cast before that step may still find it on its old layer.
void SetLayersCollide(int a, int b, bool collide);
bool LayersCollide(int a, int b);

/// Nearest hit along `direction` (need not be unit) within `maxDistance`, against non-sensor
/// colliders on `layers`: a ray starting on a surface meets it at 0, one ending exactly on a
/// surface does not meet it. Nothing for a zero direction, an origin that is not finite or a
/// non-positive distance (the first two with a warning).
std::optional<RayHit> CastRay(Vec3 origin, Vec3 direction, float maxDistance,
                              LayerBits layers = Layers::kAll);
/// The same, tested against one collider only (skips the broadphase).
std::optional<RayHit> CastRayAt(const Collider& collider, Vec3 origin, Vec3 direction, float maxDistance);

const PhysicsTuning& tuning();
void SetTuning(const PhysicsTuning& tuning);

/// Bodies and standalone colliders now in the world.
int bodyCount();
int colliderCount();

/// Empties the world and restores default gravity, layer matrix and tuning (tests). Components
/// still in a scene are detached and stay so until they are activated again.
void Reset();
} // namespace Physics

} // namespace qv
