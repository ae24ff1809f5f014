// The active scene: creating and finding objects, and walking its components through the frame's
// phases in run order.
#include "engine/core/SceneState.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace qv {

using namespace scene_state;

namespace {

// upper_bound inserts after components of equal order, so those run in the order they were added.
void InsertByOrder(std::vector<Component*>& list, Component* c) {
    const int order = c->ExecutionOrder();
    auto it = std::upper_bound(list.begin(), list.end(), order,
                               [](int o, Component* x) { return o < x->ExecutionOrder(); });
    list.insert(it, c);
}

} // namespace

namespace scene_state {

State& S() {
    static State* s = new State(); // never destroyed: components may outlive static destruction order
    return *s;
}

// The first counter marks the phase lists as stale, the second the matches that Scene's lookups by
// type have cached.
void ComponentsChanged() {
    ++S().componentsVersion;
    ++S().listVersion;
}

// Moves waiting components into the ordered list. The callers here are RunStarts and the
// broadcasts, not the phase walks, so a component added by a hook cannot shift the list being
// walked.
void MergeIncoming() {
    State& s = S();
    if (s.incoming.empty())
        return;
    auto batch = std::move(s.incoming);
    s.incoming.clear();
    for (Component* c : batch)
        InsertByOrder(s.components, c);
    ComponentsChanged();
}

} // namespace scene_state

namespace {

// Sorts components into one list per phase by the hooks they report; a component can be in
// several. Because s.components is in run order, each phase list is too.
void BuildPhaseLists() {
    State& s = S();
    for (auto& list : s.phases)
        list.clear();
    for (Component* c : s.components) {
        const unsigned hooks = c->HookMask();
        if (hooks & kHookPhysicsStep)
            s.phases[kPhysicsPhase].push_back(c);
        if (hooks & kHookFrame)
            s.phases[kFramePhase].push_back(c);
        if (hooks & kHookLateFrame)
            s.phases[kLateFramePhase].push_back(c);
        if (SceneAccess::EverSequenced(c))
            s.phases[kSequencePhase].push_back(c);
    }
    s.phasesVersion = s.componentsVersion;
}

template <class Fn> void ForEachLiveStarted(Phase phase, Fn&& fn) {
    State& s = S();
    if (s.phasesVersion != s.componentsVersion)
        BuildPhaseLists();
    const auto& list = s.phases[phase];
    // Index walk: additions wait in `incoming`, so the list changes during a phase only when a hook
    // starts a component's first sequence or replaces the scene at once. Then the walk goes on after
    // the component that just ran, in the fresh list, as a walk over every component would.
    for (size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        if (c->isStarted() && c->isLive() && !c->removalQueued())
            fn(c);
        if (s.phasesVersion != s.componentsVersion) {
            BuildPhaseLists();
            const auto at = std::find(list.begin(), list.end(), c);
            if (at != list.end())
                i = static_cast<size_t>(at - list.begin());
        }
    }
}

} // namespace

SceneObject* Scene::Create(std::string name, Transform* parent) {
    State& s = S();
    // The parent decides the owner: a child of a template goes into the template store, where
    // scene lookups do not see it.
    ObjectStore& store = parent && parent->object().IsTemplate() ? s.templates : s.scene;
    return store.Make(std::move(name), parent);
}

static SceneObject* FindIn(SceneObject* o, std::string_view name) {
    // An inactive object hides its whole subtree, so the search stops here without visiting the
    // children.
    if (!o->activeInHierarchy())
        return nullptr;
    if (o->name == name)
        return o;
    for (Transform* t : o->transform().children())
        if (SceneObject* f = FindIn(&t->object(), name))
            return f;
    return nullptr;
}

SceneObject* Scene::FindObject(std::string_view name) {
    for (SceneObject* r : S().scene.roots())
        if (SceneObject* f = FindIn(r, name))
            return f;
    return nullptr;
}

static void CollectTagged(SceneObject* o, std::string_view tag, std::vector<SceneObject*>& out) {
    if (!o->activeInHierarchy())
        return;
    // A match does not end the descent: tagged children of a tagged object are collected too,
    // parents before children.
    if (o->tag == tag)
        out.push_back(o);
    for (Transform* t : o->transform().children())
        CollectTagged(&t->object(), tag, out);
}

std::vector<SceneObject*> Scene::FindWithTag(std::string_view tag) {
    std::vector<SceneObject*> out;
    for (SceneObject* r : S().scene.roots())
        CollectTagged(r, tag, out);
    return out;
}

