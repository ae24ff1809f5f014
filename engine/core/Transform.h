#pragma once
// Where a scene object is: local pose relative to its parent, world pose derived from the parent
// chain, and the parent/children links (children keep the order they were attached in). Part of
// every SceneObject; reached as `object.transform()`.

#include "engine/core/Math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {

class SceneObject;

class Transform {
public:
    explicit Transform(SceneObject& owner) : _owner(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& object() const { return *_owner; }

    // Local pose (relative to the parent).
    Vec3 localPosition() const { return _localPosition; }
    void SetLocalPosition(Vec3 p);
    Quat localRotation() const { return _localRotation; }
    void SetLocalRotation(Quat q);
    Vec3 localScale() const { return _localScale; }
    void SetLocalScale(Vec3 s);
    Vec3 localEulerAngles() const { return ToEulerDegrees(_localRotation); }
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(EulerDegrees(degrees)); }

    // World pose.
    Vec3 position() const;
    void SetPosition(Vec3 p);
    Quat rotation() const;
    void SetRotation(Quat q);
    void SetPositionAndRotation(Vec3 p, Quat q);
    Vec3 eulerAngles() const { return ToEulerDegrees(rotation()); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(EulerDegrees(degrees)); }
    /// World scale along the object's own axes (exact when no parent is rotated and scaled unevenly).
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 up() const { return rotation() * kUp; }
    Vec3 right() const { return rotation() * kRight; }

    const Mat4& localToWorld() const;
    Mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    Vec3 TransformPoint(Vec3 local) const { return Vec3(localToWorld() * Vec4(local, 1)); }
    Vec3 InverseTransformPoint(Vec3 world) const { return Vec3(worldToLocal() * Vec4(world, 1)); }
    Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }

    /// Moves by a world-space offset.
    void Translate(Vec3 worldDelta) { SetPosition(position() + worldDelta); }
    /// Turns about the object's own axes by Euler degrees.
    void Rotate(Vec3 degrees) { SetLocalRotation(_localRotation * EulerDegrees(degrees)); }
    /// Turns so that forward points at `target`.
    void LookAt(Vec3 target, Vec3 up = kUp) { SetRotation(LookRotation(target - position(), up)); }

    // Hierarchy.
    Transform* parent() const { return _parent; }
    /// Re-parents (nullptr: to the root). With keepWorld the world pose stays, else the local pose.
    /// A parent in another store (scene vs template) or inside this object's own subtree is refused.
    void SetParent(Transform* parent, bool keepWorld = true);
    int childCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return _children; }
    /// Direct child by object name; nullptr when there is none.
    Transform* FindChild(std::string_view name) const;
    /// Position among the parent's children (or among the roots).
    int siblingIndex() const;
    Transform* root();

    /// Bumped whenever the world pose changes (by this transform or any ancestor); physics uses it to
    /// tell a teleport from its own write-back.
    uint64_t poseVersion() const { return _poseVersion; }
    /// Bumped whenever any transform's world pose changes: unchanged means nothing has moved.
    static uint64_t anyPoseVersion() { return _anyPoseVersion; }

private:
    friend class SceneObject;
    friend class ObjectStore;
    friend struct SceneAccess;
    void MarkDirty();
    void Recompute() const;

    SceneObject* _owner;
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vec3 _localPosition{0};
    Quat _localRotation{1, 0, 0, 0};
    Vec3 _localScale{1};
    uint64_t _poseVersion = 0;
    static inline uint64_t _anyPoseVersion = 0;
    mutable bool _dirty = true;
    mutable Mat4 _world{1};
    mutable Quat _worldRotation{1, 0, 0, 0};
};

} // namespace qv
