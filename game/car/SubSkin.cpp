#include "game/car/SubSkin.h"

#include "engine/core/SceneObject.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/MeshRenderer.h"
#include "game/kit/RaceContext.h"
#include "game/progress/PrefKeys.h"

namespace qv::game {

static MeshRenderer* FindNamed(const SceneObject& o, const std::string& name) {
    if (o.name == name)
        if (auto* r = o.Get<MeshRenderer>())
            return r;
    for (Transform* c : o.transform().children())
        if (MeshRenderer* r = FindNamed(c->object(), name))
            return r;
    return nullptr;
}

MeshRenderer* SubSkin::meshFilter() const {
    return FindNamed(object(), meshFilterName);
}

bool SubSkin::Apply(int index) const {
    if (index < 0 || index >= static_cast<int>(listSkin.size()))
        return false;
    MeshRenderer* r = meshFilter();
    if (!r)
        return false;
    r->mesh = listSkin[static_cast<size_t>(index)];
    return true;
}

void SubSkin::OnStart() {
    // Only the local human's car in an offline race: bots got their skin at set-up, online cars get
    // theirs from the network, and the menu's models are driven by the showroom.
    const RaceSession* gm = RaceSession::Current();
    if (!gm || gm->IsOnline())
        return;
    const RaceSeat* player = Get<RaceSeat>();
    if (!player || !player->isMainPlayer)
        return;
    // The template may still show a body a bot of an earlier race drew; a saved index past this car's
    // list shows its default body, not that one.
    if (!Apply(PrefStore::Main().GetInt(PrefKeys::SubIDSkin)))
        Apply(0);
}

} // namespace qv::game
