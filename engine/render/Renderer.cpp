/*
 * Turns the live scene into one window image per call to Render, which gathers cameras, light,
 * environment and volume, lays out the interface and decides whether to draw the 3D or show a held
 * image. When it draws, meshes are uploaded once into a list that the cameras share, and each
 * camera goes through shadow, scene, billboard and final copy or effect steps in that order. The
 * state that outlives a frame (held image, last backdrop colours, last camera matrices, timing
 * totals) sits in Impl. Create needs a current GL context and must come first; ReadFrame works
 * only after a Render.
 */
#include "engine/render/Renderer.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RendererImpl.h"
#ifdef QV_HAVE_UI
#include "engine/ui/UiDraw.h"
#endif

#include <algorithm>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <iterator>

namespace qv {

using namespace render_gl;

namespace {

// Set as the last step of Create and cleared by the destructor of the renderer it points to.
// ParticleEmitter::OnFrame reads it through Instance() and stands still while it is null.
Renderer* gInstance = nullptr;

} // namespace

void Renderer::Impl::RenderCamera(Camera& cam, const std::vector<DrawItem>& items, DirectionalLight* light,
                                  const Environment& env, PostProcessVolume* volume) {
    const QualityLevel& q = Graphics::level();
    CameraView v;
    v.cam = &cam;
    // Viewport values are fractions of the window: x 0.5 in a 1280 pixel window gives vx 640.
    // Sizes are kept at 1 or more, so a tiny viewport still has a valid aspect and valid targets.
    v.vx = static_cast<int>(std::lround(cam.viewport.x * width));
    v.vw = std::max(1, static_cast<int>(std::lround(cam.viewport.z * width)));
    // With a height of 720, viewport y 0 and w 0.5, vh is 360 and vy is 720 - 360 - 0 = 360: the
    // upper half of the window in GL's terms.
    v.vh = std::max(1, static_cast<int>(std::lround(cam.viewport.w * height)));
    // Viewport y is measured from the top of the window; GL counts from the bottom.
    v.vy = height - v.vh - static_cast<int>(std::lround(cam.viewport.y * height));
    // The 3D is drawn at its own resolution: a 1280 pixel wide view at a render scale of 0.75 is
    // drawn 960 wide and stretched when it reaches the window.
    v.rw = std::max(1, static_cast<int>(std::lround(v.vw * q.renderScale)));
    v.rh = std::max(1, static_cast<int>(std::lround(v.vh * q.renderScale)));
    EnsureSceneTargets(v.rw, v.rh, Graphics::msaa());

    // Taken from the window rectangle, not from rw and rh, whose separate rounding could distort
    // the picture slightly.
    v.aspect = static_cast<float>(v.vw) / static_cast<float>(v.vh);
    v.viewProj = cam.ProjectionMatrix(v.aspect) * cam.ViewMatrix();
    v.camPos = cam.transform().position();

    const ShadowView shadow = ShadowPass(cam, v.aspect, items, light);
    EndPass(RenderPass::Shadow);
    ScenePass(v, items, light, env, shadow);
    EndPass(RenderPass::Scene);
    BillboardPass(v);
    EndPass(RenderPass::Billboards);
    // What follows covers the whole target and must not be culled or depth tested. Depth writes go
    // back on because glClear obeys the mask: left off, a later depth clear would do nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    // A layer with every effect off is a plain copy: no composite pass runs for it.
    const PostProcessProfile* prof = cam.postProcessing && volume ? &volume->profile : nullptr;
    // True only when prof is not null, which the depth test below and the PostPass call rely on.
    const bool post =
        prof && (prof->bloom.enabled || prof->depthOfField.enabled || prof->motionBlur.enabled ||
                 prof->vignette.enabled || prof->ambientOcclusion.enabled);
    if (msFbo) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneFbo);
        // Depth is needed only by the effects that read it.
        const bool depth = post && (prof->depthOfField.enabled || prof->motionBlur.enabled ||
                                    prof->ambientOcclusion.enabled);
        // Both rectangles are the same size because a multisampled source cannot be scaled while
        // it is resolved, and GL accepts only GL_NEAREST once depth is part of the copy.
        glBlitFramebuffer(0, 0, v.rw, v.rh, 0, 0, v.rw, v.rh,
                          GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
        EndPass(RenderPass::Scene); // resolving the samples belongs to drawing them
    }

