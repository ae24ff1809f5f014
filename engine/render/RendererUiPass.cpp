// The user interface pass: the canvases' draw list over the whole window.
#include "engine/render/Camera.h"
#include "engine/render/RendererImpl.h"
#ifdef QV_HAVE_UI
#include "engine/ui/UiDraw.h"
#endif

namespace qv {

using namespace render_gl;

void Renderer::Impl::DrawUi() {
#ifdef QV_HAVE_UI
    const WorldToScreenFn project = [](Vec3 world, Vec2& pixel, float& distance) {
        const Camera* cam = Camera::Main();
        return cam && cam->WorldToScreen(world, pixel, distance);
    };
    const UiDrawList& list = Ui::BuildDrawList(width, height, project);
    if (list.commands.empty() || list.vertices.empty())
        return;
    Program* p = GetProgram("ui");
    Program* plain = GetProgram("ui", "#define PLAIN\n");
    if (!p)
        return;
    if (!plain)
        plain = p;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (Program* prog : {plain, p}) {
        glUseProgram(prog->id);
        glUniform2f(prog->Loc("uScreen"), static_cast<float>(width), static_cast<float>(height));
    }
    Program* bound = p;
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UiVertex)),
                 list.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * 4),
                 list.indices.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    const size_t indexCount = list.indices.size();
    for (const UiDrawCommand& cmd : list.commands) {
        if (cmd.indexCount == 0 || cmd.firstIndex + static_cast<size_t>(cmd.indexCount) > indexCount)
            continue;
        GLuint tex = whiteTex;
        if (cmd.texture) {
            UiTexture* t = UiTextures::Get(cmd.texture);
            if (t && t->width > 0 && t->height > 0 &&
                t->rgba.size() >= static_cast<size_t>(t->width) * t->height * 4) {
                GpuTexture& g = uiTextures[cmd.texture];
                if (!g.id || g.version != t->version) {
                    if (!g.id)
                        glGenTextures(1, &g.id);
                    g.version = t->version;
                    glBindTexture(GL_TEXTURE_2D, g.id);
                    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA,
                                 GL_UNSIGNED_BYTE, t->rgba.data());
                    const GLint filter = t->smooth ? GL_LINEAR : GL_NEAREST;
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                }
                tex = g.id;
            }
        }
        Program* want = tex == whiteTex ? plain : p;
        if (want != bound) {
            glUseProgram(want->id);
            bound = want;
        }
        glBindTexture(GL_TEXTURE_2D, tex);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.indexCount), GL_UNSIGNED_INT,
                       (void*)(static_cast<uintptr_t>(cmd.firstIndex) * 4));
        ++stats.drawCalls;
    }
    glDisable(GL_BLEND);
#endif
}

} // namespace qv
