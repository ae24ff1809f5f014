// The shadow pass: the directional light's depth map, fitted round what the camera sees of the
// scene and cleared only where casters were drawn.
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RendererImpl.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <iterator>
#include <vector>

namespace qv {

namespace {

// The light's box grows and shrinks in steps of this many metres, so that its texel size (and with
// it where shadow edges fall) changes only now and then as the camera turns, not every frame.
constexpr float kShadowBoxStep = 8.0f;
// Casters this far behind the lit region along the light (tall objects, hills) still count.
constexpr float kCastersBehind = 150.0f;

// Light-space view-projection over what the camera sees out to `range` metres: the slice of its view
// from the near plane to `range`, cut to the heights [heights.x, heights.y] where the scene has
// anything to shadow (the sky over a track holds nothing), boxed in the light's own axes. The box
// centre moves in whole texels so the shadow edges do not crawl as the camera moves.
Mat4 FitShadow(const Camera& cam, float aspect, float range, Vec2 heights, Quat lightRot, int mapSize,
               Vec2& texel) {
    const Transform& t = cam.transform();
    const Vec3 p = t.position(), f = t.forward(), u = t.up(), r = t.right();
    const float tanY = std::tan(glm::radians(glm::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    const float tanX = tanY * aspect;
    const float n = std::max(cam.nearClip, 0.01f);
    const float fr = std::max(n + 0.1f, std::min(cam.farClip, range));
    Vec3 corners[8]; // index bits: 4 far, 2 right, 1 top
    int k = 0;
    for (float d : {n, fr})
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                corners[k++] = p + f * d + r * (sx * d * tanX) + u * (sy * d * tanY);
    // The slice cut to the height band: its corners inside the band and where its edges cross the
    // band's two planes (the slice is convex, so their box is the cut slice's box).
    std::vector<Vec3> points;
    for (const Vec3& c : corners)
        if (c.y >= heights.x && c.y <= heights.y)
            points.push_back(c);
    for (int a = 0; a < 8; ++a)
        for (int bit : {1, 2, 4}) {
            const int b = a | bit;
            if (b == a)
                continue;
            const Vec3 ca = corners[a], cb = corners[b];
            for (float h : {heights.x, heights.y})
                if ((ca.y - h) * (cb.y - h) < 0)
                    points.push_back(glm::mix(ca, cb, (h - ca.y) / (cb.y - ca.y)));
        }
    if (points.empty()) // the view misses the band: keep the map over the slice (nothing to shadow)
        points.assign(std::begin(corners), std::end(corners));
    const Mat4 lightView0 = ViewFromPose(Vec3(0), lightRot);
    Vec3 lo(1e30f), hi(-1e30f);
    for (const Vec3& q : points) {
        const Vec3 l = Vec3(lightView0 * Vec4(q, 1));
        lo = glm::min(lo, l);
        hi = glm::max(hi, l);
    }
    // Half sides with a margin for the texel snap below, in whole steps.
    Vec2 half = (Vec2(hi) - Vec2(lo)) * 0.5f + 1.0f;
    half = glm::ceil(half / kShadowBoxStep) * kShadowBoxStep;
    texel = 2.0f * half / static_cast<float>(mapSize);
    Vec3 lc = (lo + hi) * 0.5f;
    lc.x = std::floor(lc.x / texel.x) * texel.x;
    lc.y = std::floor(lc.y / texel.y) * texel.y;
    const float depth = (hi.z - lo.z) * 0.5f;
    const Vec3 center = Vec3(glm::inverse(lightView0) * Vec4(lc, 1));
    const float back = depth + kCastersBehind;
    const Vec3 eye = center - (lightRot * kForward) * back;
    const Mat4 view = ViewFromPose(eye, lightRot);
    const Mat4 proj = glm::ortho(-half.x, half.x, -half.y, half.y, 0.0f, back + depth);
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
    // The heights of everything that casts or receives a shadow.
    Vec2 heights(1e30f, -1e30f);
    for (const DrawItem& it : items) {
        if (!it.renderer->castShadows && !it.renderer->receiveShadows)
            continue;
        const MeshBounds& b = it.mesh->bounds;
        const Vec3 half = b.size() * 0.5f;
        const float cy = (it.model * Vec4(b.center(), 1)).y;
        const float ey = std::abs(it.model[0].y) * half.x + std::abs(it.model[1].y) * half.y +
                         std::abs(it.model[2].y) * half.z;
        heights = {std::min(heights.x, cy - ey), std::max(heights.y, cy + ey)};
    }
    Vec2 texel; // metres per texel across and up the map (they differ: the box need not be square)
    lightViewProj = FitShadow(cam, aspect, Graphics::shadowRange, heights, light->transform().rotation(),
                              shadowSize, texel);
    texelWorld = std::max(texel.x, texel.y);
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
        const Vec2 half = it.radius / texel + 2.0f;
        const float cx = (c.x * 0.5f + 0.5f) * shadowSize, cy = (c.y * 0.5f + 0.5f) * shadowSize;
        rect = {std::min(rect.x, static_cast<int>(std::floor(cx - half.x))),
                std::min(rect.y, static_cast<int>(std::floor(cy - half.y))),
                std::max(rect.z, static_cast<int>(std::ceil(cx + half.x))),
                std::max(rect.w, static_cast<int>(std::ceil(cy + half.y)))};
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
