#pragma once
// A car's alternative body meshes. `listSkin` holds them; the body part that shows the chosen one is
// the car's MeshRenderer named `meshFilterName` (found by name, so a template and every copy of it
// each reach their own). At the start of a race the local human's car shows the saved "SubIDSkin".

#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

#include <string>
#include <vector>

namespace qv {
class MeshRenderer;
}

namespace qv::game {

class SubSkin : public Component {
    QV_COMPONENT(SubSkin)
public:
    // After Player's start step on the same car: it decides isMainPlayer.
    int ExecutionOrder() const override { return 10; }

    std::vector<MeshPtr> listSkin;
    std::string meshFilterName = "Body";

    /// The body part showing the sub-skin (on this object or below), or nullptr.
    MeshRenderer* meshFilter() const;
    /// Shows entry `index` of listSkin; false (and nothing changes) when the index is outside it.
    bool Apply(int index) const;

    void OnStart() override;
};

} // namespace qv::game
