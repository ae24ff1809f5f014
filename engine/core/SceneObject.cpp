// Scene objects and the stores that own them: the hierarchy, activation, and adding components.
#include "engine/core/SceneState.h"

#include <algorithm>

namespace qv {

using namespace scene_state;

ObjectStore::~ObjectStore() = default;

SceneObject* ObjectStore::Make(std::string name, Transform* parent) {
    auto obj = std::make_unique<SceneObject>(std::move(name), *this);
    SceneObject* raw = obj.get();
    // The slot the object is about to take; Delete relies on it to find the owning pointer without
    // a search.
    raw->_storeIndex = _objects.size();
    _objects.push_back(std::move(obj));
    if (parent) {
        raw->_transform._parent = parent;
        parent->_children.push_back(&raw->_transform);
    } else {
        _roots.push_back(raw);
    }
    // A new object is active itself, so only its store and its parent decide. Objects in the
    // template store are never active in the hierarchy.
    raw->_activeInHierarchy = !_templates && (!parent || parent->object().activeInHierarchy());
    return raw;
}

// Frees the object and its subtree without any lifecycle callbacks; for scene objects DestroyTrees
// sends those beforehand. Each recursive call unlinks itself from its parent, which is what ends
// the loop.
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
    // The last object fills the gap: deleting slot 1 of A, B, C, D moves D to slot 1, updates its
    // index and pops B. The order of _objects is therefore not creation order. Deleting the last
    // one swaps it with itself.
    std::swap(_objects[i], _objects.back());
    _objects[i]->_storeIndex = i;
    _objects.pop_back();
}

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
    // An unchanged object ends the descent, because its children depend on nothing else above
    // them. A child that is itself switched off stays off when its parent comes on.
    if (!changed)
        return;
    for (Transform* c : _transform.children())
        c->object().RefreshActiveInHierarchy();
    // Children first on the way down, so a parent's OnDeactivated sees them already off; on the way
    // up the parent's components come first.
    for (auto& c : _components)
        SceneAccess::Refresh(c.get());
}

// The owner is set before Refresh, which reads it. Template components are only stored, and while
// suppress is above 0 a scene component is registered but not yet created.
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

// Gives -1 for an object that has a parent, as it is not in the root list.
int SceneObject::RootIndex() const {
    auto& r = _store->_roots;
    auto it = std::find(r.begin(), r.end(), this);
    return it == r.end() ? -1 : static_cast<int>(it - r.begin());
}

void SceneObject::LeaveRoots() {
    auto& r = _store->_roots;
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Joining puts the object last, whatever place it had among the roots before.
void SceneObject::JoinRoots() {
    _store->_roots.push_back(this);
}

} // namespace qv
