#include "engine/render/MeshGroup.h"

namespace qv {

std::shared_ptr<MeshGroup> MeshGroup::Create(MakeFn make) {
    return std::shared_ptr<MeshGroup>(new MeshGroup(std::move(make)));
}

MeshPtr MeshGroup::Part(size_t index) {
    for (const auto& [i, weak] : _parts)
        if (i == index)
            if (MeshPtr m = weak.lock())
                return m;
    auto mesh = std::make_shared<Mesh>();
    _parts.emplace_back(index, mesh);
    // Made with the group the first time; a part asked for later is filled like a released one.
    if (_made)
        mesh->deferred = [self = shared_from_this()](Mesh&) { self->Fill(true); };
    else
        mesh->deferred = [self = shared_from_this()](Mesh&) { self->Make(); };
    return mesh;
}

void MeshGroup::Make() {
    if (_made)
        return;
    _made = true;
    Fill(false);
}

void MeshGroup::Fill(bool onlyReleased) {
    std::vector<Mesh> meshes = _make();
    for (const auto& [index, weak] : _parts) {
        MeshPtr m = weak.lock();
        if (!m || index >= meshes.size() || (onlyReleased && !m->positions.empty()))
            continue;
        const uint64_t version = m->version;
        *m = std::move(meshes[index]); // also drops the waiting deferred fill
        m->version = version + 1;
        m->refill = [self = shared_from_this()](Mesh&) { self->Fill(true); };
    }
}

} // namespace qv
