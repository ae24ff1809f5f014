#include "engine/core/Scene.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <algorithm>

#include <map>

namespace qv {

// ---------------------------------------------------------------------------------------------------
// Scene state
// ---------------------------------------------------------------------------------------------------

struct SceneAccess {
    static void Refresh(Component* c);
    static void RefreshTree(SceneObject* o);
    static void DestroyTrees(const std::vector<SceneObject*>& requested);
    static void Register(Component* c);
    static void ProcessRemovals();
    static void BuildScene(const std::string& name);
    static SceneObject* SpawnImpl(const SceneObject& source, Transform* parent, const Vec3* pos,
                                  const Quat* rot);
    static void RemoveComponent(Component* component);
    static void Keep(SceneObject* object);
    static bool EverSequenced(const Component* c) { return c->_everSequenced; }
    static void MarkDeferred(SceneObject* root) { root->_deferredContent = true; }
    static void CompleteDeferred(const SceneObject* root) { root->CompleteDeferred(); }
};

namespace {

struct TimedRemoval {
    Weak<SceneObject> object;
    double due;
};

// The per-frame phases walk only the components that take part in them, kept in run order.
enum Phase { kPhysicsPhase, kFramePhase, kLateFramePhase, kSequencePhase, kPhaseCount };

struct State {
    ObjectStore scene{false};
    ObjectStore templates{true};
    std::map<std::string, SceneObject*, std::less<>> templatePaths;
    std::map<const SceneObject*, std::function<void(SceneObject&)>> deferredFills; // by template root
    std::map<std::string, Scenes::Builder, std::less<>> builders;
    std::vector<Component*> components; // every scene component, in run order
    uint64_t componentsVersion = 0;     // changes with `components` and with who takes part in a phase
    uint64_t phasesVersion = ~0ull;     // componentsVersion the phase lists were built from
    std::vector<Component*> phases[kPhaseCount];
    std::vector<Component*> incoming; // added since the last safe point
    std::vector<Weak<Component>> startQueue;
    std::vector<TimedRemoval> objectRemovals;
    std::vector<Weak<Component>> componentRemovals;
    std::string activeScene;
    std::string pendingScene;
    int suppress = 0; // >0 while a builder or a Spawn assembles objects
    bool building = false;
};

State& S() {
    static State* s = new State(); // never destroyed: components may outlive static destruction order
    return *s;
}

void InsertByOrder(std::vector<Component*>& list, Component* c) {
    const int order = c->ExecutionOrder();
    auto it = std::upper_bound(list.begin(), list.end(), order,
                               [](int o, Component* x) { return o < x->ExecutionOrder(); });
    list.insert(it, c);
}

void ComponentsChanged() {
    ++S().componentsVersion;
}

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
        if (c->isStarted() && c->isLive())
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

// ---------------------------------------------------------------------------------------------------
// ObjectStore
// ---------------------------------------------------------------------------------------------------

ObjectStore::~ObjectStore() = default;

SceneObject* ObjectStore::Make(std::string name, Transform* parent) {
    auto obj = std::make_unique<SceneObject>(std::move(name), *this);
    SceneObject* raw = obj.get();
    raw->_storeIndex = _objects.size();
    _objects.push_back(std::move(obj));
    if (parent) {
        raw->_transform._parent = parent;
        parent->_children.push_back(&raw->_transform);
    } else {
        _roots.push_back(raw);
    }
    raw->_activeInHierarchy = !_templates && (!parent || parent->object().activeInHierarchy());
    return raw;
}

void ObjectStore::Delete(SceneObject* root) {
    // Children first, so no transform ever points at a freed parent.
    while (!root->_transform._children.empty())
        Delete(&root->_transform._children.back()->object());
    if (Transform* p = root->_transform._parent) {
        auto& sib = p->_children;
        sib.erase(std::remove(sib.begin(), sib.end(), &root->_transform), sib.end());
    } else {
        _roots.erase(std::remove(_roots.begin(), _roots.end(), root), _roots.end());
    }
    const size_t i = root->_storeIndex;
    std::swap(_objects[i], _objects.back());
    _objects[i]->_storeIndex = i;
    _objects.pop_back();
}

// ---------------------------------------------------------------------------------------------------
// SceneObject
// ---------------------------------------------------------------------------------------------------

SceneObject::SceneObject(std::string n, ObjectStore& store)
    : name(std::move(n)), _transform(*this), _store(&store) {}

SceneObject::~SceneObject() = default;

bool SceneObject::IsTemplate() const {
    return _store->holdsTemplates();
}

void SceneObject::SetActive(bool active) {
    if (_activeSelf == active)
        return;
    _activeSelf = active;
    RefreshActiveInHierarchy();
}

void SceneObject::RefreshActiveInHierarchy() {
    const Transform* p = _transform.parent();
    const bool now = !IsTemplate() && _activeSelf && (!p || p->object()._activeInHierarchy);
    const bool changed = now != _activeInHierarchy;
    _activeInHierarchy = now;
    if (!changed)
        return;
    for (Transform* c : _transform.children())
        c->object().RefreshActiveInHierarchy();
    // Children first on the way down, so a parent's OnDeactivated sees them already off; on the way
    // up the parent's components come first.
    for (auto& c : _components)
        SceneAccess::Refresh(c.get());
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    Component* c = component.get();
    c->_object = this;
    _components.push_back(std::move(component));
    if (IsInScene()) {
        SceneAccess::Register(c);
        SceneAccess::Refresh(c);
    }
    return c;
}

SceneObject* SceneObject::FindChild(std::string_view childName) const {
    CompleteDeferred();
    Transform* t = _transform.FindChild(childName);
    return t ? &t->object() : nullptr;
}

int SceneObject::RootIndex() const {
    auto& r = _store->_roots;
    auto it = std::find(r.begin(), r.end(), this);
    return it == r.end() ? -1 : static_cast<int>(it - r.begin());
}

void SceneObject::LeaveRoots() {
    auto& r = _store->_roots;
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void SceneObject::JoinRoots() {
    _store->_roots.push_back(this);
}

// ---------------------------------------------------------------------------------------------------
// Component
// ---------------------------------------------------------------------------------------------------

Component::~Component() {
    for (auto& s : _sequences)
        if (s.handle)
            s.handle.destroy();
}

Transform& Component::transform() const {
    return _object->transform();
}
const std::string& Component::name() const {
    return _object->name;
}

bool Component::isLive() const {
    return _enabled && !_dead && _object && _object->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    if (_object && _object->IsInScene())
        SceneAccess::Refresh(this);
}

SequenceId Component::StartSequence(Sequence sequence) {
    static SequenceId nextId = 1;
    if (!isLive()) {
        Log::Warning("{} on \"{}\": a sequence cannot start while the component is inactive", TypeName(),
                     _object ? _object->name : std::string("?"));
        return 0;
    }
    Sequence::Handle h = sequence.Release();
    if (!h)
        return 0;
    const SequenceId id = nextId++;
    _sequences.push_back({id, h});
    if (!_everSequenced) {
        _everSequenced = true;
        ComponentsChanged();
    }
    ++_sequenceDepth;
    const bool ended = Sequence::Step(h);
    --_sequenceDepth;
    auto it = std::find_if(_sequences.begin(), _sequences.end(), [&](auto& s) { return s.id == id; });
    if (ended && it != _sequences.end() && it->handle) {
        it->handle.destroy();
        it->handle = {};
    }
    DestroyDeadSequences();
    return ended ? 0 : id;
}

void Component::StopSequence(SequenceId id) {
    for (auto& s : _sequences) {
        if (s.id != id || !s.handle)
            continue;
        if (_sequenceDepth == 0)
            s.handle.destroy();
        s.id = 0; // marks it stopped; destroyed once no sequence of this component is running
        if (_sequenceDepth == 0)
            s.handle = {};
    }
    DestroyDeadSequences();
}

void Component::StopAll() {
    for (auto& s : _sequences) {
        if (_sequenceDepth == 0 && s.handle) {
            s.handle.destroy();
            s.handle = {};
        }
        s.id = 0;
    }
    DestroyDeadSequences();
}

int Component::runningSequences() const {
    return static_cast<int>(
        std::count_if(_sequences.begin(), _sequences.end(), [](auto& s) { return s.id != 0 && s.handle; }));
}

void Component::DestroyDeadSequences() {
    if (_sequenceDepth != 0)
        return;
    for (auto& s : _sequences) {
        if (s.id == 0 && s.handle) {
            s.handle.destroy();
            s.handle = {};
        }
    }
    std::erase_if(_sequences, [](auto& s) { return !s.handle; });
}

void Component::StepSequences() {
    // Sequences started while these run have already run to their first wait: leave them for the
    // next frame.
    const size_t count = _sequences.size();
    ++_sequenceDepth;
    for (size_t i = 0; i < count && isLive(); ++i) {
        if (_sequences[i].id == 0 || !_sequences[i].handle)
            continue;
        if (Sequence::Step(_sequences[i].handle))
            _sequences[i].id = 0;
    }
    --_sequenceDepth;
    DestroyDeadSequences();
}

// ---------------------------------------------------------------------------------------------------
// Lifecycle bookkeeping
// ---------------------------------------------------------------------------------------------------

void SceneAccess::Register(Component* c) {
    S().incoming.push_back(c);
}

void SceneAccess::Refresh(Component* c) {
    State& s = S();
    if (s.suppress > 0 || c->_dead || !c->_object->IsInScene())
        return;
    if (!c->_created) {
        if (!c->_object->activeInHierarchy())
            return;
        c->_created = true;
        c->OnCreate();
        if (c->_dead)
            return;
    }
    const bool live = c->isLive();
    if (live && !c->_notifiedLive) {
        c->_notifiedLive = true;
        c->OnActivated();
        if (!c->_started && !c->_startQueued) {
            c->_startQueued = true;
            s.startQueue.push_back(c);
        }
    } else if (!live && c->_notifiedLive) {
        c->_notifiedLive = false;
        c->StopAll();
        c->OnDeactivated();
    }
}

void SceneAccess::RefreshTree(SceneObject* o) {
    for (auto& c : o->_components)
        Refresh(c.get());
    // Copy: a component's OnCreate may add children.
    const auto children = o->_transform.children();
    for (Transform* t : children)
        RefreshTree(&t->object());
}

static void CollectTree(SceneObject* o, std::vector<SceneObject*>& out) {
    out.push_back(o);
    for (Transform* t : o->transform().children())
        CollectTree(&t->object(), out);
}

void SceneAccess::DestroyTrees(const std::vector<SceneObject*>& requested) {
    State& s = S();
    // The same object asked for twice (two Remove calls in one frame) goes once.
    std::vector<SceneObject*> roots;
    for (SceneObject* r : requested)
        if (!r->_dead && std::find(roots.begin(), roots.end(), r) == roots.end())
            roots.push_back(r);
    std::vector<SceneObject*> all;
    for (SceneObject* r : roots)
        CollectTree(r, all);
    for (SceneObject* o : all)
        o->_dead = true;
    // Everyone leaves first, then everyone is told it is removed, so OnRemoved can still reach the
    // other objects of the same batch.
    for (SceneObject* o : all) {
        for (auto& c : o->_components) {
            if (c->_notifiedLive) {
                c->_notifiedLive = false;
                c->StopAll();
                c->OnDeactivated();
            }
        }
    }
    for (SceneObject* o : all)
        for (auto& c : o->_components)
            if (!c->_dead) {
                c->_dead = true;
                c->StopAll();
                if (c->_created)
                    c->OnRemoved();
            }
    std::erase_if(s.components, [](Component* c) { return c->_dead; });
    std::erase_if(s.incoming, [](Component* c) { return c->_dead; });
    ComponentsChanged();
    for (SceneObject* r : roots)
        if (r->_store == &s.scene)
            s.scene.Delete(r);
}

// ---------------------------------------------------------------------------------------------------
// Scene
// ---------------------------------------------------------------------------------------------------

SceneObject* Scene::Create(std::string name, Transform* parent) {
    State& s = S();
    ObjectStore& store = parent && parent->object().IsTemplate() ? s.templates : s.scene;
    return store.Make(std::move(name), parent);
}

static SceneObject* FindIn(SceneObject* o, std::string_view name) {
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

std::vector<Component*> Scene::AllComponents() {
    State& s = S();
    std::vector<Component*> all = s.components;
    all.insert(all.end(), s.incoming.begin(), s.incoming.end());
    return all;
}

void Scene::RunStarts() {
    State& s = S();
    MergeIncoming();
    while (!s.startQueue.empty()) {
        auto batch = std::move(s.startQueue);
        s.startQueue.clear();
        std::stable_sort(batch.begin(), batch.end(), [](const Weak<Component>& a, const Weak<Component>& b) {
            const int oa = a ? a->ExecutionOrder() : 0, ob = b ? b->ExecutionOrder() : 0;
            return oa < ob;
        });
        for (auto& w : batch) {
            Component* c = w.get();
            if (!c)
                continue;
            c->_startQueued = false;
            if (c->_started || !c->isLive())
                continue;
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
        if (!c->_sequences.empty())
            c->StepSequences();
    });
}

void Scene::RunLateFrame() {
    ForEachLiveStarted(kLateFramePhase, [](Component* c) { c->OnLateFrame(); });
}

void Scene::BroadcastAppQuit() {
    MergeIncoming();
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

void SceneAccess::ProcessRemovals() {
    State& s = S();
    if (!s.componentRemovals.empty()) {
        auto batch = std::move(s.componentRemovals);
        s.componentRemovals.clear();
        for (auto& w : batch) {
            Component* c = w.get();
            if (!c || c->_dead)
                continue;
            if (c->_notifiedLive) {
                c->_notifiedLive = false;
                c->StopAll();
                c->OnDeactivated();
            }
            c->_dead = true;
            c->StopAll();
            if (c->_created)
                c->OnRemoved();
        }
        std::erase_if(s.components, [](Component* c) { return c->_dead; });
        std::erase_if(s.incoming, [](Component* c) { return c->_dead; });
        ComponentsChanged();
        for (auto& w : batch)
            if (Component* c = w.get())
                std::erase_if(c->_object->_components, [c](auto& p) { return p.get() == c; });
    }
    if (!s.objectRemovals.empty()) {
        std::vector<SceneObject*> due;
        std::vector<TimedRemoval> later;
        for (auto& r : s.objectRemovals) {
            SceneObject* o = r.object.get();
            if (!o)
                continue;
            if (r.due <= Time::now)
                due.push_back(o);
            else
                later.push_back(r);
        }
        s.objectRemovals = std::move(later);
        // An object removed with its parent goes with the parent's subtree.
        std::erase_if(due, [&](SceneObject* o) {
            for (Transform* p = o->transform().parent(); p; p = p->parent())
                if (std::find(due.begin(), due.end(), &p->object()) != due.end())
                    return true;
            return false;
        });
        if (!due.empty())
            SceneAccess::DestroyTrees(due);
    }
}

void Scene::RunEndOfFrame() {
    SceneAccess::ProcessRemovals();
    State& s = S();
    if (!s.pendingScene.empty()) {
        std::string name = std::move(s.pendingScene);
        s.pendingScene.clear();
        SceneAccess::BuildScene(name);
    }
}

void Scene::Clear() {
    State& s = S();
    std::vector<SceneObject*> roots = s.scene.roots();
    SceneAccess::DestroyTrees(roots);
    s.components.clear();
    ComponentsChanged();
    s.incoming.clear();
    s.startQueue.clear();
    s.objectRemovals.clear();
    s.componentRemovals.clear();
    s.activeScene.clear();
    s.pendingScene.clear();
}

// ---------------------------------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------------------------------

void SceneAccess::BuildScene(const std::string& name) {
    State& s = S();
    auto it = s.builders.find(name);
    if (it == s.builders.end())
        return;
    std::vector<SceneObject*> doomed;
    for (SceneObject* r : s.scene.roots())
        if (!r->_keep)
            doomed.push_back(r);
    SceneAccess::DestroyTrees(doomed);
    s.activeScene = name;
    Time::sinceSceneLoad = 0;
    const auto keptBefore = s.scene.roots();
    ++s.suppress;
    s.building = true;
    it->second();
    s.building = false;
    --s.suppress;
    // First phase for the whole new scene before anyone's second phase.
    const auto roots = s.scene.roots();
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
    if (!Has(name)) {
        Log::Error("There is no scene named \"{}\"", name);
        return;
    }
    S().pendingScene = name;
}

bool Scenes::LoadNow(const std::string& name) {
    if (!Has(name)) {
        Log::Error("There is no scene named \"{}\"", name);
        return false;
    }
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

// ---------------------------------------------------------------------------------------------------
// Templates, Spawn, Remove
// ---------------------------------------------------------------------------------------------------

void SceneObject::MakeDeferredContent() const {
    _deferredContent = false;
    State& s = S();
    const auto it = s.deferredFills.find(this);
    if (it == s.deferredFills.end())
        return;
    const std::function<void(SceneObject&)> fill = std::move(it->second);
    s.deferredFills.erase(it);
    fill(const_cast<SceneObject&>(*this)); // the content is part of what the root always stood for
}

SceneObject* Templates::Create(const std::string& path) {
    State& s = S();
    if (auto it = s.templatePaths.find(path); it != s.templatePaths.end()) {
        s.deferredFills.erase(it->second);
        s.templates.Delete(it->second);
        s.templatePaths.erase(it);
    }
    const auto slash = path.find_last_of('/');
    SceneObject* root = s.templates.Make(slash == std::string::npos ? path : path.substr(slash + 1), nullptr);
    s.templatePaths[path] = root;
    return root;
}

SceneObject* Templates::CreateDeferred(const std::string& path, std::function<void(SceneObject& root)> fill) {
    SceneObject* root = Create(path);
    if (fill) {
        S().deferredFills[root] = std::move(fill);
        SceneAccess::MarkDeferred(root);
    }
    return root;
}

SceneObject* Templates::Find(std::string_view path) {
    auto& m = S().templatePaths;
    auto it = m.find(path);
    return it == m.end() ? nullptr : it->second;
}

SceneObject* Templates::Get(std::string_view path) {
    SceneObject* root = Find(path);
    if (root)
        SceneAccess::CompleteDeferred(root);
    return root;
}

std::vector<std::string> Templates::Paths(std::string_view prefix) {
    std::vector<std::string> out;
    for (auto& [p, o] : S().templatePaths)
        if (p.compare(0, prefix.size(), prefix) == 0)
            out.push_back(p);
    return out;
}

void Templates::Clear() {
    State& s = S();
    for (auto& [p, o] : s.templatePaths)
        s.templates.Delete(o);
    s.templatePaths.clear();
    s.deferredFills.clear();
}

static SceneObject* CopyTree(const SceneObject& src, Transform* parent) {
    SceneObject* o = Scene::Create(src.name, parent);
    o->tag = src.tag;
    o->layer = src.layer;
    o->transform().SetLocalPosition(src.transform().localPosition());
    o->transform().SetLocalRotation(src.transform().localRotation());
    o->transform().SetLocalScale(src.transform().localScale());
    for (auto& c : src.components())
        o->AddComponent(c->CloneComponent());
    for (Transform* child : src.transform().children())
        CopyTree(child->object(), &o->transform());
    o->SetActive(src.activeSelf());
    return o;
}

SceneObject* SceneAccess::SpawnImpl(const SceneObject& source, Transform* parent, const Vec3* pos,
                                    const Quat* rot) {
    State& s = S();
    if (parent && parent->object().IsTemplate()) {
        Log::Error("Spawn \"{}\": the parent is a template object; spawn into the scene", source.name);
        return nullptr;
    }
    source.CompleteDeferred();
    ++s.suppress;
    SceneObject* o = CopyTree(source, parent);
    if (pos && rot)
        o->transform().SetPositionAndRotation(*pos, *rot);
    --s.suppress;
    // The whole copy exists before any of its components is created, so OnCreate can find its parts.
    o->RefreshActiveInHierarchy();
    SceneAccess::RefreshTree(o);
    return o;
}

SceneObject* Spawn(const SceneObject& source, Vec3 position, Quat rotation, Transform* parent) {
    return SceneAccess::SpawnImpl(source, parent, &position, &rotation);
}

SceneObject* Spawn(const SceneObject& source, Transform* parent) {
    return SceneAccess::SpawnImpl(source, parent, nullptr, nullptr);
}

void Remove(SceneObject* object, float seconds) {
    if (!object)
        return;
    if (object->IsTemplate()) {
        Log::Error("Remove \"{}\": templates are not removed from the scene; use Templates", object->name);
        return;
    }
    S().objectRemovals.push_back({object, Time::now + std::max(0.0f, seconds)});
}

void Remove(Component* component) {
    SceneAccess::RemoveComponent(component);
}

void SceneAccess::RemoveComponent(Component* component) {
    if (!component)
        return;
    if (component->object().IsTemplate()) {
        // Template components have no lifecycle: they go at once.
        auto& list = component->object()._components;
        std::erase_if(list, [component](auto& p) { return p.get() == component; });
        return;
    }
    S().componentRemovals.push_back(component);
}

void KeepAcrossScenes(SceneObject* object) {
    SceneAccess::Keep(object);
}

void SceneAccess::Keep(SceneObject* object) {
    if (!object || object->IsTemplate())
        return;
    SceneObject* root = &object->transform().root()->object();
    if (root != object)
        Log::Warning("KeepAcrossScenes(\"{}\"): only whole trees are kept; keeping its root \"{}\"",
                     object->name, root->name);
    root->_keep = true;
}

} // namespace qv
