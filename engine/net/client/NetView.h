#pragma once
// The network identity of one object: a view id that is the same on every member of the room, an
// owner, remote calls by method name, and the state stream of the object's observed components.
//
// Two kinds of view:
//   scene views   belong to the scene: the scene builder sets `sceneViewId` (1..999), the same on every
//                 member. The master client owns them: it alone streams them. Any member may call.
//   object views  are made by RoomService::Instantiate: the id (1000 and up) comes with the object, and
//                 only the member that instantiated it calls and streams through it.
//
// A remote call runs on the object with the same view id on each target: every component of that
// object that derives from NetCallReceiver is offered it, in component order.
// The state stream: at the stream send rate, on the owner, every component of the object that derives
// from NetObserved writes its values in component order; on the other members the same components read
// them back in the same order.

#include "engine/core/Component.h"
#include "engine/net/NetTypes.h"

#include <string_view>

namespace qv {

/// Who sent a call that is being run.
struct NetCallInfo {
    int senderActor = 0;  ///< actor number of the sender (the local one for a call run at once)
    bool isLocal = false; ///< run on the sender itself
};

/// A component that runs remote calls addressed to its object.
class NetCallReceiver {
public:
    virtual ~NetCallReceiver() = default;
    /// Runs `method` with `args`; returns false when this component has no such method.
    virtual bool OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) = 0;
};

/// One update of an object's state stream, written by the owner and read by the others.
class NetStream {
public:
    explicit NetStream(bool writing) : _writing(writing) {}
    NetStream(bool writing, std::vector<NetValue> values) : _writing(writing), _values(std::move(values)) {}

    bool isWriting() const { return _writing; }
    bool isReading() const { return !_writing; }

    /// Writing side: appends a value.
    void Send(NetValue value) { _values.push_back(std::move(value)); }
    /// Reading side: takes the next value into `out` when it holds a T; false when the stream is used
    /// up or the value is of another type (then the read stops: later values are not taken either).
    template <class T> bool Receive(T& out) {
        if (_failed || _next >= _values.size())
            return _failed = true, false;
        const T* v = std::get_if<T>(&_values[_next]);
        if (!v)
            return _failed = true, false;
        out = *v;
        ++_next;
        return true;
    }
    /// A read met a missing or mistyped value.
    bool failed() const { return _failed; }

    const std::vector<NetValue>& values() const { return _values; }

private:
    bool _writing;
    std::vector<NetValue> _values;
    size_t _next = 0;
    bool _failed = false;
};

/// A component that takes part in its object's state stream.
class NetObserved {
public:
    virtual ~NetObserved() = default;
    /// Writes (on the owner) or reads (elsewhere) this component's values, in a fixed order.
    virtual void OnNetStream(NetStream& stream) = 0;
};

class NetView : public Component {
    QV_COMPONENT(NetView)
public:
    NetView() = default;
    /// A copy (Spawn of a template) keeps the setting only: ids and owner come with its own spawn.
    NetView(const NetView& other) : Component(other), sceneViewId(other.sceneViewId) {}

    /// Setting: the fixed id (1..999) of a view that belongs to the scene; 0 for instantiated objects.
    int sceneViewId = 0;

    /// Same on every member; 0 until the view is registered (scene views: when the object is created).
    int viewId() const;
    /// True only on the owner: the instantiating member, or the master client for a scene view.
    bool isMine() const;
    bool isSceneView() const { return sceneViewId != 0; }
    /// Actor number of the owner (the master client's for a scene view; 0 outside a room).
    int ownerActor() const;

    /// Sends the remote call `method` to `target` (not NetTarget::Actor: use CallActor). With All and
    /// AllBuffered it runs here at once, before this returns. Outside a room only the local part runs.
    void Call(std::string_view method, NetTarget target, NetArgs args = {});
    /// Sends `method` to the one member `actorNumber` (runs here at once when that is this client).
    void CallActor(std::string_view method, int actorNumber, NetArgs args = {});

    /// Runs a call on this object's receivers (the service does this for arriving calls).
    void RunCall(std::string_view method, const NetArgs& args, const NetCallInfo& info);
    /// Lets every observed component write (owner) or read (others) one stream update.
    void RunStream(NetStream& stream);

    void OnCreate() override;
    void OnStart() override;
    void OnRemoved() override;

    /// Called by RoomService when it spawns an instantiated object (not for game code).
    void AssignObjectView(int viewId, int ownerActor, bool mine);

    /// The live view with this id, or nullptr.
    static NetView* Find(int viewId);
    /// Every registered view (scene views once created or started, objects once spawned by the service).
    static std::vector<NetView*> All();

private:
    void Register();
    void Unregister();

    int _viewId = 0;
    int _ownerActor = 0;
    bool _mine = false;
    bool _registered = false;
};

} // namespace qv
