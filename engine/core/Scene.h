#pragma once
// The active scene and everything that changes it: object creation, lookups, templates and Spawn,
// deferred removal, objects kept across loads, and the named scenes that Scenes::Load switches to.
// Additions and removals asked for while the scene is being walked take effect at safe points (the
// next phase, or the end of the frame), never in the middle of a walk.

#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

/// Owns a flat list of objects (the scene's or the templates'); the hierarchy is in the transforms.
class ObjectStore {
public:
    explicit ObjectStore(bool templates) : _templates(templates) {}
    ~ObjectStore();
    bool holdsTemplates() const { return _templates; }
    SceneObject* Make(std::string name, Transform* parent);
    /// Deletes a whole subtree at once (no lifecycle calls: the caller has made them).
    void Delete(SceneObject* root);
    const std::vector<SceneObject*>& roots() const { return _roots; }
    size_t size() const { return _objects.size(); }

private:
    friend class SceneObject;
    bool _templates;
    std::vector<std::unique_ptr<SceneObject>> _objects;
    std::vector<SceneObject*> _roots;
};

class Scene {
public:
    /// New active object at the origin, under `parent` (or at the root). Under a template object it
    /// becomes part of that template.
    static SceneObject* Create(std::string name, Transform* parent = nullptr);

    template <class T> static T* FindFirst(bool includeInactive = false) {
        for (const auto& [c, t] : OfType<T>())
            if (Visible(c, includeInactive))
                return t;
        return nullptr;
    }
    template <class T> static std::vector<T*> FindAll(bool includeInactive = false) {
        std::vector<T*> out;
        for (const auto& [c, t] : OfType<T>())
            if (Visible(c, includeInactive))
                out.push_back(t);
        return out;
    }
    /// First active object with this name anywhere in the scene (depth first from the roots).
    static SceneObject* FindObject(std::string_view name);
    static std::vector<SceneObject*> FindWithTag(std::string_view tag);
    static const std::vector<SceneObject*>& roots();
    static size_t objectCount();
    /// True while a scene builder runs (OnCreate calls wait for it to finish).
    static bool isBuilding();

    // Frame phases, in the order the frame loop calls them.
    static void RunStarts();
    static void RunPhysicsStep();
    static void RunFrame();
    static void RunSequences();
    static void RunLateFrame();
    static void RunEndOfFrame();
    static void BroadcastAppQuit();
    static void BroadcastAppPause(bool paused);

    /// Removes every object, kept ones included, and forgets the active scene (tests, shutdown).
    static void Clear();

    /// Every component in the scene (live or not), in run order. Do not keep the reference.
    static std::vector<Component*> AllComponents();

    /// Changes whenever a component joins or leaves the list of AllComponents.
    static uint64_t componentListVersion();

private:
    static bool Visible(const Component* c, bool includeInactive) {
        return includeInactive ? !c->_dead : c->isLive();
    }
    /// Every component that is a T (its type or a base of it, an interface included) in run order,
    /// kept until the component list changes: a lookup by type walks only its own matches, not every
    /// component of the scene.
    template <class T> static const std::vector<std::pair<Component*, T*>>& OfType() {
        static std::vector<std::pair<Component*, T*>> matches;
        static uint64_t builtAt = ~uint64_t(0);
        if (builtAt != componentListVersion()) {
            matches.clear();
            for (Component* c : AllComponents())
                if (auto* t = dynamic_cast<T*>(c))
                    matches.emplace_back(c, t);
            builtAt = componentListVersion();
        }
        return matches;
    }
};

namespace Scenes {
using Builder = std::function<void()>;
/// Registers a scene by name; its builder makes the scene's objects.
void Register(const std::string& name, Builder builder);
bool Has(std::string_view name);
std::vector<std::string> Names();
/// Switches scene at the end of this frame: every object not kept is removed, then `name` is built.
/// Unknown names log an error and change nothing.
void Load(const std::string& name);
/// Switches at once (start-up and tests); false for an unknown name.
bool LoadNow(const std::string& name);
const std::string& activeName();
/// Scene asked for by Load and not yet built ("" when none).
const std::string& pendingName();
} // namespace Scenes

namespace Templates {
/// New template root registered under `path` (e.g. "vehicles/Car0"), named after the last part of
/// the path. Replaces an earlier template of that path.
SceneObject* Create(const std::string& path);
/// A template root whose components and children `fill` makes the first time they are needed: when
/// the template is looked up with Get, copied by Spawn, or searched through the root (FindChild, Get,
/// GetInChildren, GetAllInChildren). Until then only the root exists, so a handle to it can be kept
/// (Find) and a template a run never uses costs nothing to build.
SceneObject* CreateDeferred(const std::string& path, std::function<void(SceneObject& root)> fill);
/// The template of `path` with its content made, or nullptr.
SceneObject* Get(std::string_view path);
/// The template root of `path` as it is (deferred content not made), or nullptr.
SceneObject* Find(std::string_view path);
std::vector<std::string> Paths(std::string_view prefix = {});
void Clear();
} // namespace Templates

/// Deep copy of a template (or of any object) into the scene, root placed at a world pose.
SceneObject* Spawn(const SceneObject& source, Vec3 position, Quat rotation, Transform* parent = nullptr);
/// Deep copy at the source's own local pose.
SceneObject* Spawn(const SceneObject& source, Transform* parent = nullptr);
/// Removes an object with its children at the end of this frame, or `seconds` of scaled time later.
void Remove(SceneObject* object, float seconds = 0);
/// Removes one component at the end of this frame; from now on it runs none of its hooks.
void Remove(Component* component);
/// Keeps an object (its root, with all children) through scene loads.
void KeepAcrossScenes(SceneObject* object);

} // namespace qv
