// Particles and sprites: camera-facing quads built each frame, one draw per blend mode and texture.
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/RendererImpl.h"
#include "engine/render/SpriteRenderer.h"

#include <glm/gtc/type_ptr.hpp>

namespace qv {

using namespace render_gl;

// Gathers visible particles and sprites into one CPU vertex list, billboardVerts, with a list of
// batches that mark ranges in it, then uploads the list once and draws batch by batch. Blended
// particles come first, additive ones next, and sprites last in the order the scene returns them.
// The quads go into whatever framebuffer and viewport are already bound. Once something is drawn,
// blending is switched off again but depth writes and face culling stay off, so a later pass that
// needs them must enable them itself.
void Renderer::Impl::BillboardPass(const CameraView& v) {
    const Camera& cam = *v.cam;
    const Mat4& viewProj = v.viewProj;
    const Vec3 camPos = v.camPos;
    const Frustum frustum(viewProj);
    // Particles and sprites: camera-facing quads built here, one draw per blend mode and texture.
    {
        const Vec3 right = cam.transform().right(), up = cam.transform().up();
        const Vec3 camForward = cam.transform().forward();
        // A run of vertices drawn in one call. Both first and count are in vertices, six to a
        // quad, and index into billboardVerts.
        struct Batch {
            GLuint tex;
            bool useTex;
            bool additive;
            size_t first, count;
        };
        std::vector<Batch> batches;
        billboardVerts.clear();
        // Appends a square of side size centred on c as the triangles 0-1-2 and 0-2-3. The half
        // axes a and b carry half the side, so size 2 puts each edge one unit from the centre. V
        // is 0 along the top edge because the first row of an uploaded image sits at v = 0.
        auto quad = [&](Vec3 c, float size, Vec4 col) {
            const Vec3 a = right * (size * 0.5f), b = up * (size * 0.5f);
            const uint8_t cc[4] = {ToByte(col.r), ToByte(col.g), ToByte(col.b), ToByte(col.a)};
            const Vec3 p[4] = {c - a - b, c + a - b, c + a + b, c - a + b};
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int i : {0, 1, 2, 0, 2, 3})
                billboardVerts.push_back(
                    {{p[i].x, p[i].y, p[i].z}, {uv[i][0], uv[i][1]}, {cc[0], cc[1], cc[2], cc[3]}});
        };
        struct Puff {
            float depth;
            Vec3 position;
            float size;
            Vec4 color;
        };
        std::vector<Puff> puffs;
        const std::vector<ParticleEmitter*> emitters = Scene::FindAll<ParticleEmitter>();
        // Emitters of one blend mode share a single puff list, so the sort below interleaves
        // particles of different emitters correctly.
        for (bool additive : {false, true}) {
            puffs.clear();
            for (ParticleEmitter* e : emitters) {
                if (e->additive != additive || e->particles().empty())
                    continue;
                const Mat4& toWorld = e->transform().localToWorld();
                for (const Particle& pt : e->particles()) {
                    // Runs from 0 at birth to 1 at the end of life. Age 1 of lifetime 4 gives
                    // 0.25: alpha is multiplied by 0.75, and a growth of 3 makes the size 1.5
                    // times as large.
                    const float t = pt.age / pt.lifetime;
                    const Vec3 wp = e->worldSpace ? pt.position : Vec3(toWorld * Vec4(pt.position, 1));
                    if (!frustum.Sphere(wp, pt.size))
                        continue;
                    Vec4 col = pt.color;
                    col.a *= 1.0f - t; // fade out over the particle's life
                    // Depth is measured along the view direction, not as straight distance, which
                    // suits quads that all lie parallel to the image plane.
                    puffs.push_back({glm::dot(wp - camPos, camForward), wp,
                                     pt.size * (1.0f + (e->growth - 1.0f) * t), col});
                }
            }
            // Blended puffs go far to near so nearer ones cover farther ones; added light needs no order.
            if (!additive)
                std::sort(puffs.begin(), puffs.end(),
                          [](const Puff& a, const Puff& b) { return a.depth > b.depth; });
            const size_t first = billboardVerts.size();
            for (const Puff& p : puffs)
                quad(p.position, p.size, p.color);
            stats.particles += static_cast<int>(puffs.size());
            // Particles carry colour only, so one untextured batch covers every emitter of this
            // blend mode.
            if (billboardVerts.size() > first)
                batches.push_back({whiteTex, false, additive, first, billboardVerts.size() - first});
        }
        for (SpriteRenderer* s : Scene::FindAll<SpriteRenderer>()) {
            const float size = s->size * s->transform().lossyScale().x;
            const Vec3 wp = s->transform().position();
            if (std::abs(size) < 1e-5f || !frustum.Sphere(wp, std::abs(size)))
                continue;
            const size_t first = billboardVerts.size();
            quad(wp, std::abs(size), s->color);
            const GLuint tex = TextureFor(s->texture);
            // Sprites are not sorted, so only neighbours in the list merge: textures A, A, B, A
            // make three batches. An untextured sprite has whiteTex and useTex false, just like
            // the particle batch, and can extend it when the blend mode matches and the ranges
            // touch.
            if (!batches.empty() && batches.back().tex == tex && batches.back().additive == s->additive &&
                batches.back().useTex == (s->texture != nullptr) &&
                batches.back().first + batches.back().count == first)
                batches.back().count += 6;
            else
                batches.push_back({tex, s->texture != nullptr, s->additive, first, 6});
        }
        if (!batches.empty()) {
            if (Program* p = GetProgram("billboard")) {
                glUseProgram(p->id);
                glUniformMatrix4fv(p->Loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
                glBindVertexArray(billboardVao);
                glBindBuffer(GL_ARRAY_BUFFER, billboardVbo);
                glBufferData(GL_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(billboardVerts.size() * sizeof(BillboardVertex)),
                             billboardVerts.data(), GL_STREAM_DRAW);
                glEnable(GL_BLEND);
                glDisable(GL_CULL_FACE);
                // With depth testing on, a translucent quad that wrote depth would hide quads
                // behind it that are drawn later.
                glDepthMask(GL_FALSE);
                for (const Batch& b : batches) {
                    // Both modes use the alpha factors zero and one, which leave the target's
                    // alpha as it was.
                    if (b.additive)
                        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                    else
                        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
                    glUniform1f(p->Loc("uUseTex"), b.useTex ? 1.0f : 0.0f);
                    glBindTexture(GL_TEXTURE_2D, b.tex);
                    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
                    ++stats.drawCalls;
                }
                glDisable(GL_BLEND);
            }
        }
    }
}

} // namespace qv
