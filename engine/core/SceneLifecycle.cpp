// The lifecycle bookkeeping: OnCreate, OnActivated and OnDeactivated as objects and components
// change, and removals and kept objects at the end of a frame.
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneState.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace qv {

using namespace scene_state;

// A new component waits in incoming until MergeIncoming, so adding one while the run-order list is
// being walked leaves that list unchanged.
void SceneAccess::Register(Component* c) {
    S().incoming.push_back(c);
    ++S().listVersion;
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
    } else if (!live) {
        Leave(c);
    }
}

void SceneAccess::Leave(Component* c) {
    if (!c->_notifiedLive)
        return;
    c->_notifiedLive = false;
    c->StopAll();
    c->OnDeactivated();
}

void SceneAccess::Retire(Component* c) {
    c->_dead = true;
    c->StopAll();
    if (c->_created)
        c->OnRemoved();
}

void SceneAccess::ForgetRetired() {
    State& s = S();
    std::erase_if(s.components, [](Component* c) { return c->_dead; });
    std::erase_if(s.incoming, [](Component* c) { return c->_dead; });
    ComponentsChanged();
}

// Parents come before children: an object's own components are refreshed first, then each subtree.
// Children added by those components are in the copy too, and a second Refresh on them changes
// nothing.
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
    for (SceneObject* o : all)
        for (auto& c : o->_components)
            Leave(c.get());
    for (SceneObject* o : all)
        for (auto& c : o->_components)
            if (!c->_dead)
                Retire(c.get());
    ForgetRetired();
    for (SceneObject* r : roots)
        if (r->_store == &s.scene)
            s.scene.Delete(r);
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
            Leave(c);
            Retire(c);
        }
        ForgetRetired();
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

void Remove(SceneObject* object, float seconds) {
    if (!object)
        return;
    QV_CHECK_ERR(!object->IsTemplate(),
                 "Remove \"{}\": templates are not removed from the scene; use Templates", object->name);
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
    // It stops taking part at once: the steps left in this frame would otherwise run it a number of
    // times that depends on the frame rate (a removed copy's velocity writes, say), and the game would
    // run on differently at every rate.
    component->_removalQueued = true;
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
    // BuildScene looks at this flag on roots only, so it would have no effect on a child.
    root->_keep = true;
}

} // namespace qv
