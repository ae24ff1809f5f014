/*
 * Stores each object's local pose and derives the world pose from it on demand. Setters write
 * local values and call MarkDirty, which flags the whole subtree; the next world read runs
 * Recompute, which brings the parent up to date first. World-space setters convert their input
 * through the parent's current pose, so they too end in local values. SetParent changes the links
 * on both sides, or the owner's place among the roots.
 */
#include "engine/core/Transform.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

#include <algorithm>

namespace qv {

// Goes on through children that are already dirty, because their versions must rise on each
// change. Moving a parent with two leaf children raises `_anyPoseVersion` by 3.
void Transform::MarkDirty() {
    _dirty = true;
    ++_poseVersion;
    ++_anyPoseVersion;
    for (Transform* c : _children)
        c->MarkDirty();
}

void Transform::Recompute() const {
    // Translation x rotation x scale, written out: the rotation's columns scaled, the translation as
    // the last column (the same numbers as the three matrix products, for a fraction of the work).
    const glm::mat3 r = glm::mat3_cast(_localRotation);
    const Mat4 local(Vec4(r[0] * _localScale.x, 0), Vec4(r[1] * _localScale.y, 0),
                     Vec4(r[2] * _localScale.z, 0), Vec4(_localPosition, 1));
    if (_parent) {
        // Asking the parent cleans it first, so a clean transform has only clean ancestors. That
        // is why readers need to test just their own flag.
        _world = _parent->localToWorld() * local;
        // Kept apart from the matrix, whose columns also carry scale.
        _worldRotation = glm::normalize(_parent->rotation() * _localRotation);
    } else {
        _world = local;
        _worldRotation = _localRotation;
    }
    _dirty = false;
}

const Mat4& Transform::localToWorld() const {
    if (_dirty)
        Recompute();
    return _world;
}

void Transform::SetLocalPosition(Vec3 p) {
    _localPosition = p;
    MarkDirty();
}

void Transform::SetLocalRotation(Quat q) {
    _localRotation = glm::normalize(q);
    MarkDirty();
}

void Transform::SetLocalScale(Vec3 s) {
    _localScale = s;
    MarkDirty();
}

Vec3 Transform::position() const {
    return Vec3(localToWorld()[3]);
}

Quat Transform::rotation() const {
    if (_dirty)
        Recompute();
    return _worldRotation;
}

Vec3 Transform::lossyScale() const {
    const Vec3 ps = _parent ? _parent->lossyScale() : Vec3(1);
    return ps * _localScale;
}

// With an unrotated parent at x = 10 and scale 2, world x = 14 is stored as local x = 2. The
// parent's matrix must be invertible, so no scale above may be zero.
void Transform::SetPosition(Vec3 p) {
    _localPosition = _parent ? _parent->InverseTransformPoint(p) : p;
    MarkDirty();
}

void Transform::SetRotation(Quat q) {
    _localRotation = glm::normalize(_parent ? glm::inverse(_parent->rotation()) * q : q);
    MarkDirty();
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
    if (_parent) {
        _localPosition = _parent->InverseTransformPoint(p);
        _localRotation = glm::normalize(glm::inverse(_parent->rotation()) * q);
    } else {
        _localPosition = p;
        _localRotation = glm::normalize(q);
    }
    MarkDirty();
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    return _children[static_cast<size_t>(index)];
}

Transform* Transform::FindChild(std::string_view name) const {
    for (Transform* c : _children)
        if (c->object().name == name)
            return c;
    return nullptr;
}

int Transform::siblingIndex() const {
    if (_parent) {
        auto it = std::find(_parent->_children.begin(), _parent->_children.end(), this);
        return static_cast<int>(it - _parent->_children.begin());
    }
    return _owner->RootIndex();
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->_parent)
        t = t->_parent;
    return t;
}

// Giving the current parent again changes nothing, not even the order among siblings.
void Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == _parent)
        return;
    // Starts at the new parent itself, so parenting an object to itself is refused too.
    for (Transform* p = parent; p; p = p->_parent) {
        QV_CHECK_ERR(p != this, "Cannot parent \"{}\" under its own child; parent it elsewhere first",
                     _owner->name);
    }
    QV_CHECK_ERR(!(parent && parent->object().IsTemplate() != _owner->IsTemplate()),
                 "Cannot parent \"{}\" across a template and the scene; Spawn the template instead",
                 _owner->name);
    // Read before the links change; afterwards the same calls would answer for the new parent.
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    if (_parent) {
        auto& sib = _parent->_children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else {
        _owner->LeaveRoots();
    }
    _parent = parent;
    if (_parent)
        _parent->_children.push_back(this);
    else
        _owner->JoinRoots();
    if (keepWorld) {
        const Vec3 ps = _parent ? _parent->lossyScale() : Vec3(1);
        // A world scale of 6 under a parent scale of 2 becomes local 3. SetPositionAndRotation
        // then marks the subtree dirty for the scale as well.
        _localScale = worldScale / ps;
        SetPositionAndRotation(worldPos, worldRot);
    } else {
        MarkDirty();
    }
    _owner->RefreshActiveInHierarchy();
}

} // namespace qv
