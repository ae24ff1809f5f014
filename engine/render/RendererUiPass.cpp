// The user interface pass: the canvases' draw list over the whole window.
#include "engine/render/Camera.h"
#include "engine/render/RendererImpl.h"

#include <algorithm>

#include <array>
#include <cmath>
#ifdef QV_HAVE_UI
#include "engine/ui/UiDraw.h"
#endif

namespace qv {

using namespace render_gl;

#ifdef QV_HAVE_UI
namespace {

// True when the two triangles at `first` are a rectangle over the whole window, every corner at least
// `minAlpha` opaque: four distinct corners, the window inside them, and the triangles' areas adding up
// to the rectangle's.
bool CoversWindow(const UiDrawList& list, uint32_t first, int width, int height, float minAlpha) {
    // The bounds start inside out, so the first corner read sets both lo and hi.
    Vec2 lo(1e30f), hi(-1e30f);
    float area = 0;
    Vec2 corners[4];
    int distinct = 0;
    for (int t = 0; t < 2; ++t) {
        Vec2 p[3];
        for (int k = 0; k < 3; ++k) {
            const uint32_t i = list.indices[first + t * 3 + k];
            // An index past the vertices or one corner that is too transparent refuses the pair.
            if (i >= list.vertices.size() || list.vertices[i].color.a < minAlpha)
                return false;
            p[k] = list.vertices[i].position;
            lo = glm::min(lo, p[k]);
            hi = glm::max(hi, p[k]);
            bool seen = false;
            // Corners are matched by exact equality: the two triangles must repeat their shared
            // corners with identical values, or a fifth distinct corner turns up and the pair is
            // refused.
            for (int c = 0; c < distinct; ++c)
                seen = seen || glm::all(glm::equal(corners[c], p[k]));
            if (!seen) {
                if (distinct == 4)
                    return false;
                corners[distinct++] = p[k];
            }
        }
        const Vec2 a = p[1] - p[0], b = p[2] - p[0];
        // Half the cross product's magnitude is the triangle's area, whichever way it winds. Over
        // a 1920x1080 window each half gives 1036800, and together they equal the box's 2073600.
        area += std::abs(a.x * b.y - a.y * b.x) * 0.5f;
    }
    const Vec2 size = hi - lo;
    // Bounds alone would accept a diamond, whose corners touch every side of its box but whose
    // area is only half of it. The tolerance is relative, a thousandth of the box's area, to
    // absorb float rounding.
    return distinct == 4 && lo.x <= 0 && lo.y <= 0 && hi.x >= static_cast<float>(width) &&
           hi.y >= static_cast<float>(height) && std::abs(area - size.x * size.y) <= 1e-3f * size.x * size.y;
}

} // namespace
#endif

// Builds this frame's draw list and returns true only when an opaque quad covers the window, with
// uiFrom at that quad's first index. Otherwise uiFrom stays 0 and uiBackdrop may name a dimming
// quad, so the two are never both found. uiList points at the list Ui::BuildDrawList hands back
// and owns nothing; BackdropColors and DrawUi read it afterwards.
bool Renderer::Impl::LayOutUi() {
    uiList = nullptr;
    uiFrom = 0;
    uiBackdrop = kNoUiIndex;
#ifdef QV_HAVE_UI
    const WorldToScreenFn project = [](Vec3 world, Vec2& pixel, float& distance) {
        const Camera* cam = Camera::Main();
        return cam && cam->WorldToScreen(world, pixel, distance);
    };
    const UiDrawList& list = Ui::BuildDrawList(width, height, project);
    uiList = &list;
    // Commands take consecutive index ranges in drawing order, so a quad's first index says what is
    // drawn before it. The last cover wins: what is drawn after it shows, nothing before it does.
    for (size_t c = list.commands.size(); c-- > 0;) {
        const UiDrawCommand& cmd = list.commands[c];
        // Only untextured commands qualify, because CoversWindow sees vertex alpha and not the
        // texels. The sum is made in size_t so that a large firstIndex cannot wrap past the bounds
        // check.
        if (cmd.texture != 0 || cmd.firstIndex + static_cast<size_t>(cmd.indexCount) > list.indices.size())
            continue;
        // Quads are taken as six indices each, last first: a command at index 30 with 18 indices
        // is tried at 42, 36 and 30.
        for (uint32_t q = cmd.indexCount / 6; q-- > 0;)
            if (CoversWindow(list, cmd.firstIndex + q * 6, width, height, 0.999f)) {
                uiFrom = cmd.firstIndex + q * 6;
                return true;
            }
    }
    // The first dimming backdrop: the 3D image and the interface under it can be held.
    for (const UiDrawCommand& cmd : list.commands) {
        if (cmd.texture != 0 || cmd.firstIndex + static_cast<size_t>(cmd.indexCount) > list.indices.size())
            continue;
        for (uint32_t q = 0; q < cmd.indexCount / 6; ++q)
            if (CoversWindow(list, cmd.firstIndex + q * 6, width, height, kHoldUnderAlpha)) {
                // The backdrop is translucent, so the result is still false: what lies under it
                // remains visible.
                uiBackdrop = cmd.firstIndex + q * 6;
                return false;
            }
    }
#endif
    return false;
}

// Returns the backdrop's vertex colours in index order, two triangles of three. Without a list or
// a backdrop they keep their initial value, as does the entry of an index past the vertices.
std::array<Vec4, 6> Renderer::Impl::BackdropColors() const {
    std::array<Vec4, 6> colors{};
#ifdef QV_HAVE_UI
    if (!uiList || uiBackdrop == kNoUiIndex || uiBackdrop + colors.size() > uiList->indices.size())
        return colors;
    for (size_t k = 0; k < colors.size(); ++k) {
        const uint32_t i = uiList->indices[uiBackdrop + k];
        if (i < uiList->vertices.size())
            colors[k] = uiList->vertices[i].color;
    }
#endif
    return colors;
}

// Draws the part of the list whose indices lie in [from, to), so a caller can split the interface
// at an index such as uiBackdrop. LayOutUi has to run first; with no list, or an empty range,
// nothing is touched.
void Renderer::Impl::DrawUi(uint32_t from, uint32_t to) {
#ifdef QV_HAVE_UI
    if (!uiList)
        return;
    const UiDrawList& list = *uiList;
    if (list.commands.empty() || list.vertices.empty() || from >= to)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own source factor so that opacity accumulates: half over half gives 0.5 + 0.5
    // * 0.5 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The interface program's variants, each made when a command first needs it: quads without a
    // texture, one-byte coverage textures (text, drawn shapes) and RGBA pictures, which many screens
    // never show.
    enum Variant { kPlain, kCoverage, kRgba };
    static constexpr const char* kDefines[] = {"#define PLAIN\n", "#define COVERAGE\n", ""};
    std::array<Program*, 3> variants{};
    std::array<bool, 3> tried{};
    Program* bound = nullptr;
    auto ProgramFor = [&](Variant v) -> Program* {
        // `tried` stops a variant that failed from being requested again by later commands of this
        // call.
        if (!tried[v]) {
            tried[v] = true;
            if ((variants[v] = GetProgram("ui", kDefines[v]))) {
                // glUniform2f writes to the program in use, so the program is bound before uScreen
                // is set, and `bound` is updated to match.
                glUseProgram(variants[v]->id);
                glUniform2f(variants[v]->Loc("uScreen"), static_cast<float>(width),
                            static_cast<float>(height));
                bound = variants[v];
            }
        }
        return variants[v];
    };
    // The vertex array comes first because it records the element buffer binding made below.
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UiVertex)),
                 list.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * 4),
                 list.indices.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    const size_t indexCount = list.indices.size();
    for (const UiDrawCommand& whole : list.commands) {
        // The part of the command's index range inside [from, to).
        const uint64_t begin = std::max<uint64_t>(whole.firstIndex, from);
        const uint64_t end = std::min<uint64_t>(uint64_t(whole.firstIndex) + whole.indexCount, to);
        // A command at index 30 with 18 indices, drawn for [36, 42), keeps 6 indices from 36. One
        // wholly outside the range ends up with end <= begin.
        if (end <= begin || end > indexCount)
            continue;
        UiDrawCommand cmd = whole;
        cmd.firstIndex = static_cast<uint32_t>(begin);
        cmd.indexCount = static_cast<uint32_t>(end - begin);
        GLuint tex = whiteTex;
        bool oneChannel = false;
        if (cmd.texture) {
            UiTexture* t = UiTextures::Get(cmd.texture);
            // A texture that is absent, has an unexpected channel count or holds fewer bytes than
            // its size needs leaves `tex` at whiteTex, and the quad is drawn plain. The byte check
            // also keeps glTexImage2D from reading past the pixels.
            if (t && t->width > 0 && t->height > 0 && (t->channels == 1 || t->channels == 4) &&
                t->rgba.size() >= static_cast<size_t>(t->width) * t->height * t->channels) {
                oneChannel = t->channels == 1;
                GpuTexture& g = uiTextures[cmd.texture];
                // Pixels are uploaded only on first use or after the version changes, so whoever
                // edits a UiTexture must raise its version, as the font atlas does for each glyph
                // it adds.
                if (!g.id || g.version != t->version) {
                    if (!g.id)
                        glGenTextures(1, &g.id);
                    g.version = t->version;
                    glBindTexture(GL_TEXTURE_2D, g.id);
                    // The default alignment of 4 would expect padded rows: a one-channel texture 5
                    // pixels wide has 5-byte rows that would be read as 8.
                    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                    glTexImage2D(GL_TEXTURE_2D, 0, oneChannel ? GL_R8 : GL_RGBA8, t->width, t->height, 0,
                                 oneChannel ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, t->rgba.data());
                    // Only level 0 exists, and the default minifying filter needs mipmaps, so both
                    // filters are set.
                    const GLint filter = t->smooth ? GL_LINEAR : GL_NEAREST;
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                }
                tex = g.id;
            }
        }
        Program* want = ProgramFor(tex == whiteTex ? kPlain : oneChannel ? kCoverage : kRgba);
        if (!want)
            continue; // the program does not build (logged once)
        if (want != bound) {
            glUseProgram(want->id);
            bound = want;
        }
        glBindTexture(GL_TEXTURE_2D, tex);
        // The offset is in bytes, four per index: index 36 starts at byte 144.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.indexCount), GL_UNSIGNED_INT,
                       (void*)(static_cast<uintptr_t>(cmd.firstIndex) * 4));
        ++stats.drawCalls;
    }
    // Blending is switched off again, while depth testing and culling stay disabled after this
    // pass.
    glDisable(GL_BLEND);
#endif
}

} // namespace qv
