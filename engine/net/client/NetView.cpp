/*
 * Keeps one shared table from view id to live NetView, and runs remote calls and state streams on
 * the components of a view's object. Scene views enter the table under their fixed id from
 * OnCreate, OnStart or a first Find; instantiated objects enter it when AssignObjectView gives
 * them an id. An outgoing call passes through Call or CallActor to RoomService, while an arriving
 * one is looked up with Find and run by RunCall.
 */
#include "engine/net/client/NetView.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/net/Protocol.h"
#include "engine/net/client/RoomService.h"

#include <unordered_map>

namespace qv {
namespace {
// Live views by id. Weak handles: a view whose object went without OnRemoved (a cleared scene) reads
// as missing instead of dangling.
std::unordered_map<int, Weak<NetView>>& Views() {
    static std::unordered_map<int, Weak<NetView>> views;
    return views;
}

NetView* Registered(int viewId) {
    auto& views = Views();
    auto it = views.find(viewId);
    if (it == views.end())
        return nullptr;
    if (NetView* v = it->second.get())
        return v;
    // Dropping the dead handle here frees the id: Register asks through this function, so a new
    // view can take the number of a vanished one.
    views.erase(it);
    return nullptr;
}

bool ValidSceneId(int id) {
    return id > 0 && id < net::kFirstObjectView;
}
} // namespace

NetView* NetView::Find(int viewId) {
    if (NetView* v = Registered(viewId))
        return v;
    // A scene view whose id was set after it was created (added outside a scene build) registers here.
    if (ValidSceneId(viewId))
        for (NetView* v : Scene::FindAll<NetView>(true))
            if (v->sceneViewId == viewId && !v->_registered) {
                v->_viewId = viewId;
                // The lookup above found no live holder of this id, so Register does not refuse it
                // as a duplicate.
                v->Register();
                return v;
            }
    return nullptr;
}

std::vector<NetView*> NetView::All() {
    std::vector<NetView*> out;
    auto& views = Views();
    for (auto it = views.begin(); it != views.end();) {
        if (NetView* v = it->second.get()) {
            out.push_back(v);
            ++it;
        } else {
            it = views.erase(it);
        }
    }
    return out;
}

int NetView::viewId() const {
    // A scene view that has not registered yet already answers with its setting, so Call can send
    // from it before OnStart.
    if (_viewId == 0 && ValidSceneId(sceneViewId))
        return sceneViewId;
    return _viewId;
}

// For a scene view this is worked out on every call, so ownership moves with the master client and
// nothing stored here has to be updated.
bool NetView::isMine() const {
    if (isSceneView())
        return RoomService::isMasterClient();
    return _mine;
}

int NetView::ownerActor() const {
    if (isSceneView())
        return RoomService::masterClient().number;
    return _ownerActor;
}

void NetView::OnCreate() {
    if (!isSceneView())
        return;
    QV_CHECK_ERR(sceneViewId >= 0 && sceneViewId < net::kFirstObjectView,
                 "NetView on \"{}\": scene view id {} is outside 1..{}; the object is not networked",
                 object().name, sceneViewId, net::kFirstObjectView - 1);
    _viewId = sceneViewId;
    Register();
}

void NetView::OnStart() {
    // Catches a scene view whose id was set after OnCreate, and gives one refused there as a
    // duplicate a second try.
    if (!_registered && ValidSceneId(sceneViewId)) {
        _viewId = sceneViewId;
        Register();
    }
}

void NetView::OnRemoved() {
    Unregister();
}

void NetView::AssignObjectView(int viewId, int ownerActor, bool mine) {
    // Must come before the new id is stored: Unregister finds the table entry by the old _viewId.
    Unregister();
    _viewId = viewId;
    _ownerActor = ownerActor;
    _mine = mine;
    Register();
}

void NetView::Register() {
    auto& views = Views();
    // The first holder keeps the id. The refused view stays out of the table, so Find does not
    // lead to it.
    if (NetView* other = Registered(_viewId); other && other != this) {
        Log::Error("NetView on \"{}\": view id {} is already used by \"{}\"; calls go to the first",
                   object().name, _viewId, other->object().name);
        return;
    }
    views[_viewId] = this;
    _registered = true;
}

void NetView::Unregister() {
    if (!_registered)
        return;
    _registered = false;
    auto& views = Views();
    auto it = views.find(_viewId);
    // Erases the entry only if it leads to this view, so another view's registration under the
    // same id survives.
    if (it != views.end() && it->second.get() == this)
        views.erase(it);
}

void NetView::Call(std::string_view method, NetTarget target, NetArgs args) {
    QV_CHECK_ERR(target != NetTarget::Actor,
                 "NetView::Call(\"{}\"): the one-actor target needs CallActor(method, actorNumber, args)",
                 method);
    const int id = viewId();
    if (id == 0) {
        Log::Warning("NetView on \"{}\": call \"{}\" before the view has an id; only the local part runs",
                     object().name, method);
    } else if (RoomService::inRoom()) {
        RoomService::SendCall(id, method, target, 0, args);
    }
    // The local part runs after the send is queued, so a call this one makes follows it on the wire.
    if (target == NetTarget::All || target == NetTarget::AllBuffered)
        RunCall(method, args, {RoomService::localActor().number, true});
}

void NetView::CallActor(std::string_view method, int actorNumber, NetArgs args) {
    if (actorNumber == RoomService::localActor().number) {
        RunCall(method, args, {actorNumber, true});
        return;
    }
    if (viewId() != 0 && RoomService::inRoom())
        RoomService::SendCall(viewId(), method, NetTarget::Actor, actorNumber, args);
}

void NetView::RunCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) {
    bool handled = false;
    // Receivers may add or remove components while they run: walk a snapshot.
    std::vector<Weak<Component>> receivers;
    for (auto& c : object().components())
        if (dynamic_cast<NetCallReceiver*>(c.get()))
            receivers.emplace_back(c.get());
    for (auto& weak : receivers)
        if (Component* c = weak.get())
            handled = dynamic_cast<NetCallReceiver*>(c)->OnNetCall(method, args, info) || handled;
    if (!handled && RoomService::FirstUnknownCall(info.senderActor, method))
        Log::Warning(
            "NetView {} on \"{}\": no component runs the call \"{}\" (from actor {}; logged once for "
            "this sender)",
            _viewId, object().name, method, info.senderActor);
}

void NetView::RunStream(NetStream& stream) {
    for (auto& c : object().components())
        if (auto* observed = dynamic_cast<NetObserved*>(c.get())) {
            observed->OnNetStream(stream);
            // Values carry no mark of the component they belong to, so after a failed read the
            // next component would start at the wrong value.
            if (stream.failed())
                return;
        }
}

} // namespace qv
