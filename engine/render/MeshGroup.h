#pragma once
// Meshes that one build makes together (a map's road, barriers and scenery; a car's bodies and
// wheels), the first time any of them is needed: a renderer's first draw of one of them, or Make().
// Only renderers read them, so each lives on the GPU alone once uploaded (Mesh::refill); a renderer
// without a copy (a new window) has the group made again for the meshes whose arrays were released.

#include "engine/render/Mesh.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

class MeshGroup : public std::enable_shared_from_this<MeshGroup> {
public:
    /// Makes the group's meshes: the same number, in the same order, every time it runs.
    using MakeFn = std::function<std::vector<Mesh>()>;
    static std::shared_ptr<MeshGroup> Create(MakeFn make);

    /// Mesh `index` of the build: empty and deferred until the group is made. Asking twice gives the
    /// same mesh while it lives.
    MeshPtr Part(size_t index);
    /// Makes the group now if it has not been made; later calls do nothing.
    void Make();
    bool made() const { return _made; }

private:
    explicit MeshGroup(MakeFn make) : _make(std::move(make)) {}
    /// Runs the build and moves each part into its mesh: every part, or (`onlyReleased`) the ones
    /// whose arrays are empty.
    void Fill(bool onlyReleased);

    MakeFn _make;
    std::vector<std::pair<size_t, std::weak_ptr<Mesh>>> _parts;
    bool _made = false;
};

} // namespace qv
