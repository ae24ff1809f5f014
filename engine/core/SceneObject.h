#pragma once
// A thing in the scene (or in a template): name, tag, layer, active flag, a Transform and its
// components. Objects are made with Scene::Create or Spawn and removed with Remove; other code keeps
// Weak<SceneObject> handles, never owning pointers.

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ObjectStore;

class SceneObject : public Tracked {
public:
    SceneObject(std::string name, ObjectStore& store);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject() override;

    std::string name;
    std::string tag;
    int layer = 0;

    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);
    bool CompareTag(std::string_view t) const { return tag == t; }

    /// In a template (kept outside the scene) rather than in the scene.
    bool IsTemplate() const;
    bool IsInScene() const { return !IsTemplate(); }

    /// First component of type T on this object, or nullptr.
    template <class T> T* Get() const {
        CompleteDeferred();
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_dead)
                return t;
        return nullptr;
    }
    /// First T on this object or below it, depth first. Inactive objects only with includeInactive.
    template <class T> T* GetInChildren(bool includeInactive = false) const {
        CompleteDeferred();
        if (!includeInactive && !IsUsable())
            return nullptr;
        if (T* t = Get<T>())
            return t;
        for (Transform* child : _transform.children())
            if (T* t = child->object().GetInChildren<T>(includeInactive))
                return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetAllInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }

    /// Adds a component. In the scene it gets OnCreate at once (when the object is active) and OnStart
    /// before its first OnFrame.
    template <class T, class... A> T* Add(A&&... args) {
        return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<A>(args)...)));
    }
    Component* AddComponent(std::unique_ptr<Component> component);
    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

    /// Direct child by name (nullptr when none).
    SceneObject* FindChild(std::string_view childName) const;

private:
    friend class Transform;
    friend class Scene;
    friend class ObjectStore;
    friend struct SceneAccess;

    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        CompleteDeferred();
        if (!includeInactive && !IsUsable())
            return;
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_dead)
                out.push_back(t);
        for (Transform* child : _transform.children())
            child->object().CollectInChildren(out, includeInactive);
    }
    // A deferred template root makes its content before anything looks inside it (Templates::CreateDeferred).
    void CompleteDeferred() const {
        if (_deferredContent)
            MakeDeferredContent();
    }
    void MakeDeferredContent() const;
    // Templates are inactive trees: their objects count as usable for lookups when active-self.
    bool IsUsable() const { return IsTemplate() ? _activeSelf : _activeInHierarchy; }
    void RefreshActiveInHierarchy();
    int RootIndex() const;
    void LeaveRoots();
    void JoinRoots();

    Transform _transform;
    ObjectStore* _store;
    size_t _storeIndex = 0;
    std::vector<std::unique_ptr<Component>> _components;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _keep = false;                    // survives scene loads (roots only)
    bool _dead = false;                    // being destroyed
    mutable bool _deferredContent = false; // a template root whose content is not made yet
};

template <class T> T* Component::Get() const {
    return _object->Get<T>();
}
template <class T> T* Component::GetInChildren(bool includeInactive) const {
    return _object->GetInChildren<T>(includeInactive);
}

} // namespace qv