    const auto last = lastViewProj.find(&cam);
    // A camera that was not drawn last time gets its current matrix as the previous one, so it
    // shows no motion on its first frame.
    const Mat4 prevViewProj = last != lastViewProj.end() ? last->second : v.viewProj;
    // Goes into a separate map, so last frame's matrices stay intact until all cameras are drawn.
    thisViewProj[&cam] = v.viewProj;

    if (!post) {
        CopyToWindow(sceneColor, v.vx, v.vy, v.vw, v.vh);
        EndPass(RenderPass::Upscale);
        return;
    }
    PostPass(v, *prof, prevViewProj);
}

void Renderer::Impl::DrawCamerasAndUi(std::vector<Camera*> cameras, DirectionalLight* light,
                                      const Environment& env, PostProcessVolume* volume, bool uiCovers) {
    std::vector<DrawItem> items;
    // With no cameras the scene is not searched, so no mesh is uploaded or built for a frame that
    // would not show it.
    for (MeshRenderer* mr : cameras.empty() ? std::vector<MeshRenderer*>{} : Scene::FindAll<MeshRenderer>()) {
        GpuMesh* g = Upload(mr->mesh);
        if (!g || g->indexCount == 0)
            continue;
        const Mat4& model = mr->transform().localToWorld();
        const Vec3 c = Vec3(model * Vec4(g->center, 1));
        // The bounding sphere grows by the longest axis of the transform, so it still encloses the
        // mesh under uneven scale: radius 0.5 scaled by (1, 2, 3) becomes 1.5.
        const float s =
            std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
        items.push_back({mr, g, model, c, g->radius * s, s});
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // glClear is limited by the scissor rectangle, so one left on would leave part of the window
    // uncleared.
    glDisable(GL_SCISSOR_TEST);
    // Clear only what no camera covers fully (letterboxing, split screens, no camera at all).
    const bool covered = std::any_of(cameras.begin(), cameras.end(), [](Camera* c) {
        // One camera alone has to fill the window. Two half-width cameras each fail the test on z
        // = 0.5, so a split screen is cleared even if the halves meet.
        return c->viewport.x <= 0 && c->viewport.y <= 0 && c->viewport.z >= 1 && c->viewport.w >= 1;
    });
    if (!covered && !uiCovers) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    StartPassClock();
    thisViewProj.clear();
    for (Camera* cam : cameras) {
        RenderCamera(*cam, items, light, env, volume);
        ++stats.cameras;
    }
    // Swapping in a map rebuilt from empty drops cameras that are gone. A frame drawn without
    // cameras leaves it empty, so the first 3D frame afterwards starts without motion.
    lastViewProj.swap(thisViewProj);
    DrawUi(uiFrom, uiBackdrop);
    EndPass(RenderPass::Ui);
}

const char* RenderPassName(RenderPass pass) {
    // The order must follow RenderPass, as the enum value is the index. The assertion below
    // catches a wrong count but not two swapped names.
    static const char* const kNames[] = {
        "shadow",    "scene",   "billboards", "bloom", "depth of field", "ambient occlusion",
        "composite", "upscale", "held",       "ui"};
    static_assert(std::size(kNames) == kRenderPassCount, "a pass without a name");
    const int i = static_cast<int>(pass);
    return i >= 0 && i < kRenderPassCount ? kNames[i] : "";
}

Renderer::Renderer() : _impl(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    // A renderer created later may have taken the pointer over; it must survive this one's end.
    if (gInstance == this)
        gInstance = nullptr;
    const Impl& m = *_impl;
    if (m.timedFrames > 0) {
        std::string line;
        double total = 0;
        for (int i = 0; i < kRenderPassCount; ++i) {
            // Totals are divided by the timed frames only: 300 ms over 150 frames is logged as
            // 2.00.
            const double ms = m.passTotalMs[i] / static_cast<double>(m.timedFrames);
            total += ms;
            line += fmt::format("{}{} {:.2f}", line.empty() ? "" : ", ", RenderPassName(RenderPass(i)), ms);
        }
        const double n = static_cast<double>(m.timedFrames);
        Log::Info(
            "Renderer: mean ms per frame over {} frames: {} (all {:.2f}); {:.0f} triangles in {:.0f} draws",
            m.timedFrames, line, total, m.timedTriangles / n, m.timedDraws / n);
    }
    // GL objects go with the context, which the window platform destroys right after this.
}

std::unique_ptr<Renderer> Renderer::Create() {
    const bool es = !IsDesktopGl();
    const int version = GlVersion();
    // Versions are major * 10 + minor, so 33 means 3.3 and 31 is reported as 3.1. Failing here
    // leaves gInstance as it was.
    QV_CHECK_ERR_OR(version >= (es ? 30 : 33), nullptr,
                    "Renderer: OpenGL {} {}.{} is too old (needs 3.3 core or ES 3.0)", es ? "ES" : "",
                    version / 10, version % 10);
    std::unique_ptr<Renderer> r(new Renderer());
    Impl& m = *r->_impl;
    m.es = es;
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m.whiteTex);
    glBindTexture(GL_TEXTURE_2D, m.whiteTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps. This texture has only level 0 and would count
    // as incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A core profile refuses to draw with no vertex array bound, even when the vertices take no
    // attributes.
    glGenVertexArrays(1, &m.emptyVao);

    glGenVertexArrays(1, &m.billboardVao);
    glGenBuffers(1, &m.billboardVbo);
    // Bound before the attribute calls, since those are recorded in the current vertex array
    // together with the buffer bound at that moment.
    glBindVertexArray(m.billboardVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.billboardVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BillboardVertex),
                          (void*)offsetof(BillboardVertex, pos));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(BillboardVertex),
                          (void*)offsetof(BillboardVertex, uv));
    glEnableVertexAttribArray(2);
    // GL_TRUE maps the bytes 0..255 to 0..1 in the shader; the interface vertices below carry
    // float colours and need no such scaling.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BillboardVertex),
                          (void*)offsetof(BillboardVertex, color));
