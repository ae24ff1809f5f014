#pragma once
// The low-poly body of one car built from its CarBodyParams: three or more alternative body meshes
// (the sub-skins a car offers in the showroom), four wheels as separate meshes with their mounting
// points (so they can spin and steer), and the box the car collides with.
//
// Car frame: origin on the ground under the middle of the car, +Z forward, +X right, +Y up. Wheel
// meshes are centred on their hub with the axle along X.

#include "engine/core/Math.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshGroup.h"
#include "game/content/car/CarData.h"

#include <array>
#include <string>
#include <vector>

namespace qv::game {

struct CarWheel {
    Mesh mesh;
    Vec3 localPosition{0}; ///< hub centre in the car frame
    bool steers = false;   ///< front wheels turn with the steering
    bool left = false;
};

struct CarBody {
    std::vector<Mesh> listSkin; ///< sub-skins, index = saved sub-skin: base, sport, armoured
    std::vector<std::string> skinNames;
    std::array<CarWheel, 4> wheels; ///< front left, front right, rear left, rear right
    Vec3 colliderCenter{0};         ///< box from the ground to the roof over the body's footprint
    Vec3 colliderSize{1};
};

/// Sub-skins every body offers (base, sport, armoured, two-tone).
constexpr int kCarSubSkins = 4;

CarBody BuildCarBody(const CarBodyParams& body);

/// The meshes of a body as one group made the first time one of them is drawn, and held on the GPU
/// alone once uploaded (MeshGroup): `skins[i]` is sub-skin i, `wheels` the four wheels in CarBody's
/// order. `skinCount` is the number of sub-skins BuildCarBody gives for `body`.
struct CarMeshes {
    std::vector<MeshPtr> skins;
    std::array<MeshPtr, 4> wheels;
};
CarMeshes LazyCarMeshes(const CarBodyParams& body, size_t skinCount);

} // namespace qv::game
