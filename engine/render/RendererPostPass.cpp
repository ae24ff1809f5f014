// Post-processing: bloom, depth of field and ambient occlusion inputs, then one composite pass
// (with motion blur and vignette) into the camera's window rectangle.
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RendererImpl.h"

#include <glm/gtc/type_ptr.hpp>

#include <cmath>

namespace qv {

using namespace render_gl;

// Each enabled effect renders its input from sceneColor or sceneDepth into a small target and,
// only if its programs are usable, adds a define. Those defines then select the composite variant
// that mixes everything over sceneColor. The result goes straight into the camera's window
// rectangle, or through postOut and CopyToWindow when the 3D image has another size. ScenePass and
// BillboardPass output must be resolved into the scene textures beforehand. Blending and depth
// testing are not set here, so the draws run with whatever state they find.
void Renderer::Impl::PostPass(const CameraView& v, const PostProcessProfile& prof, const Mat4& prevViewProj) {
    const Camera& cam = *v.cam;
    const int vx = v.vx, vy = v.vy, vw = v.vw, vh = v.vh, rw = v.rw, rh = v.rh;
    const float aspect = v.aspect;
    const Mat4& viewProj = v.viewProj;
    std::string defines;
    GLuint bloomTex = 0, blurredTex = 0;
    const int qw = std::max(1, rw / 4), qh = std::max(1, rh / 4);
    // Shrinks sceneColor to a quarter, then blurs it across and down. The result ends in `out`,
    // and `tmp` is only scratch, free for reuse afterwards. A 1920x1080 image gives 480x270
    // targets. False means nothing was drawn and the effect must be left out.
    auto blurChain = [&](float threshold, ColorTarget& out, ColorTarget& tmp) {
        // Both programs are fetched before glUseProgram, because GetProgram binds a program when
        // it first builds it.
        Program* down = GetProgram("down");
        Program* blur = GetProgram("blur");
        if (!down || !blur)
            return false;
        out.Ensure(qw, qh);
        tmp.Ensure(qw, qh);
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
        glViewport(0, 0, out.w, out.h);
        glUseProgram(down->id);
        glUniform2f(down->Loc("uSrcTexel"), 1.0f / rw, 1.0f / rh);
        glUniform1f(down->Loc("uThreshold"), threshold);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sceneColor);
        FullscreenTriangle();
        glUseProgram(blur->id);
        // Pass 0 reads `out` and writes `tmp` with a horizontal step; pass 1 goes back with a
        // vertical one. Two passes are needed since a texture cannot be read while it is being
        // drawn into. At 480x270 the steps are (1/480, 0) and (0, 1/270).
        for (int pass = 0; pass < 2; ++pass) {
            glBindFramebuffer(GL_FRAMEBUFFER, pass == 0 ? tmp.fbo : out.fbo);
            glBindTexture(GL_TEXTURE_2D, pass == 0 ? out.tex : tmp.tex);
            glUniform2f(blur->Loc("uStep"), pass == 0 ? 1.0f / out.w : 0.0f, pass == 0 ? 0.0f : 1.0f / out.h);
            FullscreenTriangle();
        }
        return true;
    };
    // The lower clamp keeps bloom from ever passing the 0 that depth of field uses below.
    if (prof.bloom.enabled && blurChain(glm::clamp(prof.bloom.threshold, 0.001f, 1.0f), quarterA, quarterB)) {
        defines += "#define BLOOM\n";
        bloomTex = quarterA.tex;
        EndPass(RenderPass::Bloom);
    }
    // quarterB can be scratch again because the bloom result sits in quarterA. That one must
    // survive until the composite, so this blur gets quarterC.
    if (prof.depthOfField.enabled && blurChain(0.0f, quarterC, quarterB)) {
        defines += "#define DEPTH_OF_FIELD\n";
        blurredTex = quarterC.tex;
        EndPass(RenderPass::DepthOfField);
    }
    // Half the vertical view angle as a tangent: 60 degrees gives about 0.577. The clamp keeps it
    // finite and above zero, as uProjScale divides by it.
    const float tanY = std::tan(glm::radians(glm::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    if (prof.ambientOcclusion.enabled) {
        Program* p = GetProgram("ao");
        Program* up = GetProgram("ao up", bloomTex ? "#define BLOOM\n" : "");
        if (p && up) {
            // Occlusion at a quarter of the 3D image, brought to half by a depth-aware upsample that
            // also evens out its sample pattern (and carries the bloom when there is one); the
            // composite filters the half-size result.
            ao.Ensure(std::max(1, rw / 4), std::max(1, rh / 4));
            aoBlur.Ensure(std::max(1, rw / 2), std::max(1, rh / 2));
            glBindFramebuffer(GL_FRAMEBUFFER, ao.fbo);
            glViewport(0, 0, ao.w, ao.h);
            glUseProgram(p->id);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, sceneDepth);
            glUniform2f(p->Loc("uNearFar"), std::max(cam.nearClip, 1e-4f), cam.farClip);
            glUniform2f(p->Loc("uTanHalf"), tanY * aspect, tanY);
            glUniform1f(p->Loc("uRadius"), std::max(0.01f, prof.ambientOcclusion.radius));
            glUniform1f(p->Loc("uIntensity"), std::max(0.0f, prof.ambientOcclusion.intensity));
            // Target pixels covered by one unit of length at distance one. With ao.h = 270 and a
            // 60 degree view it is 135 / 0.577, about 234.
            glUniform1f(p->Loc("uProjScale"), static_cast<float>(ao.h) * 0.5f / tanY);
            glUniform2f(p->Loc("uTexel"), 1.0f / ao.w, 1.0f / ao.h);
            FullscreenTriangle();
            glBindFramebuffer(GL_FRAMEBUFFER, aoBlur.fbo);
            glViewport(0, 0, aoBlur.w, aoBlur.h);
            glUseProgram(up->id);
            // Unit 1 still holds sceneDepth from the pass before, so only the occlusion and, if
            // present, the bloom need binding.
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, ao.tex);
            glUniform2f(up->Loc("uNearFar"), std::max(cam.nearClip, 1e-4f), cam.farClip);
            if (bloomTex) {
                glActiveTexture(GL_TEXTURE2);
                glBindTexture(GL_TEXTURE_2D, bloomTex);
            }
            FullscreenTriangle();
            defines += "#define AMBIENT_OCCLUSION\n";
            EndPass(RenderPass::AmbientOcclusion);
        }
    }
    if (prof.motionBlur.enabled)
        defines += "#define MOTION_BLUR\n";
    if (prof.vignette.enabled)
        defines += "#define VIGNETTE\n";

