// The shadow pass: the directional light's depth map, fitted round the camera's view and cleared
// only where casters were drawn.
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RendererImpl.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

namespace qv {

namespace {

// Light-space view-projection that covers the camera's view out to `range` metres.
Mat4 FitShadow(const Camera& cam, float aspect, float range, Quat lightRot, int mapSize, float& texelWorld) {
    const Transform& t = cam.transform();
    const Vec3 p = t.position(), f = t.forward(), u = t.up(), r = t.right();
    const float tanY = std::tan(glm::radians(glm::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    const float tanX = tanY * aspect;
    const float n = std::max(cam.nearClip, 0.01f);
    const float fr = std::max(n + 0.1f, std::min(cam.farClip, range));
    Vec3 corners[8];
    int k = 0;
    for (float d : {n, fr})
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                corners[k++] = p + f * d + r * (sx * d * tanX) + u * (sy * d * tanY);
    Vec3 center(0);
    for (const Vec3& c : corners)
        center += c * 0.125f;
    float radius = 0;
    for (const Vec3& c : corners)
        radius = std::max(radius, glm::length(c - center));
    radius = std::ceil(radius);
    texelWorld = 2.0f * radius / static_cast<float>(mapSize);
    // Move the centre in whole shadow texels so the shadow edges do not crawl as the camera moves.
    const Mat4 lightView0 = ViewFromPose(Vec3(0), lightRot);
    Vec3 lc = Vec3(lightView0 * Vec4(center, 1));
    lc.x = std::floor(lc.x / texelWorld) * texelWorld;
    lc.y = std::floor(lc.y / texelWorld) * texelWorld;
    const Mat4 inv = glm::inverse(lightView0);
    center = Vec3(inv * Vec4(lc, 1));
    const float back = radius + 150.0f; // casters behind the covered sphere (tall objects) still count
    const Vec3 eye = center - (lightRot * kForward) * back;
    const Mat4 view = ViewFromPose(eye, lightRot);
    const Mat4 proj = glm::ortho(-radius, radius, -radius, radius, 0.0f, back + radius);
    return proj * view;
}

} // namespace

using namespace render_gl;

ShadowView Renderer::Impl::ShadowPass(const Camera& cam, float aspect, const std::vector<DrawItem>& items,
                                      const DirectionalLight* light) {
    const QualityLevel& q = Graphics::level();
    ShadowView sv;
    sv.on = light && light->shadows && q.shadowResolution > 0 && Graphics::shadowRange > 0;
    if (!sv.on)
        return sv;
    Mat4& lightViewProj = sv.lightViewProj;
    float& texelWorld = sv.texelWorld;
    EnsureShadowMap(q.shadowResolution);
    lightViewProj =
        FitShadow(cam, aspect, Graphics::shadowRange, light->transform().rotation(), shadowSize, texelWorld);
    const Frustum lightFrustum(lightViewProj);
    // Only the texels under this pass's casters, and under the last pass's, can differ from a
    // cleared map: clear and draw just that rectangle (most of a big map stays untouched).
    glm::ivec4 rect{shadowSize, shadowSize, 0, 0};
    std::vector<const DrawItem*> casters;
    for (const DrawItem& it : items) {
        if (!it.renderer->castShadows || !lightFrustum.Sphere(it.center, it.radius))
            continue;
        casters.push_back(&it);
        const Vec4 c = lightViewProj * Vec4(it.center, 1);
        const float half = it.radius / texelWorld + 2;
        const float cx = (c.x * 0.5f + 0.5f) * shadowSize, cy = (c.y * 0.5f + 0.5f) * shadowSize;
        rect = {std::min(rect.x, static_cast<int>(std::floor(cx - half))),
                std::min(rect.y, static_cast<int>(std::floor(cy - half))),
                std::max(rect.z, static_cast<int>(std::ceil(cx + half))),
                std::max(rect.w, static_cast<int>(std::ceil(cy + half)))};
    }
    rect = glm::clamp(rect, glm::ivec4(0), glm::ivec4(shadowSize));
    auto empty = [](glm::ivec4 r) { return r.z <= r.x || r.w <= r.y; };
    glm::ivec4 touch = rect;
    if (empty(touch))
        touch = shadowDirty;
    else if (!empty(shadowDirty))
        touch = {std::min(touch.x, shadowDirty.x), std::min(touch.y, shadowDirty.y),
                 std::max(touch.z, shadowDirty.z), std::max(touch.w, shadowDirty.w)};
    shadowDirty = rect;
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    if (shadowFresh) {
        glClear(GL_DEPTH_BUFFER_BIT);
        shadowFresh = false;
    } else if (!empty(touch)) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(touch.x, touch.y, touch.z - touch.x, touch.w - touch.y);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    // Both sides cast: single-sided ground and thin parts still throw a shadow.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    Program* p = casters.empty() ? nullptr : GetProgram("depth");
    if (p) {
        glUseProgram(p->id);
        glUniformMatrix4fv(p->Loc("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
        const GLint modelLoc = p->Loc("uModel");
        for (const DrawItem* it : casters) {
            glUniformMatrix4fv(modelLoc, 1, GL_FALSE, glm::value_ptr(it->model));
            stats.triangles += DrawVisible(*it, lightFrustum, stats.drawCalls);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    return sv;
}

} // namespace qv
