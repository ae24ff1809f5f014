#pragma once
// Draws a mesh at its object's transform with a material. Meshes are shared: many renderers may
// point at the same MeshPtr, and a copy (Spawn) shares it too.

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace qv {

class MeshRenderer : public Component {
    QV_COMPONENT(MeshRenderer)
public:
    MeshRenderer() = default;
    MeshRenderer(MeshPtr m, Material mat = {}) : mesh(std::move(m)), material(std::move(mat)) {}

    MeshPtr mesh;
    Material material;
    bool castShadows = true;
    bool receiveShadows = true;
};

} // namespace qv
