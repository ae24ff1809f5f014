/*
 * Forwards the public Physics functions to the object PhysicsWorld::Get() returns, keeping no
 * state here; only LayersCollide adds a check of its own.
 */
#include "engine/physics/Physics.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"

namespace qv {

Vec3 Physics::gravity() {
    return PhysicsWorld::Get().gravity();
}
// Before the Bullet world exists the value is only stored for EnsureWorld to apply; afterwards
// existing rigid bodies are woken too, so sleeping ones respond.
void Physics::SetGravity(Vec3 g) {
    PhysicsWorld::Get().SetGravity(g);
}

void Physics::SetLayersCollide(int a, int b, bool collide) {
    PhysicsWorld::Get().SetLayersCollide(a, b, collide);
}

bool Physics::LayersCollide(int a, int b) {
    QV_CHECK_ERR_OR(a >= 0 && a < kLayerCount && b >= 0 && b < kLayerCount, false,
                    "Physics::LayersCollide: layers {} and {} must both be 0 to {}", a, b, kLayerCount - 1);
    return PhysicsWorld::Get().LayersCollide(a, b);
}

std::optional<RayHit> Physics::CastRay(Vec3 origin, Vec3 direction, float maxDistance, LayerBits layers) {
    return PhysicsWorld::Get().CastRay(origin, direction, maxDistance, layers);
}

std::optional<RayHit> Physics::CastRayAt(const Collider& collider, Vec3 origin, Vec3 direction,
                                         float maxDistance) {
    return PhysicsWorld::Get().CastRayAt(collider, origin, direction, maxDistance);
}

const PhysicsTuning& Physics::tuning() {
    return PhysicsWorld::Get().tuning();
}
// Replaces every switch at once: to change one, edit a copy of tuning().
void Physics::SetTuning(const PhysicsTuning& t) {
    PhysicsWorld::Get().SetTuning(t);
}
// Walks the list each call, skipping records already marked dead.
int Physics::bodyCount() {
    return PhysicsWorld::Get().bodyCount();
}
int Physics::colliderCount() {
    return PhysicsWorld::Get().colliderCount();
}
// Raises the epoch, so handles components still hold read as empty; the next body or collider
// added rebuilds the world.
void Physics::Reset() {
    PhysicsWorld::Get().Reset();
}

} // namespace qv
