// Named scenes: registration, and Load / LoadNow switching from one scene to the next.
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneState.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace qv {

using namespace scene_state;

void SceneAccess::BuildScene(const std::string& name) {
    State& s = S();
    auto it = s.builders.find(name);
    if (it == s.builders.end())
        return;
    // Collected first because DestroyTrees changes the root list while it deletes.
    std::vector<SceneObject*> doomed;
    for (SceneObject* r : s.scene.roots())
        if (!r->_keep)
            doomed.push_back(r);
    SceneAccess::DestroyTrees(doomed);
    // Changed only after the old scene is gone, so its OnRemoved callbacks still see the old name.
    s.activeScene = name;
    Time::sinceSceneLoad = 0;
    // A copy, taken before the builder adds roots, so that kept objects can be told from new ones.
    const auto keptBefore = s.scene.roots();
    // A counter rather than a flag, because a Spawn inside the builder raises and lowers it as
    // well.
    ++s.suppress;
    s.building = true;
    it->second();
    s.building = false;
    --s.suppress;
    // First phase for the whole new scene before anyone's second phase.
    const auto roots = s.scene.roots();
    // Walks a copy, since an OnCreate may add roots. Those are refreshed as their components are
    // added, suppress being back at its earlier value.
    for (SceneObject* r : roots)
        if (std::find(keptBefore.begin(), keptBefore.end(), r) == keptBefore.end())
            SceneAccess::RefreshTree(r);
}

void Scenes::Register(const std::string& name, Builder builder) {
    S().builders[name] = std::move(builder);
}

bool Scenes::Has(std::string_view name) {
    return S().builders.find(name) != S().builders.end();
}

std::vector<std::string> Scenes::Names() {
    std::vector<std::string> out;
    for (auto& [n, b] : S().builders)
        out.push_back(n);
    return out;
}

void Scenes::Load(const std::string& name) {
    QV_CHECK_ERR(Has(name), "There is no scene named \"{}\"", name);
    S().pendingScene = name;
}

bool Scenes::LoadNow(const std::string& name) {
    QV_CHECK_ERR_OR(Has(name), false, "There is no scene named \"{}\"", name);
    SceneAccess::ProcessRemovals();
    SceneAccess::BuildScene(name);
    return true;
}

const std::string& Scenes::activeName() {
    return S().activeScene;
}
const std::string& Scenes::pendingName() {
    return S().pendingScene;
}

} // namespace qv
