#pragma once
// A behaviour attached to a scene object. The scene calls the lifecycle hooks below; a component
// overrides the ones it needs. Order of calls:
//   OnCreate     once, when the object is first active in the scene (after a scene build: for every
//                component of the scene before any OnStart)
//   OnActivated  each time it becomes live (enabled, object active in hierarchy)
//   OnStart      once, before its first OnPhysicsStep / OnFrame
//   OnPhysicsStep, OnFrame, OnLateFrame   while live
//   OnDeactivated each time it stops being live (its sequences stop then)
//   OnRemoved    once, when it or its object is removed (at the end of the frame of the Remove call)
// Within a phase, components run by ExecutionOrder() (lower first), then in the order they were added.
// Every concrete component type puts QV_COMPONENT(Type) in its class body: Spawn copies a template's
// components with their copy constructor, and the scene walks a per-frame phase only over the
// components whose type overrides its hook (most components, colliders and renderers, have none).

#include "engine/core/Check.h"
#include "engine/core/Sequence.h"
#include "engine/core/Weak.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace qv {

class SceneObject;
class Transform;
class Collider;
struct Contact;

using SequenceId = uint64_t;

/// The per-frame hooks a component type overrides, as a bit mask (see HookBits).
enum ComponentHook : unsigned { kHookPhysicsStep = 1u << 0, kHookFrame = 1u << 1, kHookLateFrame = 1u << 2 };

class Component : public Tracked {
public:
    Component() = default;
    /// Copies settings only: a copy starts detached, not created, with no sequences.
    Component(const Component& other) : Tracked(other), _enabled(other._enabled) {}
    Component& operator=(const Component&) = delete;
    ~Component() override;

    /// The object it belongs to; reading it before the component joins one is a bug.
    SceneObject& object() const {
        QV_ASSERT(_object);
        return *_object;
    }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    /// Enabled, on an object active in the scene's hierarchy, and not being removed.
    bool isLive() const;
    bool isStarted() const { return _started; }
    /// Remove(component) was called: it runs no more hooks, and goes at the end of the frame.
    bool removalQueued() const { return _removalQueued; }

    /// Lower values run earlier in every phase (default 0).
    virtual int ExecutionOrder() const { return 0; }
    virtual const char* TypeName() const = 0;
    virtual std::unique_ptr<Component> CloneComponent() const = 0;
    /// ComponentHook bits of the hooks this type overrides (QV_COMPONENT fills it in).
    virtual unsigned HookMask() const { return ~0u; }

    virtual void OnCreate() {}
    virtual void OnActivated() {}
    virtual void OnStart() {}
    /// Once per fixed step (0 to several a frame). Whatever changes the simulation belongs here and
    /// times itself in steps (Time::physicsStep, Time::physicsNow), so that it runs the same at every
    /// frame rate.
    virtual void OnPhysicsStep() {}
    /// Once per frame, after the frame's steps: what is only seen or heard, and reading devices.
    virtual void OnFrame() {}
    virtual void OnLateFrame() {}
    virtual void OnDeactivated() {}
    virtual void OnRemoved() {}
    virtual void OnAppQuit() {}
    virtual void OnAppPause(bool paused) {}
    // Called by the physics layer after a fixed step, on the components of both objects.
    virtual void OnSensorEnter(Collider& other) {}
    virtual void OnSensorStay(Collider& other) {}
    virtual void OnSensorExit(Collider& other) {}
    virtual void OnContact(const Contact& contact) {}

    /// Starts a timed sequence: it runs at once up to its first wait. Refused (with a warning) when the
    /// component is not live. Returns an id for StopSequence (0 when refused or already ended).
    SequenceId StartSequence(Sequence sequence);
    void StopSequence(SequenceId id);
    /// Stops every sequence of this component.
    void StopAll();
    int runningSequences() const;

    template <class T> T* Get() const;
    template <class T> T* GetInChildren(bool includeInactive = false) const;

private:
    friend class SceneObject;
    friend class Scene;
    friend struct SceneAccess;

    struct RunningSequence {
        SequenceId id;
        Sequence::Handle handle;
    };
    void StepSequences();
    void DestroyDeadSequences();

    SceneObject* _object = nullptr;
    bool _enabled = true;
    bool _created = false;
    bool _started = false;
    bool _startQueued = false;
    bool _notifiedLive = false;
    bool _dead = false;
    bool _removalQueued = false;
    bool _everSequenced = false; // has started a sequence: the sequence phase walks it from then on
    std::vector<RunningSequence> _sequences;
    int _sequenceDepth = 0;
};

/// Which per-frame hooks a type overrides, from the types of `&Type::OnPhysicsStep` and so on (taken
/// inside the type, where its private overrides are visible): naming an inherited member gives a
/// pointer into the class that declares it, so only an override differs from Component's own.
template <class PhysicsStep, class Frame, class LateFrame> constexpr unsigned HookBits() {
    using Inherited = void (Component::*)();
    return (std::is_same_v<PhysicsStep, Inherited> ? 0u : kHookPhysicsStep) |
           (std::is_same_v<Frame, Inherited> ? 0u : kHookFrame) |
           (std::is_same_v<LateFrame, Inherited> ? 0u : kHookLateFrame);
}

} // namespace qv

#define QV_COMPONENT(Type)                                                                                   \
public:                                                                                                      \
    const char* TypeName() const override {                                                                  \
        return #Type;                                                                                        \
    }                                                                                                        \
    std::unique_ptr<::qv::Component> CloneComponent() const override {                                       \
        return std::make_unique<Type>(*this);                                                                \
    }                                                                                                        \
    unsigned HookMask() const override {                                                                     \
        return ::qv::HookBits<decltype(&Type::OnPhysicsStep), decltype(&Type::OnFrame),                      \
                              decltype(&Type::OnLateFrame)>();                                               \
    }                                                                                                        \
                                                                                                             \
private:
