// Templates (made at once or on first use) and Spawn, the deep copy of one into the scene.
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneState.h"

namespace qv {

using namespace scene_state;

// Runs the stored fill the first time the content is needed. A call that finds no entry just
// clears the flag, so a fill that comes back to this root does not start a second time.
void SceneObject::MakeDeferredContent() const {
    _deferredContent = false;
    State& s = S();
    const auto it = s.deferredFills.find(this);
    if (it == s.deferredFills.end())
        return;
    // Moved out and erased first because the fill may create templates itself, which changes this
    // map and could destroy the function while it runs.
    const std::function<void(SceneObject&)> fill = std::move(it->second);
    s.deferredFills.erase(it);
    fill(const_cast<SceneObject&>(*this)); // the content is part of what the root always stood for
}

// Making a path again replaces its template: the old root is deleted, so pointers to it end here.
// The root is named after the last part of the path, so "cars/red" gives "red" and "red" stays
// "red".
SceneObject* Templates::Create(const std::string& path) {
    State& s = S();
    if (auto it = s.templatePaths.find(path); it != s.templatePaths.end()) {
        // Fills are keyed by the root's address, so an entry left behind could be run for a later
        // object at the same address.
        s.deferredFills.erase(it->second);
        s.templates.Delete(it->second);
        s.templatePaths.erase(it);
    }
    const auto slash = path.find_last_of('/');
    SceneObject* root = s.templates.Make(slash == std::string::npos ? path : path.substr(slash + 1), nullptr);
    s.templatePaths[path] = root;
    return root;
}

// Until Get or a spawn asks for the content, the root stays empty. An empty `fill` gives an
// ordinary template.
SceneObject* Templates::CreateDeferred(const std::string& path, std::function<void(SceneObject& root)> fill) {
    SceneObject* root = Create(path);
    if (fill) {
        S().deferredFills[root] = std::move(fill);
        SceneAccess::MarkDeferred(root);
    }
    return root;
}

// Does not run a pending fill, so the root may still be empty; Get completes it.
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

// The prefix is compared as plain text, not by path parts: "cars/r" matches "cars/red", and an
// empty prefix matches every path.
std::vector<std::string> Templates::Paths(std::string_view prefix) {
    std::vector<std::string> out;
    for (auto& [p, o] : S().templatePaths)
        if (p.compare(0, prefix.size(), prefix) == 0)
            out.push_back(p);
    return out;
}

// Pending fills are dropped without being run.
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
    QV_CHECK_ERR_OR(!(parent && parent->object().IsTemplate()), nullptr,
                    "Spawn \"{}\": the parent is a template object; spawn into the scene", source.name);
    // Must come before the copy, or a deferred template would be copied empty.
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

// The pose is in world space even when a parent is given; the overload below keeps the source's
// local pose instead.
SceneObject* Spawn(const SceneObject& source, Vec3 position, Quat rotation, Transform* parent) {
    return SceneAccess::SpawnImpl(source, parent, &position, &rotation);
}

SceneObject* Spawn(const SceneObject& source, Transform* parent) {
    return SceneAccess::SpawnImpl(source, parent, nullptr, nullptr);
}

} // namespace qv
