/*
 * Small helpers that hang new scene objects under a parent and give them a mesh, a collider or a
 * trigger box. Child does the creating and sets the layer for the others, except AddMeshCollider,
 * which works on an object the caller already has.
 */
#include "game/content/TemplateBuilders.h"

#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/MeshRenderer.h"
#include "game/content/track/TrackLayout.h"
#include "game/content/track/TrackMeshes.h"

#include <algorithm>
#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace qv::game::templates {

SceneObject* Child(SceneObject* parent, const std::string& name, int layer) {
    SceneObject* o = Scene::Create(name, &parent->transform());
    o->layer = layer;
    return o;
}

SceneObject* MeshPart(SceneObject* parent, const std::string& name, Mesh&& mesh, int layer, bool shadows) {
    SceneObject* o = Child(parent, name, layer);
    auto* r = o->Add<MeshRenderer>(std::make_shared<Mesh>(std::move(mesh)));
    r->castShadows = shadows;
    return o;
}

void AddMeshCollider(SceneObject* o, CollisionMesh&& m, float friction) {
    // With no triangles the object gets no collider component, so callers cannot count on finding
    // one afterwards.
    if (m.indices.empty())
        return;
    auto* c = o->Add<MeshCollider>();
    // The buffers are moved, not copied, so the caller's mesh is spent once this point is reached.
    c->vertices = std::move(m.positions);
    c->indices = std::move(m.indices);
    c->material.friction = friction;
}

SceneObject* SensorBox(SceneObject* parent, const std::string& name, const OrientedBox& box,
                       const std::string& tag) {
    SceneObject* o = Child(parent, name);
    o->tag = tag;
    // Local setters, so the box is read in the parent's frame and follows the parent if that
    // moves.
    o->transform().SetLocalPosition(box.center);
    o->transform().SetLocalRotation(box.rotation);
    auto* c = o->Add<BoxCollider>();
    c->size = box.size;
    c->isSensor = true;
    return o;
}

SceneObject* SolidBox(SceneObject* parent, const std::string& name, Vec3 center, Quat rotation, Vec3 size) {
    SceneObject* o = Child(parent, name);
    o->transform().SetLocalPosition(center);
    o->transform().SetLocalRotation(rotation);
    o->Add<BoxCollider>()->size = size;
    return o;
}

} // namespace qv::game::templates
