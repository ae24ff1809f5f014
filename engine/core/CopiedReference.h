#pragma once
// Settings that name another object of the same template (an effect's emitter, a wheel) are copied by
// Spawn as they are, so in the copy they still point into the template. RebindToCopy moves such a
// handle to the object at the same place in the copy: the same chain of child names below the copy's
// root as below the template's root. A handle to an object in the scene is left as it is; one into a
// template whose counterpart does not exist is cleared, so the copy never changes its template.

#include "engine/core/SceneObject.h"

#include <string>
#include <type_traits>
#include <vector>

namespace qv {

namespace detail {
inline const SceneObject* RootOf(const SceneObject& o) {
    const Transform* t = &o.transform();
    while (t->parent())
        t = t->parent();
    return &t->object();
}
/// The object of `copyRoot`'s tree at the place `target` has in its own tree, or nullptr.
inline SceneObject* Counterpart(const SceneObject& target, const SceneObject& copyRoot) {
    std::vector<const std::string*> path;
    for (const Transform* t = &target.transform(); t->parent(); t = t->parent())
        path.push_back(&t->object().name);
    const SceneObject* at = &copyRoot;
    for (auto it = path.rbegin(); it != path.rend() && at; ++it)
        at = at->FindChild(**it);
    return const_cast<SceneObject*>(at);
}
} // namespace detail

template <class T> void RebindToCopy(Weak<T>& ref, const SceneObject& copyRoot) {
    T* target = ref.get();
    if (!target)
        return;
    const SceneObject* root = detail::RootOf(copyRoot);
    const SceneObject* targetObject;
    if constexpr (std::is_base_of_v<SceneObject, T>)
        targetObject = target;
    else
        targetObject = &target->object();
    if (!targetObject->IsTemplate() || copyRoot.IsTemplate())
        return;
    T* found = nullptr;
    if (SceneObject* o = detail::Counterpart(*targetObject, *root)) {
        if constexpr (std::is_base_of_v<SceneObject, T>)
            found = o;
        else
            found = o->template Get<T>();
    }
    ref = found;
}

} // namespace qv