    // The defines are appended in a fixed order, so each combination of effects has one key and is
    // built once, when first used.
    Program* comp = GetProgram("composite", defines);
    if (!comp) {
        CopyToWindow(sceneColor, vx, vy, vw, vh);
        EndPass(RenderPass::Upscale);
        return;
    }
    // Below full render scale the effects run at the 3D image's size and a plain copy scales the
    // result up: the composite's per-pixel work shrinks with the scale.
    const bool scaled = rw != vw || rh != vh;
    if (scaled) {
        postOut.Ensure(rw, rh);
        glBindFramebuffer(GL_FRAMEBUFFER, postOut.fbo);
        glViewport(0, 0, rw, rh);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(vx, vy, vw, vh);
    }
    glUseProgram(comp->id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneColor);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, sceneDepth);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, bloomTex ? bloomTex : whiteTex);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, aoBlur.tex);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, blurredTex ? blurredTex : whiteTex);
    glActiveTexture(GL_TEXTURE0);
    // Uniforms the chosen variant lacks have location -1, which OpenGL ignores, so all of them can
    // be set unconditionally.
    glUniform1f(comp->Loc("uBloomIntensity"), prof.bloom.intensity);
    glUniform2f(comp->Loc("uVignette"), glm::clamp(prof.vignette.intensity, 0.0f, 1.0f),
                glm::clamp(prof.vignette.smoothness, 0.0f, 1.0f));
    glUniform3f(comp->Loc("uDof"), prof.depthOfField.focusDistance, prof.depthOfField.focusRange, 0);
    glUniform2f(comp->Loc("uNearFar"), std::max(cam.nearClip, 1e-4f), cam.farClip);
    // Takes a clip-space point of this frame back to the world and into last frame's clip space.
    // For a camera that has not moved the two matrices cancel to the identity, giving no motion.
    const Mat4 reproject = prevViewProj * glm::inverse(viewProj);
    glUniformMatrix4fv(comp->Loc("uReproject"), 1, GL_FALSE, glm::value_ptr(reproject));
    glUniform1f(comp->Loc("uMotionBlur"), glm::clamp(prof.motionBlur.intensity, 0.0f, 1.0f));
    FullscreenTriangle();
    EndPass(RenderPass::Composite);
    if (scaled) {
        CopyToWindow(postOut.tex, vx, vy, vw, vh);
        EndPass(RenderPass::Upscale);
    }
}

// The viewport does the scaling: the triangle fills it and the texture's own filter resamples the
// image. Without the "copy" program nothing is drawn, but the window's framebuffer and this
// viewport stay set.
void Renderer::Impl::CopyToWindow(GLuint tex, int x, int y, int w, int h) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(x, y, w, h);
    if (Program* p = GetProgram("copy")) {
        glUseProgram(p->id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        FullscreenTriangle();
    }
}

} // namespace qv
