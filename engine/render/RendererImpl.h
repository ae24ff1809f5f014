#pragma once
// Internal to engine/render: the GPU-side records of the renderer and its working state, shared by
// the files of its passes (resources, shadow, scene, post-processing, UI). Only render .cpp files
// include this: it brings in OpenGL.

#include "engine/core/Math.h"
#include "engine/render/Gl.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

#include <algorithm>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

class Camera;
struct UiDrawList;
class DirectionalLight;
class Environment;
class MeshRenderer;
struct PostProcessProfile;
class PostProcessVolume;

namespace render_gl {

// 28 bytes: the normal is packed in 10 bits a component (signed, normalised), which lighting cannot
// tell from floats; positions and UVs (which run long along a track) stay floats.
struct MeshVertex {
    float pos[3];
    uint32_t normal; // GL_INT_2_10_10_10_REV: x in the low bits, then y, z, w
    uint8_t color[4];
    float uv[2];
};

inline uint32_t PackNormal(Vec3 n) {
    auto part = [](float v) {
        return static_cast<uint32_t>(static_cast<int32_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 511.0f)) &
                                     0x3ff);
    };
    return part(n.x) | part(n.y) << 10 | part(n.z) << 20;
}

struct BillboardVertex {
    float pos[3];
    float uv[2];
    uint8_t color[4];
};

// A spatial piece of a large mesh: its triangles use one contiguous index and vertex range, so a
// chunk outside the view costs neither vertex nor pixel work.
struct MeshChunk {
    uint32_t firstIndex = 0, indexCount = 0;
    uint32_t minVertex = 0, maxVertex = 0;
    Vec3 center{0};
    float radius = 0;
};

struct GpuMesh {
    std::weak_ptr<Mesh> owner;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    GLenum indexType = GL_UNSIGNED_INT; // GL_UNSIGNED_SHORT for meshes of at most 65536 vertices
    uint32_t indexSize = 4;             // bytes per index
    uint64_t version = 0;
    Vec3 center{0};
    float radius = 0;              // bounding sphere in mesh space
    MeshBounds bounds;             // box in mesh space
    std::vector<MeshChunk> chunks; // empty for small meshes (drawn whole)
};

struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    std::weak_ptr<Texture> owner;
};

struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> locations;
    GLint Loc(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end())
            return it->second;
        const GLint l = glGetUniformLocation(id, name);
        locations.emplace(name, l);
        return l;
    }
};

inline uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A colour texture target (with its framebuffer) of one size.
struct ColorTarget {
    GLuint fbo = 0, tex = 0;
    int w = 0, h = 0;
    void Make(int width, int height, GLenum internal, GLenum format, GLenum type) {
        Free();
        w = width, h = height;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    }
    /// Makes the target on first use and again when the size changes: effects that are off hold
    /// no memory.
    void Ensure(int width, int height) {
        if (fbo && w == width && h == height)
            return;
        Make(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    }
    void Free() {
        if (fbo)
            glDeleteFramebuffers(1, &fbo);
        if (tex)
            glDeleteTextures(1, &tex);
        fbo = tex = 0;
        w = h = 0;
    }
};

struct Frustum {
    std::array<Vec4, 6> planes;
    explicit Frustum(const Mat4& m) {
        const Mat4 t = glm::transpose(m);
        planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
        for (Vec4& p : planes)
            p /= glm::length(Vec3(p));
    }
    bool Sphere(Vec3 c, float r) const {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), c) + p.w < -r)
                return false;
        return true;
    }
};

struct DrawItem {
    MeshRenderer* renderer;
    GpuMesh* mesh;
    Mat4 model;
    Vec3 center; // world bounding sphere
    float radius;
    float scale; // largest axis scale of the model matrix
};

/// Draws the parts of a mesh inside the frustum (the caller has tested the whole mesh); neighbouring
/// visible chunks go in one call. Returns the triangles drawn.
int DrawVisible(const DrawItem& it, const Frustum& frustum, int& drawCalls);

/// What a pass needs to know of the camera it draws for: its window rectangle (GL coordinates),
/// the size of its 3D image, and its matrices.
struct CameraView {
    Camera* cam = nullptr;
    int vx = 0, vy = 0, vw = 1, vh = 1; // window rectangle
    int rw = 1, rh = 1;                 // 3D image at render scale
    float aspect = 1;
    Mat4 viewProj{1};
    Vec3 camPos{0};
};

/// How the scene pass reads the shadow map this frame.
struct ShadowView {
    bool on = false;
    Mat4 lightViewProj{1};
    float texelWorld = 0.1f; // size of one shadow texel in metres
};

} // namespace render_gl

struct Renderer::Impl {
    bool es = false;
    int width = 1, height = 1;
    bool rendered = false;
    RenderStats stats;

    std::unordered_map<std::string, render_gl::Program> programs;
    std::unordered_map<const Mesh*, render_gl::GpuMesh> meshes;
    std::unordered_map<const Texture*, render_gl::GpuTexture> textures;
    std::unordered_map<uint32_t, render_gl::GpuTexture> uiTextures;
    GLuint whiteTex = 0;
    GLuint emptyVao = 0;
    GLuint billboardVao = 0, billboardVbo = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    std::vector<render_gl::BillboardVertex> billboardVerts;

