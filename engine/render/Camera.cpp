/*
 * Turns a camera's pose and lens settings into matrices and window pixels. WorldToScreen chains
 * the rest: aspect feeds ProjectionMatrix, ViewMatrix passes the object's pose to ViewFromPose,
 * and their product maps the point. Nothing is cached, so a call works from the pose, fields and
 * window size of that moment.
 */
#include "engine/render/Camera.h"

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Graphics.h"

#include <glm/gtc/matrix_transform.hpp>

namespace qv {

Mat4 ViewFromPose(Vec3 position, Quat rotation) {
    const Vec3 r = rotation * kRight;
    const Vec3 u = rotation * kUp;
    const Vec3 f = rotation * kForward;
    // Rows: right, up, -forward. Mapping the left-handed world to right-handed eye space is the X
    // mirror; triangles wound counter-clockwise in the world appear clockwise on screen.
    Mat4 v(1);
    v[0][0] = r.x, v[1][0] = r.y, v[2][0] = r.z;
    v[0][1] = u.x, v[1][1] = u.y, v[2][1] = u.z;
    v[0][2] = -f.x, v[1][2] = -f.y, v[2][2] = -f.z;
    // The translation is the negated position measured along each row. Unrotated at (0, 0, -10),
    // the camera gives the world origin eye z -10, ten metres ahead.
    v[3][0] = -glm::dot(r, position);
    v[3][1] = -glm::dot(u, position);
    v[3][2] = glm::dot(f, position);
    return v;
}

Mat4 Camera::ViewMatrix() const {
    return ViewFromPose(transform().position(), transform().rotation());
}

Mat4 Camera::ProjectionMatrix(float aspectRatio) const {
    const float n = nearClip > 1e-4f ? nearClip : 1e-4f;
    // Far is kept at least 0.1% beyond near, because the projection divides by their difference.
    const float f = farClip > n * 1.001f ? farClip : n * 1.001f;
    const float fov = glm::clamp(fieldOfView, 1.0f, 179.0f);
    return glm::perspective(glm::radians(fov), aspectRatio > 1e-6f ? aspectRatio : 1.0f, n, f);
}

float Camera::aspect() const {
    const float w = viewport.z * static_cast<float>(Graphics::screenWidth);
    const float h = viewport.w * static_cast<float>(Graphics::screenHeight);
    return h > 0 ? w / h : 1.0f;
}

bool Camera::WorldToScreen(Vec3 world, Vec2& pixel, float& distance) const {
    const Vec4 clip = ProjectionMatrix(aspect()) * ViewMatrix() * Vec4(world, 1);
    distance = glm::length(world - transform().position());
    // For this projection w is the depth in front of the eye. `distance` has been written by now
    // even when the result is false; points beyond the viewport's sides still give true.
    if (clip.w <= 1e-5f)
        return false;
    const Vec2 ndc = Vec2(clip) / clip.w;
    const float sw = static_cast<float>(Graphics::screenWidth);
    const float sh = static_cast<float>(Graphics::screenHeight);
    pixel.x = (viewport.x + (ndc.x * 0.5f + 0.5f) * viewport.z) * sw;
    pixel.y = (viewport.y + (0.5f - ndc.y * 0.5f) * viewport.w) * sh;
    return true;
}

Camera* Camera::Main() {
    Camera* best = nullptr;
    for (Camera* c : Scene::FindAll<Camera>())
        if (!best || c->depth > best->depth)
            best = c;
    return best;
}

} // namespace qv
