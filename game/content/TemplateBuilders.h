#pragma once
// The builders behind the catalogue: one map template from its data file, one car template from its
// entry in data/cars.json, and the small scene-object helpers they share.

#include "engine/core/Layers.h"
#include "engine/core/Math.h"
#include "game/content/Catalogue.h"

#include <functional>
#include <string>

namespace qv {
class SceneObject;
struct Mesh;
} // namespace qv

namespace qv::game {

struct StartGrid;
struct CarData;
struct CarEffectLooks;
struct CollisionMesh;
struct OrientedBox;

/// Reads data/tracks/mapNN.json and registers "maps/mapNN" as a deferred template, made on first use
/// (its visual meshes on first draw); false (logged) when the file is unusable. `summary` gets the
/// file's figures now; `complete`, when given, is set to a call that makes the template and its
/// visual meshes if still missing and fills in the rest of the summary (layout figures, triangles,
/// build time).
bool BuildMapTemplate(int index, const StartGrid& grid, MapSummary& summary, std::string& path,
                      std::function<void(MapSummary&)>* complete = nullptr, std::string* why = nullptr);
/// Builds "vehicles/" + the car's object name.
bool BuildCarTemplate(int index, const CarData& data, const CarEffectLooks& looks, CarSummary& summary,
                      std::string& path);

namespace templates {
SceneObject* Child(SceneObject* parent, const std::string& name, int layer = Layers::Default);
/// A visual mesh as a child object.
SceneObject* MeshPart(SceneObject* parent, const std::string& name, Mesh&& mesh, int layer,
                      bool shadows = true);
void AddMeshCollider(SceneObject* o, CollisionMesh&& m, float friction = 0.9f);
/// A trigger box placed and turned as `box`, tagged for the racers that drive through it.
SceneObject* SensorBox(SceneObject* parent, const std::string& name, const OrientedBox& box,
                       const std::string& tag);
SceneObject* SolidBox(SceneObject* parent, const std::string& name, Vec3 center, Quat rotation, Vec3 size);
} // namespace templates

} // namespace qv::game