    // Scene targets at render scale.
    int sceneW = 0, sceneH = 0, sceneSamples = 0;
    GLuint msFbo = 0, msColor = 0, msDepth = 0;
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    render_gl::ColorTarget ao, aoBlur, quarterA, quarterB, quarterC, postOut;

    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    bool shadowFresh = true;            // the map has never been cleared as a whole
    glm::ivec4 shadowDirty{0, 0, 0, 0}; // texels (x0, y0, x1, y1) the last shadow pass drew into

    // Last frame's view-projection per camera, for motion blur.
    // Keyed by camera; rebuilt every frame so a removed camera's entry never reaches a new one.
    std::unordered_map<const Camera*, Mat4> lastViewProj, thisViewProj;
    uint64_t frame = 0;

    // Pass timing (benchmarks): each pass ends with a wait for the GPU, and its time is added up.
    bool passTiming = false;
    std::chrono::steady_clock::time_point passMark;
    std::array<double, kRenderPassCount> passTotalMs{};
    uint64_t timedFrames = 0;
    double timedTriangles = 0, timedDraws = 0;
    /// Starts the clock of the next pass (after waiting for the work queued so far).
    void StartPassClock() {
        if (!passTiming)
            return;
        glFinish();
        passMark = std::chrono::steady_clock::now();
    }
    /// Records that `pass` ran; with timing on, charges it the time since the last mark and starts
    /// the next pass's clock.
    void EndPass(RenderPass pass) {
        stats.passesRun |= 1u << static_cast<unsigned>(pass);
        if (!passTiming)
            return;
        glFinish();
        const auto now = std::chrono::steady_clock::now();
        stats.passMs[static_cast<int>(pass)] +=
            std::chrono::duration<float, std::milli>(now - passMark).count();
        passMark = now;
    }

    render_gl::Program* GetProgram(const char* name, const std::string& defines = {});
    render_gl::GpuMesh* Upload(const MeshPtr& mesh);
    GLuint TextureFor(const TexturePtr& tex);
    void EnsureSceneTargets(int w, int h, int samples);
    void EnsureShadowMap(int size);
    void Sweep();
    void FullscreenTriangle() {
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
    }
    /// The cameras in order (none when the interface covers the window), then the interface up to
    /// the backdrop (all of it when there is none).
    void DrawCamerasAndUi(std::vector<Camera*> cameras, DirectionalLight* light, const Environment& env,
                          PostProcessVolume* volume, bool uiCovers);
    void RenderCamera(Camera& cam, const std::vector<render_gl::DrawItem>& items, DirectionalLight* light,
                      const Environment& env, PostProcessVolume* volume);
    /// Draws the light's depth map round the camera's view; says how the scene pass reads it.
    render_gl::ShadowView ShadowPass(const Camera& cam, float aspect,
                                     const std::vector<render_gl::DrawItem>& items,
                                     const DirectionalLight* light);
    /// Opaque meshes, then the sky, into the scene target (multisampled when there is one).
    void ScenePass(const render_gl::CameraView& v, const std::vector<render_gl::DrawItem>& items,
                   const DirectionalLight* light, const Environment& env,
                   const render_gl::ShadowView& shadow);
    /// Particles and sprites as camera-facing quads over the opaque scene.
    void BillboardPass(const render_gl::CameraView& v);
    /// The scene volume's effects from the resolved scene target into the camera's window rectangle.
    void PostPass(const render_gl::CameraView& v, const PostProcessProfile& prof, const Mat4& prevViewProj);
    /// Lays out the interface for this frame. True when an opaque plain quad covers the whole
    /// window: nothing drawn before it can show, so the cameras are skipped and the interface is
    /// drawn from it (uiFrom). Else uiBackdrop is the first index of the first plain quad over the
    /// whole window that dims it by at least kHoldUnderAlpha (a modal's backdrop), if any.
    bool LayOutUi();
    /// Draws the laid-out interface's index range [from, to) over the window.
    void DrawUi(uint32_t from, uint32_t to);
    static constexpr uint32_t kNoUiIndex = UINT32_MAX;
    /// Under a backdrop this dark, a 3D image redrawn a few times a second is not seen to stutter:
    /// it is dimmed, and the player's eye is on the card over it.
    static constexpr float kHoldUnderAlpha = 0.4f;
    const UiDrawList* uiList = nullptr;
    uint32_t uiFrom = 0;
    uint32_t uiBackdrop = kNoUiIndex;

    /// The colours of the backdrop quad's six corners (as its triangles list them).
    std::array<Vec4, 6> BackdropColors() const;
    // The window's image with a modal's backdrop drawn (the cameras, the interface before the
    // backdrop, the backdrop), kept and shown again until heldInterval seconds of real time have
    // passed or the backdrop's colour changes; made while a backdrop is up, freed when it goes.
    render_gl::ColorTarget held;
    bool heldValid = false;
    double heldAt = 0;
    std::array<Vec4, 6> heldShade{};
    double heldInterval = 1.0 / 15.0;
    // What lay over the window last frame: nothing, an opaque cover, or a backdrop of lastShade. A
    // backdrop that is not what lay there before (a fade, a cover fading out) is drawn, not held.
    enum class Over { Nothing, Cover, Backdrop };
    Over lastOver = Over::Nothing;
    std::array<Vec4, 6> lastShade{};
    /// Draws a colour texture over a window rectangle (GL coordinates), scaling it with filtering.
    void CopyToWindow(GLuint tex, int x, int y, int w, int h);
};

} // namespace qv
