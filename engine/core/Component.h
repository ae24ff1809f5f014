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
// components with their copy constructor.

#include "engine/core/Sequence.h"
#include "engine/core/Weak.h"

#include <memory>
#include <string>
#include <vector>

namespace qv {

class SceneObject;
class Transform;
class Collider;
struct Contact;

using SequenceId = uint64_t;

class Component : public Tracked {
public:
    Component() = default;
    /// Copies settings only: a copy starts detached, not created, with no sequences.
    Component(const Component& other) : Tracked(other), _enabled(other._enabled) {}
    Component& operator=(const Component&) = delete;
    ~Component() override;

    SceneObject& object() const { return *_object; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    /// Enabled, on an object active in the scene's hierarchy, and not being removed.
    bool isLive() const;
    bool isStarted() const { return _started; }

    /// Lower values run earlier in every phase (default 0).
    virtual int ExecutionOrder() const { return 0; }
    virtual const char* TypeName() const = 0;
    virtual std::unique_ptr<Component> CloneComponent() const = 0;

    virtual void OnCreate() {}
    virtual void OnActivated() {}
    virtual void OnStart() {}
    virtual void OnPhysicsStep() {}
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
    std::vector<RunningSequence> _sequences;
    int _sequenceDepth = 0;
};

} // namespace qv

#define QV_COMPONENT(Type)                                                                                   \
public:                                                                                                      \
    const char* TypeName() const override {                                                                  \
        return #Type;                                                                                        \
    }                                                                                                        \
    std::unique_ptr<::qv::Component> CloneComponent() const override {                                       \
        return std::make_unique<Type>(*this);                                                                \
    }                                                                                                        \
                                                                                                             \
private:
