#include "engine/render/Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RendererShaders.h"
#include "engine/render/SpriteRenderer.h"
#ifdef QV_HAVE_UI
#include "engine/ui/UiDraw.h"
#endif

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

namespace qv {
namespace {

Renderer* gInstance = nullptr;

struct MeshVertex {
    float pos[3];
    float normal[3];
    uint8_t color[4];
    float uv[2];
};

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
    uint64_t version = 0;
    Vec3 center{0};
    float radius = 0; // bounding sphere in mesh space
    std::vector<MeshChunk> chunks; // empty for small meshes (drawn whole)
};

constexpr size_t kChunkTriangles = 2048;

// Splits a large mesh into chunks on a grid over its two widest axes (tracks and terrain are wide
// and flat). Rewrites `verts` and `idx` so that every chunk is contiguous in both.
std::vector<MeshChunk> BuildChunks(std::vector<MeshVertex>& verts, std::vector<uint32_t>& idx) {
    const size_t tris = idx.size() / 3;
    if (tris <= kChunkTriangles * 2)
        return {};
    Vec3 lo(1e30f), hi(-1e30f);
    for (const MeshVertex& v : verts) {
        lo = glm::min(lo, Vec3(v.pos[0], v.pos[1], v.pos[2]));
        hi = glm::max(hi, Vec3(v.pos[0], v.pos[1], v.pos[2]));
    }
    const Vec3 ext = hi - lo;
    int a = 0, b = 2; // the two widest axes
    if (ext.y > ext.x && ext.y > ext.z)
        a = 1, b = ext.x > ext.z ? 0 : 2;
    else if (ext.y > std::min(ext.x, ext.z))
        (ext.x < ext.z ? a : b) = 1;
    const int cells = std::clamp(static_cast<int>(std::ceil(std::sqrt(double(tris) / kChunkTriangles) * 2)), 2, 32);
    std::vector<std::vector<uint32_t>> cellTris(static_cast<size_t>(cells) * cells);
    auto cellOf = [&](float v, int axis) {
        const float e = ext[axis] > 1e-6f ? ext[axis] : 1.0f;
        return std::clamp(static_cast<int>((v - lo[axis]) / e * cells), 0, cells - 1);
    };
    for (uint32_t t = 0; t < tris; ++t) {
        Vec3 c(0);
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& v = verts[idx[t * 3 + k]];
            c += Vec3(v.pos[0], v.pos[1], v.pos[2]) / 3.0f;
        }
        cellTris[static_cast<size_t>(cellOf(c[a], a)) * cells + cellOf(c[b], b)].push_back(t);
    }
    std::vector<MeshVertex> newVerts;
    std::vector<uint32_t> newIdx;
    std::vector<MeshChunk> chunks;
    std::vector<uint32_t> remap(verts.size(), UINT32_MAX);
    for (const auto& list : cellTris) {
        if (list.empty())
            continue;
        MeshChunk ch;
        ch.firstIndex = static_cast<uint32_t>(newIdx.size());
        ch.minVertex = static_cast<uint32_t>(newVerts.size());
        std::vector<uint32_t> touched;
        Vec3 clo(1e30f), chi(-1e30f);
        for (uint32_t t : list)
            for (int k = 0; k < 3; ++k) {
                const uint32_t old = idx[t * 3 + k];
                if (remap[old] == UINT32_MAX) {
                    remap[old] = static_cast<uint32_t>(newVerts.size());
                    newVerts.push_back(verts[old]);
                    touched.push_back(old);
                    const Vec3 p(verts[old].pos[0], verts[old].pos[1], verts[old].pos[2]);
                    clo = glm::min(clo, p);
                    chi = glm::max(chi, p);
                }
                newIdx.push_back(remap[old]);
            }
        for (uint32_t old : touched)
            remap[old] = UINT32_MAX; // vertices shared with another chunk are copied there
        ch.indexCount = static_cast<uint32_t>(newIdx.size()) - ch.firstIndex;
        ch.maxVertex = static_cast<uint32_t>(newVerts.size()) - 1;
        ch.center = (clo + chi) * 0.5f;
        ch.radius = glm::length(chi - clo) * 0.5f;
        chunks.push_back(ch);
    }
    verts.swap(newVerts);
    idx.swap(newIdx);
    return chunks;
}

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

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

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

// Draws the parts of a mesh inside the frustum (the caller has tested the whole mesh); neighbouring
// visible chunks go in one call. Returns the triangles drawn.
int DrawVisible(const DrawItem& it, const Frustum& frustum, int& drawCalls) {
    const GpuMesh& g = *it.mesh;
    glBindVertexArray(g.vao);
    if (g.chunks.empty()) {
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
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
        glDrawRangeElements(GL_TRIANGLES, first.minVertex, maxV, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                            (void*)(static_cast<uintptr_t>(first.firstIndex) * 4));
        ++drawCalls;
        tris += static_cast<int>(count / 3);
    }
    return tris;
}

} // namespace

struct Renderer::Impl {
    bool es = false;
    int width = 1, height = 1;
    bool rendered = false;
    RenderStats stats;

    std::unordered_map<std::string, Program> programs;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Texture*, GpuTexture> textures;
    std::unordered_map<uint32_t, GpuTexture> uiTextures;
    GLuint whiteTex = 0;
    GLuint emptyVao = 0;
    GLuint billboardVao = 0, billboardVbo = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    std::vector<BillboardVertex> billboardVerts;

    // Scene targets at render scale.
    int sceneW = 0, sceneH = 0, sceneSamples = 0;
    GLuint msFbo = 0, msColor = 0, msDepth = 0;
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    ColorTarget ao, aoBlur, quarterA, quarterB, quarterC, postOut;

    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    bool shadowFresh = true;          // the map has never been cleared as a whole
    glm::ivec4 shadowDirty{0, 0, 0, 0}; // texels (x0, y0, x1, y1) the last shadow pass drew into

    // Last frame's view-projection per camera, for motion blur.
    // Keyed by camera; rebuilt every frame so a removed camera's entry never reaches a new one.
    std::unordered_map<const Camera*, Mat4> lastViewProj, thisViewProj;
    uint64_t frame = 0;

    Program* GetProgram(const char* name, const std::string& defines = {});
    GpuMesh* Upload(const MeshPtr& mesh);
    GLuint TextureFor(const TexturePtr& tex);
    void EnsureSceneTargets(int w, int h, int samples);
    void EnsureShadowMap(int size);
    void Sweep();
    void FullscreenTriangle() {
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
    }
    void RenderCamera(Camera& cam, const std::vector<DrawItem>& items, DirectionalLight* light,
                      const Environment& env, PostProcessVolume* volume);
    void DrawUi();
    /// Draws a colour texture over a window rectangle (GL coordinates), scaling it with filtering.
    void CopyToWindow(GLuint tex, int x, int y, int w, int h);
};

Program* Renderer::Impl::GetProgram(const char* name, const std::string& defines) {
    const std::string key = std::string(name) + "|" + defines;
    if (auto it = programs.find(key); it != programs.end())
        return it->second.id ? &it->second : nullptr;
    Program& prog = programs[key]; // a failed compile is remembered too: it is not retried every frame
    const render_shaders::Source src = render_shaders::Get(name);
    if (!src.vertex) {
        Log::Error("Renderer: no shader program named {}", name);
        return nullptr;
    }
    const std::string prefix = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                    "precision highp sampler2DShadow;\n"
                                  : "#version 330 core\n";
    auto compile = [&](GLenum type, const char* body) -> GLuint {
        const std::string text = prefix + defines + body;
        const char* p = text.c_str();
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &p, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            Log::Error("Renderer: shader {} ({}) does not compile: {}", name,
                       type == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, src.vertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, src.fragment);
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return nullptr;
    }
    const GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(id, sizeof log, nullptr, log);
        Log::Error("Renderer: shader program {} does not link: {}", name, log);
        glDeleteProgram(id);
        return nullptr;
    }
    prog.id = id;
    // Samplers get fixed units once: 0 main, 1 depth/shadow, 2..4 effect inputs.
    glUseProgram(id);
    const std::pair<const char*, int> units[] = {{"uTex", 0},  {"uScene", 0}, {"uSrc", 0},     {"uShadowMap", 1},
                                                 {"uDepth", 1}, {"uBloom", 2}, {"uAo", 3}, {"uBlurred", 4}};
    for (auto [u, unit] : units)
        if (GLint l = glGetUniformLocation(id, u); l >= 0)
            glUniform1i(l, unit);
    return &prog;
}

GpuMesh* Renderer::Impl::Upload(const MeshPtr& mesh) {
    if (mesh)
        mesh->Ensure();
    if (!mesh || mesh->indices.empty() || mesh->positions.empty())
        return nullptr;
    GpuMesh& g = meshes[mesh.get()];
    if (g.vao && g.version == mesh->version && !g.owner.expired())
        return &g;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.owner = mesh;
    g.version = mesh->version;
    const Mesh& m = *mesh;
    std::vector<MeshVertex> verts(m.positions.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        MeshVertex& v = verts[i];
        const Vec3 n = i < m.normals.size() ? m.normals[i] : kUp;
        const Vec4 c = i < m.colors.size() ? m.colors[i] : Vec4(1);
        const Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2(0);
        v = {{m.positions[i].x, m.positions[i].y, m.positions[i].z},
             {n.x, n.y, n.z},
             {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)},
             {uv.x, uv.y}};
    }
    // Indices past the vertex list would read outside the buffer: drop those triangles.
    std::vector<uint32_t> idx;
    idx.reserve(m.indices.size());
    const uint32_t n = static_cast<uint32_t>(m.positions.size());
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
        if (m.indices[i] < n && m.indices[i + 1] < n && m.indices[i + 2] < n)
            idx.insert(idx.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
    if (idx.size() != m.indices.size() - m.indices.size() % 3)
        Log::Warning("Renderer: a mesh has triangles with vertex indices out of range; they are not drawn");
    g.chunks = BuildChunks(verts, idx);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex)), verts.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, pos));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, color));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, uv));
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(idx.size());
    const MeshBounds b = m.bounds();
    g.center = b.center();
    g.radius = glm::length(b.size()) * 0.5f;
    return &g;
}

GLuint Renderer::Impl::TextureFor(const TexturePtr& tex) {
    if (!tex || tex->width <= 0 || tex->height <= 0 ||
        tex->rgba.size() < static_cast<size_t>(tex->width) * tex->height * 4)
        return whiteTex;
    GpuTexture& g = textures[tex.get()];
    if (g.id && g.version == tex->version && !g.owner.expired())
        return g.id;
    if (!g.id)
        glGenTextures(1, &g.id);
    g.owner = tex;
    g.version = tex->version;
    glBindTexture(GL_TEXTURE_2D, g.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex->rgba.data());
    const GLint wrap = tex->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (tex->smooth) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return g.id;
}

void Renderer::Impl::EnsureSceneTargets(int w, int h, int samples) {
    if (w == sceneW && h == sceneH && samples == sceneSamples)
        return;
    if (msFbo) {
        glDeleteFramebuffers(1, &msFbo);
        glDeleteRenderbuffers(1, &msColor);
        glDeleteRenderbuffers(1, &msDepth);
        msFbo = msColor = msDepth = 0;
    }
    if (sceneFbo) {
        glDeleteFramebuffers(1, &sceneFbo);
        glDeleteTextures(1, &sceneColor);
        glDeleteTextures(1, &sceneDepth);
    }
    sceneW = w, sceneH = h, sceneSamples = samples;
    glGenTextures(1, &sceneColor);
    glBindTexture(GL_TEXTURE_2D, sceneColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenTextures(1, &sceneDepth);
    glBindTexture(GL_TEXTURE_2D, sceneDepth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, sceneDepth, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("Renderer: the scene framebuffer ({}x{}) is incomplete", w, h);
    if (samples > 1) {
        GLint maxSamples = 1;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        const int s = std::min(samples, static_cast<int>(maxSamples));
        glGenRenderbuffers(1, &msColor);
        glBindRenderbuffer(GL_RENDERBUFFER, msColor);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
        glGenRenderbuffers(1, &msDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &msFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Warning("Renderer: {}x multisampling is not available; drawing without it", s);
            glDeleteFramebuffers(1, &msFbo);
            glDeleteRenderbuffers(1, &msColor);
            glDeleteRenderbuffers(1, &msDepth);
            msFbo = msColor = msDepth = 0;
        }
    }
    const int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
    const int qw = std::max(1, w / 4), qh = std::max(1, h / 4);
    ao.Make(hw, hh, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    aoBlur.Make(hw, hh, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    postOut.Make(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    quarterA.Make(qw, qh, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    quarterB.Make(qw, qh, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    quarterC.Make(qw, qh, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::Impl::EnsureShadowMap(int size) {
    if (size == shadowSize)
        return;
    if (shadowFbo) {
        glDeleteFramebuffers(1, &shadowFbo);
        glDeleteTextures(1, &shadowTex);
        shadowFbo = shadowTex = 0;
    }
    shadowSize = size;
    shadowFresh = true;
    shadowDirty = {0, 0, 0, 0};
    if (size <= 0)
        return;
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    // 16 bits are plenty for a map fitted tightly round the view, and halve what each frame clears.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("Renderer: the shadow map framebuffer ({}) is incomplete", size);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::Impl::Sweep() {
    // Meshes and textures the scene no longer holds: free their GPU copies.
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (it->second.owner.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.owner.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
#ifdef QV_HAVE_UI
    for (auto it = uiTextures.begin(); it != uiTextures.end();) {
        if (!UiTextures::Get(it->first)) {
            glDeleteTextures(1, &it->second.id);
            it = uiTextures.erase(it);
        } else {
            ++it;
        }
    }
#endif
}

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

void Renderer::Impl::RenderCamera(Camera& cam, const std::vector<DrawItem>& items, DirectionalLight* light,
                                  const Environment& env, PostProcessVolume* volume) {
    const QualityLevel& q = Graphics::level();
    const int vx = static_cast<int>(std::lround(cam.viewport.x * width));
    const int vw = std::max(1, static_cast<int>(std::lround(cam.viewport.z * width)));
    const int vh = std::max(1, static_cast<int>(std::lround(cam.viewport.w * height)));
    // Viewport y is measured from the top of the window; GL counts from the bottom.
    const int vy = height - vh - static_cast<int>(std::lround(cam.viewport.y * height));
    const int rw = std::max(1, static_cast<int>(std::lround(vw * q.renderScale)));
    const int rh = std::max(1, static_cast<int>(std::lround(vh * q.renderScale)));
    EnsureSceneTargets(rw, rh, Graphics::msaa());

    const float aspect = static_cast<float>(vw) / static_cast<float>(vh);
    const Mat4 view = cam.ViewMatrix();
    const Mat4 proj = cam.ProjectionMatrix(aspect);
    const Mat4 viewProj = proj * view;
    const Vec3 camPos = cam.transform().position();
    const Frustum frustum(viewProj);

    // Shadow map.
    const bool shadows = light && light->shadows && q.shadowResolution > 0 && Graphics::shadowRange > 0;
    Mat4 lightViewProj(1);
    float texelWorld = 0.1f;
    if (shadows) {
        EnsureShadowMap(q.shadowResolution);
        lightViewProj = FitShadow(cam, aspect, Graphics::shadowRange, light->transform().rotation(), shadowSize,
                                  texelWorld);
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
    }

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
    if (Program* p = GetProgram("lit", q.softShadows ? "#define SOFT_SHADOWS\n" : "")) {
        glUseProgram(p->id);
        glUniformMatrix4fv(p->Loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(p->Loc("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
        glUniform1f(p->Loc("uNormalBias"), texelWorld * 1.5f);
        const Vec3 toLight = light ? -(light->transform().forward()) : glm::normalize(Vec3(0.3f, 1, -0.4f));
        const Vec3 lightColor = light && light->isLive() ? light->color * light->intensity : Vec3(0);
        glUniform3fv(p->Loc("uToLight"), 1, glm::value_ptr(toLight));
        glUniform3fv(p->Loc("uLightColor"), 1, glm::value_ptr(lightColor));
        glUniform3fv(p->Loc("uAmbSky"), 1, glm::value_ptr(env.ambientSky));
        glUniform3fv(p->Loc("uAmbGround"), 1, glm::value_ptr(env.ambientGround));
        glUniform1f(p->Loc("uShadowOn"), shadows ? 1.0f : 0.0f);
        glUniform1f(p->Loc("uShadowStrength"), light ? glm::clamp(light->shadowStrength, 0.0f, 1.0f) : 0.0f);
        glUniform1f(p->Loc("uShadowTexel"), shadowSize > 0 ? 1.0f / static_cast<float>(shadowSize) : 0.0f);
        glUniform1f(p->Loc("uShadowRange"), Graphics::shadowRange);
        glUniform3fv(p->Loc("uCamPos"), 1, glm::value_ptr(camPos));
        glUniform3fv(p->Loc("uFogColor"), 1, glm::value_ptr(env.fogColor));
        glUniform3f(p->Loc("uFog"), env.fogStart, 1.0f / fogSpan, env.fog ? 1.0f : 0.0f);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadows ? shadowTex : 0);
        glActiveTexture(GL_TEXTURE0);
        const GLint modelLoc = p->Loc("uModel"), normalLoc = p->Loc("uNormalMat"), colorLoc = p->Loc("uColor"),
                    useTexLoc = p->Loc("uUseTex"), unlitLoc = p->Loc("uUnlit"), recvLoc = p->Loc("uReceiveShadows");
        GLuint boundTex = ~0u;
        for (const DrawItem& it : items) {
            if (!frustum.Sphere(it.center, it.radius))
                continue;
            const Material& m = it.renderer->material;
            const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
            glUniformMatrix4fv(modelLoc, 1, GL_FALSE, glm::value_ptr(it.model));
            glUniformMatrix3fv(normalLoc, 1, GL_FALSE, glm::value_ptr(nm));
            glUniform4fv(colorLoc, 1, glm::value_ptr(m.color));
            glUniform1f(useTexLoc, m.texture ? 1.0f : 0.0f);
            glUniform1f(unlitLoc, m.unlit ? 1.0f : 0.0f);
            glUniform1f(recvLoc, it.renderer->receiveShadows ? 1.0f : 0.0f);
            const GLuint tex = TextureFor(m.texture);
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

    // Particles and sprites: camera-facing quads built here, one draw per blend mode and texture.
    {
        const Vec3 right = cam.transform().right(), up = cam.transform().up();
        const Vec3 camForward = cam.transform().forward();
        struct Batch {
            GLuint tex;
            bool useTex;
            bool additive;
            size_t first, count;
        };
        std::vector<Batch> batches;
        billboardVerts.clear();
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
        for (bool additive : {false, true}) {
            puffs.clear();
            for (ParticleEmitter* e : emitters) {
                if (e->additive != additive || e->particles().empty())
                    continue;
                const Mat4& toWorld = e->transform().localToWorld();
                for (const Particle& pt : e->particles()) {
                    const float t = pt.age / pt.lifetime;
                    const Vec3 wp = e->worldSpace ? pt.position : Vec3(toWorld * Vec4(pt.position, 1));
                    if (!frustum.Sphere(wp, pt.size))
                        continue;
                    Vec4 col = pt.color;
                    col.a *= 1.0f - t; // fade out over the particle's life
                    puffs.push_back({glm::dot(wp - camPos, camForward), wp,
                                     pt.size * (1.0f + (e->growth - 1.0f) * t), col});
                }
            }
            // Blended puffs go far to near so nearer ones cover farther ones; added light needs no order.
            if (!additive)
                std::sort(puffs.begin(), puffs.end(), [](const Puff& a, const Puff& b) { return a.depth > b.depth; });
            const size_t first = billboardVerts.size();
            for (const Puff& p : puffs)
                quad(p.position, p.size, p.color);
            stats.particles += static_cast<int>(puffs.size());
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
            if (!batches.empty() && batches.back().tex == tex && batches.back().additive == s->additive &&
                batches.back().useTex == (s->texture != nullptr) && batches.back().first + batches.back().count == first)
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
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(billboardVerts.size() * sizeof(BillboardVertex)),
                             billboardVerts.data(), GL_STREAM_DRAW);
                glEnable(GL_BLEND);
                glDisable(GL_CULL_FACE);
                glDepthMask(GL_FALSE);
                for (const Batch& b : batches) {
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
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    const bool post = cam.postProcessing && volume;
    if (msFbo) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneFbo);
        // Depth is needed only by the effects that read it.
        glBlitFramebuffer(0, 0, rw, rh, 0, 0, rw, rh, GL_COLOR_BUFFER_BIT | (post ? GL_DEPTH_BUFFER_BIT : 0),
                          GL_NEAREST);
    }

    const auto last = lastViewProj.find(&cam);
    const Mat4 prevViewProj = last != lastViewProj.end() ? last->second : viewProj;
    thisViewProj[&cam] = viewProj;

    if (!post) {
        CopyToWindow(sceneColor, vx, vy, vw, vh);
        return;
    }

    const PostProcessProfile& prof = volume->profile;
    std::string defines;
    GLuint bloomTex = 0, blurredTex = 0;
    auto blurChain = [&](float threshold, ColorTarget& out, ColorTarget& tmp) {
        Program* down = GetProgram("down");
        Program* blur = GetProgram("blur");
        if (!down || !blur)
            return false;
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
        glViewport(0, 0, out.w, out.h);
        glUseProgram(down->id);
        glUniform2f(down->Loc("uSrcTexel"), 1.0f / rw, 1.0f / rh);
        glUniform1f(down->Loc("uThreshold"), threshold);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sceneColor);
        FullscreenTriangle();
        glUseProgram(blur->id);
        for (int pass = 0; pass < 2; ++pass) {
            glBindFramebuffer(GL_FRAMEBUFFER, pass == 0 ? tmp.fbo : out.fbo);
            glBindTexture(GL_TEXTURE_2D, pass == 0 ? out.tex : tmp.tex);
            glUniform2f(blur->Loc("uStep"), pass == 0 ? 1.0f / out.w : 0.0f, pass == 0 ? 0.0f : 1.0f / out.h);
            FullscreenTriangle();
        }
        return true;
    };
    if (prof.bloom.enabled && blurChain(glm::clamp(prof.bloom.threshold, 0.001f, 1.0f), quarterA, quarterB)) {
        defines += "#define BLOOM\n";
        bloomTex = quarterA.tex;
    }
    if (prof.depthOfField.enabled && blurChain(0.0f, quarterC, quarterB)) {
        defines += "#define DEPTH_OF_FIELD\n";
        blurredTex = quarterC.tex;
    }
    const float tanY = std::tan(glm::radians(glm::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    if (prof.ambientOcclusion.enabled) {
        if (Program* p = GetProgram("ao")) {
            glBindFramebuffer(GL_FRAMEBUFFER, ao.fbo);
            glViewport(0, 0, ao.w, ao.h);
            glUseProgram(p->id);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, sceneDepth);
            glUniform2f(p->Loc("uNearFar"), std::max(cam.nearClip, 1e-4f), cam.farClip);
            glUniform2f(p->Loc("uTanHalf"), tanY * aspect, tanY);
            glUniform1f(p->Loc("uRadius"), std::max(0.01f, prof.ambientOcclusion.radius));
            glUniform1f(p->Loc("uIntensity"), std::max(0.0f, prof.ambientOcclusion.intensity));
            glUniform1f(p->Loc("uProjScale"), static_cast<float>(ao.h) * 0.5f / tanY);
            glUniform2f(p->Loc("uTexel"), 1.0f / ao.w, 1.0f / ao.h);
            FullscreenTriangle();
            // A 4x4 box blur (four bilinear taps) evens out the 4x4 sample pattern.
            if (Program* d = GetProgram("down")) {
                glBindFramebuffer(GL_FRAMEBUFFER, aoBlur.fbo);
                glUseProgram(d->id);
                glUniform2f(d->Loc("uSrcTexel"), 1.0f / ao.w, 1.0f / ao.h);
                glUniform1f(d->Loc("uThreshold"), 0.0f);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, ao.tex);
                FullscreenTriangle();
            }
            defines += "#define AMBIENT_OCCLUSION\n";
        }
    }
    if (prof.motionBlur.enabled)
        defines += "#define MOTION_BLUR\n";
    if (prof.vignette.enabled)
        defines += "#define VIGNETTE\n";

    Program* comp = GetProgram("composite", defines);
    if (!comp) {
        CopyToWindow(sceneColor, vx, vy, vw, vh);
        return;
    }
    // Below full render scale the effects run at the 3D image's size and a plain copy scales the
    // result up: the composite's per-pixel work shrinks with the scale.
    const bool scaled = rw != vw || rh != vh;
    if (scaled) {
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
    glUniform1f(comp->Loc("uBloomIntensity"), prof.bloom.intensity);
    glUniform2f(comp->Loc("uVignette"), glm::clamp(prof.vignette.intensity, 0.0f, 1.0f),
                glm::clamp(prof.vignette.smoothness, 0.0f, 1.0f));
    glUniform3f(comp->Loc("uDof"), prof.depthOfField.focusDistance, prof.depthOfField.focusRange, 0);
    glUniform2f(comp->Loc("uNearFar"), std::max(cam.nearClip, 1e-4f), cam.farClip);
    const Mat4 reproject = prevViewProj * glm::inverse(viewProj);
    glUniformMatrix4fv(comp->Loc("uReproject"), 1, GL_FALSE, glm::value_ptr(reproject));
    glUniform1f(comp->Loc("uMotionBlur"), glm::clamp(prof.motionBlur.intensity, 0.0f, 1.0f));
    FullscreenTriangle();
    if (scaled)
        CopyToWindow(postOut.tex, vx, vy, vw, vh);
}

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
    if (!p)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(p->id);
    glUniform2f(p->Loc("uScreen"), static_cast<float>(width), static_cast<float>(height));
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UiVertex)),
                 list.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * 4), list.indices.data(),
                 GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    const size_t indexCount = list.indices.size();
    for (const UiDrawCommand& cmd : list.commands) {
        if (cmd.indexCount == 0 || cmd.firstIndex + static_cast<size_t>(cmd.indexCount) > indexCount)
            continue;
        GLuint tex = whiteTex;
        if (cmd.texture) {
            UiTexture* t = UiTextures::Get(cmd.texture);
            if (t && t->width > 0 && t->height > 0 && t->rgba.size() >= static_cast<size_t>(t->width) * t->height * 4) {
                GpuTexture& g = uiTextures[cmd.texture];
                if (!g.id || g.version != t->version) {
                    if (!g.id)
                        glGenTextures(1, &g.id);
                    g.version = t->version;
                    glBindTexture(GL_TEXTURE_2D, g.id);
                    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                 t->rgba.data());
                    const GLint filter = t->smooth ? GL_LINEAR : GL_NEAREST;
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                }
                tex = g.id;
            }
        }
        glBindTexture(GL_TEXTURE_2D, tex);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.indexCount), GL_UNSIGNED_INT,
                       (void*)(static_cast<uintptr_t>(cmd.firstIndex) * 4));
        ++stats.drawCalls;
    }
    glDisable(GL_BLEND);
#endif
}

Renderer::Renderer() : _impl(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    if (gInstance == this)
        gInstance = nullptr;
    // GL objects go with the context, which the window platform destroys right after this.
}

std::unique_ptr<Renderer> Renderer::Create() {
    const bool es = !epoxy_is_desktop_gl();
    const int version = epoxy_gl_version();
    if (version < (es ? 30 : 33)) {
        Log::Error("Renderer: OpenGL {} {}.{} is too old (needs 3.3 core or ES 3.0)", es ? "ES" : "", version / 10,
                   version % 10);
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    Impl& m = *r->_impl;
    m.es = es;
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m.whiteTex);
    glBindTexture(GL_TEXTURE_2D, m.whiteTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenVertexArrays(1, &m.emptyVao);

    glGenVertexArrays(1, &m.billboardVao);
    glGenBuffers(1, &m.billboardVbo);
    glBindVertexArray(m.billboardVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.billboardVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BillboardVertex), (void*)offsetof(BillboardVertex, pos));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(BillboardVertex), (void*)offsetof(BillboardVertex, uv));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BillboardVertex),
                          (void*)offsetof(BillboardVertex, color));
#ifdef QV_HAVE_UI
    glGenVertexArrays(1, &m.uiVao);
    glGenBuffers(1, &m.uiVbo);
    glGenBuffers(1, &m.uiIbo);
    glBindVertexArray(m.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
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
    gInstance = r.get();
    return r;
}

Renderer* Renderer::Instance() { return gInstance; }

void Renderer::SetWindowSize(int w, int h) {
    _impl->width = std::max(1, w);
    _impl->height = std::max(1, h);
    Graphics::screenWidth = _impl->width;
    Graphics::screenHeight = _impl->height;
}

const RenderStats& Renderer::stats() const { return _impl->stats; }

void Renderer::Render() {
    Impl& m = *_impl;
    m.stats = {};
    ++m.frame;
    Graphics::screenWidth = m.width;
    Graphics::screenHeight = m.height;

    std::vector<Camera*> cameras = Scene::FindAll<Camera>();
    std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    DirectionalLight* light = Scene::FindFirst<DirectionalLight>();
    static const Environment kDefaultEnv;
    Environment* envc = Scene::FindFirst<Environment>();
    const Environment& env = envc ? *envc : kDefaultEnv;
    PostProcessVolume* volume = Scene::FindFirst<PostProcessVolume>();

    std::vector<DrawItem> items;
    for (MeshRenderer* mr : Scene::FindAll<MeshRenderer>()) {
        GpuMesh* g = m.Upload(mr->mesh);
        if (!g || g->indexCount == 0)
            continue;
        const Mat4& model = mr->transform().localToWorld();
        const Vec3 c = Vec3(model * Vec4(g->center, 1));
        const float s = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
        items.push_back({mr, g, model, c, g->radius * s, s});
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, m.width, m.height);
    glDisable(GL_SCISSOR_TEST);
    // Clear only what no camera covers fully (letterboxing, split screens, no camera at all).
    const bool covered = std::any_of(cameras.begin(), cameras.end(), [](Camera* c) {
        return c->viewport.x <= 0 && c->viewport.y <= 0 && c->viewport.z >= 1 && c->viewport.w >= 1;
    });
    if (!covered) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    m.thisViewProj.clear();
    for (Camera* cam : cameras) {
        m.RenderCamera(*cam, items, light, env, volume);
        ++m.stats.cameras;
    }
    m.lastViewProj.swap(m.thisViewProj);
    m.DrawUi();
    glBindVertexArray(0);
    glUseProgram(0);
    if (m.frame % 120 == 0)
        m.Sweep();
    m.rendered = true;
#ifndef NDEBUG
    // Debug builds (the test runs) report misuse of GL at once; each code only once.
    for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
        static std::vector<GLenum> reported;
        if (std::find(reported.begin(), reported.end(), err) == reported.end()) {
            reported.push_back(err);
            Log::Error("Renderer: OpenGL error 0x{:04x} in frame {}", static_cast<unsigned>(err), m.frame);
        }
    }
#endif
}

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
    for (int y = 0; y < h; ++y)
        std::copy_n(raw.data() + static_cast<size_t>(h - 1 - y) * row, row, rgba.data() + static_cast<size_t>(y) * row);
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return true;
}

} // namespace qv
