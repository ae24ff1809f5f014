// The scene pass: lit, fogged and shadowed meshes, then the sky where nothing else was drawn.
#include "engine/core/Transform.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RendererImpl.h"

#include <algorithm>
#include <glm/gtc/type_ptr.hpp>

#include <string>
#include <vector>

namespace qv {

namespace render_gl {

int DrawVisible(const DrawItem& it, const Frustum& frustum, int& drawCalls) {
    const GpuMesh& g = *it.mesh;
    glBindVertexArray(g.vao);
    if (g.chunks.empty()) {
        glDrawElements(GL_TRIANGLES, g.indexCount, g.indexType, nullptr);
        ++drawCalls;
        return g.indexCount / 3;
    }
    int tris = 0;
    size_t i = 0;
    while (i < g.chunks.size()) {
        auto visible = [&](const MeshChunk& c) {
            return frustum.Sphere(Vec3(it.model * Vec4(c.center, 1)), c.radius * it.scale);
        };
        if (!visible(g.chunks[i])) {
            ++i;
            continue;
        }
        const MeshChunk& first = g.chunks[i];
        uint32_t count = first.indexCount, maxV = first.maxVertex;
        for (++i; i < g.chunks.size() && visible(g.chunks[i]); ++i) {
            count += g.chunks[i].indexCount;
            maxV = g.chunks[i].maxVertex;
        }
        glDrawRangeElements(GL_TRIANGLES, first.minVertex, maxV, static_cast<GLsizei>(count), g.indexType,
                            (void*)(static_cast<uintptr_t>(first.firstIndex) * g.indexSize));
        ++drawCalls;
        tris += static_cast<int>(count / 3);
    }
    return tris;
}

} // namespace render_gl

using namespace render_gl;

void Renderer::Impl::ScenePass(const CameraView& v, const std::vector<DrawItem>& items,
                               const DirectionalLight* light, const Environment& env,
                               const ShadowView& shadow) {
    const QualityLevel& q = Graphics::level();
    const int rw = v.rw, rh = v.rh;
    const Mat4& viewProj = v.viewProj;
    const Mat4& lightViewProj = shadow.lightViewProj;
    const float texelWorld = shadow.texelWorld;
    const bool shadows = shadow.on;
    const Vec3 camPos = v.camPos;
    const Frustum frustum(viewProj);
    // Main pass.
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo ? msFbo : sceneFbo);
    glViewport(0, 0, rw, rh);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Colour needs no clear: the sky fills every pixel nothing else covers.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The view mirrors X (left-handed world), so front faces reach the screen clockwise.
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);

    const float fogSpan = std::max(0.01f, env.fogEnd - env.fogStart);
    const Vec3 toLight = light ? -(light->transform().forward()) : glm::normalize(Vec3(0.3f, 1, -0.4f));
    const Vec3 lightColor = light && light->isLive() ? light->color * light->intensity : Vec3(0);
    // The lit program in four variants (shadowed or not, textured or not); each gets the frame's
    // values the first time a mesh of its kind is drawn.
    struct Variant {
        Program* p = nullptr;
        bool tried = false;
        GLint model = -1, normal = -1, color = -1, unlit = -1;
    };
    Variant variants[4];
    auto use = [&](bool shadowed, bool textured) -> Variant* {
        Variant& v = variants[(shadowed ? 1 : 0) + (textured ? 2 : 0)];
        if (!v.tried) {
            v.tried = true;
            std::string defines;
            if (shadowed)
                defines += q.softShadows ? "#define SHADOWS\n#define SOFT_SHADOWS\n" : "#define SHADOWS\n";
            if (textured)
                defines += "#define TEXTURED\n";
            v.p = GetProgram("lit", defines);
            if (Program* p = v.p) {
                glUseProgram(p->id);
                glUniformMatrix4fv(p->Loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
                glUniformMatrix4fv(p->Loc("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
                glUniform1f(p->Loc("uNormalBias"), texelWorld * 1.5f);
                glUniform3fv(p->Loc("uToLight"), 1, glm::value_ptr(toLight));
                glUniform3fv(p->Loc("uLightColor"), 1, glm::value_ptr(lightColor));
                glUniform3fv(p->Loc("uAmbSky"), 1, glm::value_ptr(env.ambientSky));
                glUniform3fv(p->Loc("uAmbGround"), 1, glm::value_ptr(env.ambientGround));
                glUniform1f(p->Loc("uShadowStrength"),
                            light ? glm::clamp(light->shadowStrength, 0.0f, 1.0f) : 0.0f);
                glUniform1f(p->Loc("uShadowTexel"),
                            shadowSize > 0 ? 1.0f / static_cast<float>(shadowSize) : 0.0f);
                glUniform1f(p->Loc("uShadowRange"), Graphics::shadowRange);
                glUniform3fv(p->Loc("uCamPos"), 1, glm::value_ptr(camPos));
                glUniform3fv(p->Loc("uFogColor"), 1, glm::value_ptr(env.fogColor));
                glUniform3f(p->Loc("uFog"), env.fogStart, 1.0f / fogSpan, env.fog ? 1.0f : 0.0f);
                v.model = p->Loc("uModel");
                v.normal = p->Loc("uNormalMat");
                v.color = p->Loc("uColor");
                v.unlit = p->Loc("uUnlit");
            }
        }
        return v.p ? &v : nullptr;
    };
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowTex : 0);
    glActiveTexture(GL_TEXTURE0);
    {
        // Front to back, so that hidden pixels fail the depth test before they are shaded. Meshes the
        // camera stands inside (ground, road, off-road) go last, smallest first: they are behind
        // everything standing on them, and the road lies on the ground.
        struct Order {
            float key;
            const DrawItem* item;
        };
        std::vector<Order> order;
        order.reserve(items.size());
        for (const DrawItem& it : items) {
            if (!frustum.Sphere(it.center, it.radius))
                continue;
            const float gap = glm::length(it.center - camPos) - it.radius;
            order.push_back({gap > 0 ? gap : 1e7f + it.radius, &it});
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const Order& a, const Order& b) { return a.key < b.key; });
        GLuint boundTex = ~0u;
        const Variant* bound = nullptr;
        for (const Order& o : order) {
            const DrawItem& it = *o.item;
            const Material& m = it.renderer->material;
            // A mesh wholly beyond the shadow range, or facing no light, shows no shadow either.
            const bool shadowed = shadows && it.renderer->receiveShadows && !m.unlit &&
                                  glm::length(it.center - camPos) - it.radius < Graphics::shadowRange;
            const GLuint tex = TextureFor(m.texture);
            const Variant* v = use(shadowed, tex != whiteTex);
            if (!v)
                continue;
            if (v != bound) {
                glUseProgram(v->p->id);
                bound = v;
            }
            const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
            glUniformMatrix4fv(v->model, 1, GL_FALSE, glm::value_ptr(it.model));
            glUniformMatrix3fv(v->normal, 1, GL_FALSE, glm::value_ptr(nm));
            glUniform4fv(v->color, 1, glm::value_ptr(m.color));
            glUniform1f(v->unlit, m.unlit ? 1.0f : 0.0f);
            if (tex != boundTex) {
                glBindTexture(GL_TEXTURE_2D, tex);
                boundTex = tex;
            }
            stats.triangles += DrawVisible(it, frustum, stats.drawCalls);
        }
    }

    // Sky last among the opaque things: it only fills pixels nothing else covered.
    if (Program* p = GetProgram("sky")) {
        glUseProgram(p->id);
        const Mat4 inv = glm::inverse(viewProj);
        glUniformMatrix4fv(p->Loc("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
        glUniform3fv(p->Loc("uCamPos"), 1, glm::value_ptr(camPos));
        glUniform3fv(p->Loc("uTop"), 1, glm::value_ptr(env.skyTop));
        glUniform3fv(p->Loc("uHorizon"), 1, glm::value_ptr(env.skyHorizon));
        glUniform3fv(p->Loc("uGround"), 1, glm::value_ptr(env.skyGround));
        glUniform3fv(p->Loc("uFogColor"), 1, glm::value_ptr(env.fogColor));
        glUniform1f(p->Loc("uFogOn"), env.fog ? 1.0f : 0.0f);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE); // the screen triangle is wound for the unmirrored screen
        FullscreenTriangle();
    }
}

} // namespace qv