#ifdef QV_HAVE_UI
    glGenVertexArrays(1, &m.uiVao);
    glGenBuffers(1, &m.uiVbo);
    glGenBuffers(1, &m.uiIbo);
    glBindVertexArray(m.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    // The index buffer binding belongs to the vertex array, so it has to follow the bind of uiVao.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.uiIbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, uv));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, color));
#endif
    glBindVertexArray(0);
    Log::Info("Renderer: {} ({})", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Only the first character counts. An unset variable or another value leaves timing as it was.
    if (const char* t = std::getenv("QUORVEL_PASS_TIMES"); t && t[0] == '1')
        m.passTiming = true;
    gInstance = r.get();
    return r;
}

Renderer* Renderer::Instance() {
    return gInstance;
}

void Renderer::SetWindowSize(int w, int h) {
    // A window reported as 0 pixels is treated as 1, which keeps later divisions and texture sizes
    // valid.
    _impl->width = std::max(1, w);
    _impl->height = std::max(1, h);
    Graphics::screenWidth = _impl->width;
    Graphics::screenHeight = _impl->height;
}

const RenderStats& Renderer::stats() const {
    return _impl->stats;
}

void Renderer::SetPassTiming(bool on) {
    _impl->passTiming = on;
}

void Renderer::SetHeldImageInterval(double seconds) {
    _impl->heldInterval = std::max(0.0, seconds);
    // The next frame then cannot reuse an image kept under the old interval.
    _impl->heldValid = false;
}

void Renderer::Render() {
    Impl& m = *_impl;
    m.stats = {};
    ++m.frame;
    Graphics::screenWidth = m.width;
    Graphics::screenHeight = m.height;

    std::vector<Camera*> cameras = Scene::FindAll<Camera>();
    // Lower depth is drawn first, so higher cameras paint over it. Being stable, the sort keeps
    // cameras of equal depth in the scene's order from frame to frame.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](Camera* a, Camera* b) { return a->depth < b->depth; });
    DirectionalLight* light = Scene::FindFirst<DirectionalLight>();
    static const Environment kDefaultEnv;
    Environment* envc = Scene::FindFirst<Environment>();
    const Environment& env = envc ? *envc : kDefaultEnv;
    PostProcessVolume* volume = Scene::FindFirst<PostProcessVolume>();

    // An opaque interface layer over the whole window (a cover, a full-screen video) hides every
    // camera: the 3D scene is not drawn at all while it is there.
    const bool uiCovers = m.LayOutUi();
    // Under a modal's backdrop the image beneath is drawn a few times a second and shown again in
    // between: the cameras, the interface before the backdrop and the backdrop itself cost one copy
    // on those frames. A backdrop whose colour changes (a fade, a cover fading out) is drawn as it is
    // each frame, with nothing held: a copy kept for one frame would only cost a window-sized target.
    const bool backdrop = !uiCovers && m.uiBackdrop != Impl::kNoUiIndex && m.heldInterval > 0;
    if (!backdrop && m.held.fbo) {
        m.held.Free();
        m.heldValid = false;
    }
    const std::array<Vec4, 6> shade = backdrop ? m.BackdropColors() : std::array<Vec4, 6>{};
    // An image is worth keeping if the backdrop has just appeared over the plain view or has the
    // same colours as last frame. In a fade with alpha 0.2, 0.3, 0.5, 0.5 the middle two frames
    // are not steady and the fourth is.
    const bool steady = backdrop && (m.lastOver == Impl::Over::Nothing ||
                                     (m.lastOver == Impl::Over::Backdrop && shade == m.lastShade));
    // Must come after steady, which compares against the previous frame's values.
    m.lastOver = uiCovers ? Impl::Over::Cover : backdrop ? Impl::Over::Backdrop : Impl::Over::Nothing;
    m.lastShade = shade;
    // The small tolerance absorbs rounding in the clock. With 1/15 s at 60 frames a second, three
    // frames reuse the image and the fourth redraws it, where a hair's difference could otherwise
    // delay that by a frame.
    const bool reuse = steady && m.heldValid && m.held.w == m.width && m.held.h == m.height &&
                       shade == m.heldShade && Time::real - m.heldAt < m.heldInterval - 1e-4;
    // The backdrop is two triangles, six indices: if it starts at 120, what lies above it starts
    // at 126.
    const uint32_t afterBackdrop = backdrop ? m.uiBackdrop + 6 : Impl::kNoUiIndex;
    if (reuse) {
        m.StartPassClock();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m.held.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, m.width, m.height, 0, 0, m.width, m.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        m.EndPass(RenderPass::Held);
        m.DrawUi(afterBackdrop, Impl::kNoUiIndex);
        m.EndPass(RenderPass::Ui);
    } else {
        m.DrawCamerasAndUi(uiCovers ? std::vector<Camera*>{} : std::move(cameras), light, env, volume,
                           uiCovers);
        // While the colours change, the backdrop and all above it go out in one call and nothing
        // is copied.
        if (backdrop && !steady) {
            m.DrawUi(m.uiBackdrop, Impl::kNoUiIndex);
            m.EndPass(RenderPass::Ui);
        } else if (backdrop) {
            // The backdrop is drawn alone first, so that the copy below contains it but not the
            // modal above. Drawing the rest before the copy would freeze the modal into the held
            // image.
            m.DrawUi(m.uiBackdrop, afterBackdrop);
            m.EndPass(RenderPass::Ui);
            m.held.Ensure(m.width, m.height);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m.held.fbo);
            glBlitFramebuffer(0, 0, m.width, m.height, 0, 0, m.width, m.height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            m.heldValid = true;
            m.heldAt = Time::real;
            m.heldShade = shade;
            m.EndPass(RenderPass::Held);
            m.DrawUi(afterBackdrop, Impl::kNoUiIndex);
            m.EndPass(RenderPass::Ui);
        }
    }
    if (m.passTiming) {
        ++m.timedFrames;
        m.timedTriangles += m.stats.triangles;
        m.timedDraws += m.stats.drawCalls;
        for (int i = 0; i < kRenderPassCount; ++i)
            m.passTotalMs[i] += m.stats.passMs[i];
    }
    glBindVertexArray(0);
    glUseProgram(0);
    if (m.frame % 120 == 0)
        m.Sweep();
    m.rendered = true;
#ifndef NDEBUG
    // Debug builds (the test runs) report misuse of GL at once; each code only once.
    for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
        // Static, so an error that repeats every frame gives one log line for the whole run.
        static std::vector<GLenum> reported;
        if (std::find(reported.begin(), reported.end(), err) == reported.end()) {
            reported.push_back(err);
            Log::Error("Renderer: OpenGL error 0x{:04x} in frame {}", static_cast<unsigned>(err), m.frame);
        }
    }
#endif
}

// Reads the back buffer, whose contents are undefined once the window has shown it. When it
// returns false, the outputs are untouched.
bool Renderer::ReadFrame(std::vector<uint8_t>& rgba, int& w, int& h) {
    Impl& m = *_impl;
    if (!m.rendered)
        return false;
    w = m.width;
    h = m.height;
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(w) * 4;
    // GL returns the bottom row first. With h = 3, output rows 0, 1, 2 come from raw rows 2, 1, 0.
    for (int y = 0; y < h; ++y)
        std::copy_n(raw.data() + static_cast<size_t>(h - 1 - y) * row, row,
                    rgba.data() + static_cast<size_t>(y) * row);
    // Drawing can leave any alpha in the window, so it is overwritten to make the image opaque.
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return true;
}

} // namespace qv
