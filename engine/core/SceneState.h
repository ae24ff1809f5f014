#pragma once
// Internal to engine/core: the one state behind Scene, Scenes, Templates, Spawn and Remove, and
// SceneAccess, the friend through which they reach the private parts of objects and components.
// The files that share it each hold one concept: objects, components, the lifecycle bookkeeping,
// the active scene's phases and lookups, named scenes, templates and Spawn.

#include "engine/core/Scene.h"
#include "engine/core/Weak.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv {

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
    /// The component leaves the live set, once: its sequences stop and it hears OnDeactivated.
    static void Leave(Component* c);
    /// The component is retired for good: marked dead, its sequences stopped, and OnRemoved when it
    /// was ever created. The scene's lists still hold it until ForgetRetired.
    static void Retire(Component* c);
    /// Drops the retired components from the scene's lists.
    static void ForgetRetired();
    static void Keep(SceneObject* object);
    static bool EverSequenced(const Component* c) { return c->_everSequenced; }
    static void MarkDeferred(SceneObject* root) { root->_deferredContent = true; }
    static void CompleteDeferred(const SceneObject* root) { root->CompleteDeferred(); }
};

namespace scene_state {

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
    uint64_t listVersion = 0;           // changes with `components` or `incoming`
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

/// The scene state (made on first use, never destroyed: components may outlive static destruction).
State& S();
/// The component list or who takes part in a phase changed: the phase lists are rebuilt.
void ComponentsChanged();
/// Components added since the last safe point join the run-order list.
void MergeIncoming();

} // namespace scene_state
} // namespace qv