const std::vector<SceneObject*>& Scene::roots() {
    return S().scene.roots();
}
size_t Scene::objectCount() {
    return S().scene.size();
}
bool Scene::isBuilding() {
    return S().building;
}

uint64_t Scene::componentListVersion() {
    return S().listVersion;
}

// Includes components still waiting to be merged, so a lookup finds one in the phase that added
// it. Until the merge they sit at the end, outside the run order.
std::vector<Component*> Scene::AllComponents() {
    State& s = S();
    std::vector<Component*> all = s.components;
    all.insert(all.end(), s.incoming.begin(), s.incoming.end());
    return all;
}

void Scene::RunStarts() {
    State& s = S();
    MergeIncoming();
    // OnStart may create objects that queue starts of their own; the loop runs those in a further
    // batch before returning. Order holds only within a batch: an order -5 component queued by an
    // order 10 start runs after the rest of the current batch.
    while (!s.startQueue.empty()) {
        auto batch = std::move(s.startQueue);
        s.startQueue.clear();
        std::stable_sort(batch.begin(), batch.end(), [](const Weak<Component>& a, const Weak<Component>& b) {
            // Components that are already gone sort as order 0 and are skipped below. The sort is
            // stable, so equal orders start in the order they were queued.
            const int oa = a ? a->ExecutionOrder() : 0, ob = b ? b->ExecutionOrder() : 0;
            return oa < ob;
        });
        for (auto& w : batch) {
            // Read through the weak handle each time, because an earlier OnStart in this batch may
            // have destroyed the component.
            Component* c = w.get();
            if (!c)
                continue;
            // Cleared even if the component is not live, so it is not left marked as queued after
            // leaving the queue.
            c->_startQueued = false;
            if (c->_started || !c->isLive())
                continue;
            // Set before the call, so the component already counts as started while its OnStart
            // runs.
            c->_started = true;
            c->OnStart();
        }
        MergeIncoming();
    }
}

void Scene::RunPhysicsStep() {
    ForEachLiveStarted(kPhysicsPhase, [](Component* c) { c->OnPhysicsStep(); });
}

void Scene::RunFrame() {
    ForEachLiveStarted(kFramePhase, [](Component* c) { c->OnFrame(); });
}

void Scene::RunSequences() {
    ForEachLiveStarted(kSequencePhase, [](Component* c) {
        // A component stays in this phase's list after its sequences have ended, so idle ones are
        // passed over here.
        if (!c->_sequences.empty())
            c->StepSequences();
    });
}

void Scene::RunLateFrame() {
    ForEachLiveStarted(kLateFramePhase, [](Component* c) { c->OnLateFrame(); });
}

void Scene::BroadcastAppQuit() {
    MergeIncoming();
    // Walks a copy, since a handler may change the component list. The test is created and not
    // dead rather than live, so inactive components hear the broadcast as well.
    for (Component* c : std::vector<Component*>(S().components))
        if (c->_created && !c->_dead)
            c->OnAppQuit();
}

void Scene::BroadcastAppPause(bool paused) {
    MergeIncoming();
    for (Component* c : std::vector<Component*>(S().components))
        if (c->_created && !c->_dead)
            c->OnAppPause(paused);
}

// Removals come first, so objects due to go are handled before a new scene is built.
void Scene::RunEndOfFrame() {
    SceneAccess::ProcessRemovals();
    State& s = S();
    if (!s.pendingScene.empty()) {
        // Taken out and cleared before the build, so a load requested by the scene's builder is
        // not wiped here and stays pending.
        std::string name = std::move(s.pendingScene);
        s.pendingScene.clear();
        SceneAccess::BuildScene(name);
    }
}

// Empties the scene store but leaves the templates alone.
void Scene::Clear() {
    State& s = S();
    // A copy, because destroying the trees changes the store's own list of roots.
    std::vector<SceneObject*> roots = s.scene.roots();
    SceneAccess::DestroyTrees(roots);
    // These lists refer to components and objects just destroyed, so they must be emptied before
    // another phase walks them.
    s.components.clear();
    ComponentsChanged();
    s.incoming.clear();
    s.startQueue.clear();
    s.objectRemovals.clear();
    s.componentRemovals.clear();
    s.activeScene.clear();
    s.pendingScene.clear();
    // The waiting list counts towards AllComponents and was emptied after the previous bump, so
    // cached lookups must be marked stale again.
    ++s.listVersion;
}

} // namespace qv
