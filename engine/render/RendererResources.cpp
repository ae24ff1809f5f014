// The renderer's GPU resources: shader programs, mesh and texture copies, render targets, and
// freeing what the scene no longer holds.
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/render/RendererImpl.h"
#include "engine/render/RendererShaders.h"
#ifdef QV_HAVE_UI
#include "engine/ui/UiDraw.h"
#endif

#include <cmath>

namespace qv {

namespace render_gl {

namespace {

// Sets both when a mesh is split (above twice this number of triangles) and how fine the grid is.
// It is not a limit on a chunk, since dense cells can hold more.
constexpr size_t kChunkTriangles = 2048;

// Splits a large mesh into chunks on a grid over its two widest axes (tracks and terrain are wide
// and flat). Rewrites `verts` and `idx` so that every chunk is contiguous in both.
std::vector<MeshChunk> BuildChunks(std::vector<MeshVertex>& verts, std::vector<uint32_t>& idx) {
    // At 4096 triangles or fewer the result is empty and both arrays stay untouched, which tells
    // the drawing code to treat the mesh as a whole.
    const size_t tris = idx.size() / 3;
    if (tris <= kChunkTriangles * 2)
        return {};
    Vec3 lo(1e30f), hi(-1e30f);
    for (const MeshVertex& v : verts) {
        lo = glm::min(lo, Vec3(v.pos[0], v.pos[1], v.pos[2]));
        hi = glm::max(hi, Vec3(v.pos[0], v.pos[1], v.pos[2]));
    }
    const Vec3 ext = hi - lo;
    // Starts from x and z and brings in y only if it beats one of them. For extents (10, 50, 200)
    // y replaces x, giving axes y and z; for (200, 50, 10) it replaces z, giving x and y.
    int a = 0, b = 2; // the two widest axes
    if (ext.y > ext.x && ext.y > ext.z)
        a = 1, b = ext.x > ext.z ? 0 : 2;
    else if (ext.y > std::min(ext.x, ext.z))
        (ext.x < ext.z ? a : b) = 1;
    // The factor 2 gives about four cells per kChunkTriangles: 32768 triangles make sqrt(16) * 2 =
    // 8 cells a side, so 64 cells of 512 triangles on average if evenly spread. The cap of 32 a
    // side is reached at 524288 triangles.
    const int cells =
        std::clamp(static_cast<int>(std::ceil(std::sqrt(double(tris) / kChunkTriangles) * 2)), 2, 32);
    std::vector<std::vector<uint32_t>> cellTris(static_cast<size_t>(cells) * cells);
    // A flat axis divides by 1 instead of its near-zero extent, putting everything in cell 0. A
    // point exactly on the upper edge computes to `cells`, and the clamp brings it back into the
    // last cell.
    auto cellOf = [&](float v, int axis) {
        const float e = ext[axis] > 1e-6f ? ext[axis] : 1.0f;
        return std::clamp(static_cast<int>((v - lo[axis]) / e * cells), 0, cells - 1);
    };
    // The centroid decides the cell, so every triangle lands in exactly one chunk and is drawn
    // once, even when it straddles a border.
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
    // Maps an old vertex index to its new one within the current chunk; UINT32_MAX means not
    // copied yet.
    std::vector<uint32_t> remap(verts.size(), UINT32_MAX);
    for (const auto& list : cellTris) {
        // Skipping empty cells also keeps maxVertex, computed as size minus one, from falling
        // below minVertex.
        if (list.empty())
            continue;
        MeshChunk ch;
        ch.firstIndex = static_cast<uint32_t>(newIdx.size());
        ch.minVertex = static_cast<uint32_t>(newVerts.size());
        // Remembers which remap entries this chunk set, so resetting costs only its own vertices
        // instead of a pass over the whole mesh per cell.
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
                // Indices stay absolute in the new vertex array, not relative to minVertex, so a
                // chunk draws from the shared buffers without a base vertex.
                newIdx.push_back(remap[old]);
            }
        for (uint32_t old : touched)
            remap[old] = UINT32_MAX; // vertices shared with another chunk are copied there
        ch.indexCount = static_cast<uint32_t>(newIdx.size()) - ch.firstIndex;
        // Inclusive: a chunk of 100 vertices starting at 300 has the range 300 to 399.
        ch.maxVertex = static_cast<uint32_t>(newVerts.size()) - 1;
        // The sphere round the box of the vertices actually used, so triangles reaching past their
        // grid cell are still inside it. It can be larger than the tightest sphere, which only
        // makes culling more cautious.
        ch.center = (clo + chi) * 0.5f;
        ch.radius = glm::length(chi - clo) * 0.5f;
        chunks.push_back(ch);
    }
    // Triangle order changes, unused vertices vanish and shared ones are duplicated, so the caller
    // must take both sizes again after this.
    verts.swap(newVerts);
    idx.swap(newIdx);
    return chunks;
}

} // namespace

} // namespace render_gl

using namespace render_gl;

// Returns a cached program or builds it on first request; null means it cannot be used. The
// pointer stays good as more programs are added, since an unordered_map does not move its
// elements. A first build leaves the new program bound, so fetch every program a pass needs before
// binding one.
Program* Renderer::Impl::GetProgram(const char* name, const std::string& defines) {
    const std::string key = std::string(name) + "|" + defines;
    // An entry with id 0 is a build that failed earlier.
    if (auto it = programs.find(key); it != programs.end())
        return it->second.id ? &it->second : nullptr;
    Program& prog = programs[key]; // a failed compile is remembered too: it is not retried every frame
    const render_shaders::Source src = render_shaders::Get(name);
    QV_CHECK_ERR_OR(src.vertex, nullptr, "Renderer: no shader program named {}", name);
    // GLSL wants the version line first, so the defines go between this prefix and the body. The
    // ES branch also names a precision for sampler2DShadow, which has no default there.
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
    // One of the two may have compiled and must be freed; deleting shader 0 is ignored by OpenGL.
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return nullptr;
    }
    const GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    // The linked program keeps its own code, and attached shaders are only marked here, to be
    // freed along with the program.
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
    // Set only after a successful link, so the cache never offers a half-built program.
    prog.id = id;
    // Samplers get fixed units once: 0 main, 1 depth/shadow, 2..4 effect inputs.
    glUseProgram(id);
    // PostPass binds its textures by these numbers, so a change here must be made there too. uTex,
    // uScene and uSrc share unit 0 as names for a pass's main input. A program without one of the
    // samplers reports location -1 and that entry is skipped.
    const std::pair<const char*, int> units[] = {{"uTex", 0},   {"uScene", 0}, {"uSrc", 0}, {"uShadowMap", 1},
                                                 {"uDepth", 1}, {"uBloom", 2}, {"uAo", 3},  {"uBlurred", 4}};
    for (auto [u, unit] : units)
        if (GLint l = glGetUniformLocation(id, u); l >= 0)
            glUniform1i(l, unit);
    return &prog;
}

// Gives the GPU copy of a mesh, building or rebuilding it when the version differs. Null means
// there is nothing to draw. The pointer remains valid until Sweep erases the entry, so it must not
// be kept past that.
GpuMesh* Renderer::Impl::Upload(const MeshPtr& mesh) {
    if (!mesh)
        return nullptr;
    // The GPU copy is checked first: a mesh whose CPU arrays were released after upload waits with
    // its refill armed, and only a renderer without the copy runs it.
    if (auto it = meshes.find(mesh.get()); it != meshes.end() && it->second.vao &&
                                           it->second.version == mesh->version && !it->second.owner.expired())
        return &it->second;
    // Has to precede the emptiness test, because the arrays may have been released after an
    // earlier upload.
    mesh->Ensure();
    if (mesh->indices.empty() || mesh->positions.empty())
        return nullptr;
    GpuMesh& g = meshes[mesh.get()];
    // A changed mesh keeps its GL names and only gets new contents.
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
        // Missing attributes are filled per vertex, so short or absent arrays are fine: kUp as
        // normal, white as colour and zero UVs.
        const Vec3 n = i < m.normals.size() ? m.normals[i] : kUp;
        const Vec4 c = i < m.colors.size() ? m.colors[i] : Vec4(1);
        const Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2(0);
        // Colour bytes are rounded, so 0.5 becomes 128. A normal component of 1 packs to 511 and
        // -1 to 513, which is -511 in ten bits.
        v = {{m.positions[i].x, m.positions[i].y, m.positions[i].z},
             PackNormal(n),
             {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)},
             {uv.x, uv.y}};
    }
    // Indices past the vertex list would read outside the buffer: drop those triangles.
    std::vector<uint32_t> idx;
    idx.reserve(m.indices.size());
    const uint32_t n = static_cast<uint32_t>(m.positions.size());
    // One or two leftover indices at the end do not form a triangle and are ignored.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
        if (m.indices[i] < n && m.indices[i + 1] < n && m.indices[i + 2] < n)
            idx.insert(idx.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
    // The remainder is taken off so leftovers alone raise no warning: of 10 indices, 9 are
    // expected.
    if (idx.size() != m.indices.size() - m.indices.size() % 3)
        Log::Warning("Renderer: a mesh has triangles with vertex indices out of range; they are not drawn");
    // Must run after the range filter, since it indexes the vertices unchecked, and before the
    // buffers are filled, since it rewrites both arrays.
    g.chunks = BuildChunks(verts, idx);
    // The vertex array records the index buffer binding and the attribute layout, so it is bound
    // before them and unbound only after the last one.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex)), verts.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    // Most meshes (cars, props, a track's smaller parts) index fewer than 65536 vertices: two bytes do.
    if (verts.size() <= 65536) {
        const std::vector<uint16_t> shortIdx(idx.begin(), idx.end());
        g.indexType = GL_UNSIGNED_SHORT;
        g.indexSize = 2;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shortIdx.size() * 2), shortIdx.data(),
                     GL_STATIC_DRAW);
    } else {
        g.indexType = GL_UNSIGNED_INT;
        g.indexSize = 4;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(),
                     GL_STATIC_DRAW);
    }
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, pos));
    glEnableVertexAttribArray(1);
    // The packed format requires four components, although only three carry the normal.
    // Normalising maps 511 back to 1.
    glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, sizeof(MeshVertex),
                          (void*)offsetof(MeshVertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                          (void*)offsetof(MeshVertex, color));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, uv));
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(idx.size());
    // Copied before the arrays can be released below. The sphere reaches from the box centre to
    // its corners, so a 6 x 8 x 0 box has radius 5.
    const MeshBounds b = m.bounds();
    g.center = b.center();
    g.radius = glm::length(b.size()) * 0.5f;
    g.bounds = b;
    // Only a mesh that can rebuild its arrays gives them up. The refill is armed for the next
    // Ensure that needs them.
    if (mesh->refill) {
        mesh->ReleaseArrays();
        mesh->deferred = mesh->refill;
    }
    return &g;
}

// Gives the GL name for a texture, uploading when it is new or its version changed. Unlike Upload,
// it checks the CPU pixels before the cache, so a texture has to keep them: without enough bytes
// it is drawn white.
GLuint Renderer::Impl::TextureFor(const TexturePtr& tex) {
    // The size is computed as size_t to avoid int overflow; a 256x256 image needs 262144 bytes.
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
    // An upload leaves the texture bound on whichever unit is active, while a cache hit binds
    // nothing, so callers must bind the returned name themselves.
    glBindTexture(GL_TEXTURE_2D, g.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 tex->rgba.data());
    const GLint wrap = tex->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Mipmaps are built from the level just uploaded. The other branch has to set its filter too,
    // because OpenGL's default minification expects mipmaps and would find the texture incomplete.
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

// Rebuilds the scene targets when size or sample count changes. Afterwards sceneFbo holds colour
// and depth textures that later passes can sample, and a nonzero msFbo means there is a
// multisampled target to draw into first. A call with unchanged values leaves the framebuffer
// binding alone; a rebuild ends with the window's bound.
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
    // Keeps the sample count asked for, not the one obtained. Otherwise a driver that refuses
    // multisampling would cause a full rebuild on every call.
    sceneW = w, sceneH = h, sceneSamples = samples;
    glGenTextures(1, &sceneColor);
    glBindTexture(GL_TEXTURE_2D, sceneColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A texture instead of a renderbuffer, as PostPass reads depth for occlusion and the
    // composite. Nearest filtering avoids blending depths across edges, and ES does not allow
    // linear here without a comparison mode.
    glGenTextures(1, &sceneDepth);
    glBindTexture(GL_TEXTURE_2D, sceneDepth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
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
        // Asking for more than the driver's maximum is an error, so a request for 8 on a driver
        // that offers 4 uses 4.
        const int s = std::min(samples, static_cast<int>(maxSamples));
        glGenRenderbuffers(1, &msColor);
        glBindRenderbuffer(GL_RENDERBUFFER, msColor);
        // Same size and formats as the scene textures, which resolving into them depends on.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
        glGenRenderbuffers(1, &msDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &msFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
        // Failure is not fatal: with the names back at 0, the scene is drawn directly into
        // sceneFbo.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Warning("Renderer: {}x multisampling is not available; drawing without it", s);
            glDeleteFramebuffers(1, &msFbo);
            glDeleteRenderbuffers(1, &msColor);
            glDeleteRenderbuffers(1, &msDepth);
            msFbo = msColor = msDepth = 0;
        }
    }
    // The effects' targets follow the new size when an effect first needs them (RendererPostPass).
    for (ColorTarget* t : {&ao, &aoBlur, &postOut, &quarterA, &quarterB, &quarterC})
        t->Free();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Replaces the shadow map when its size changes. A size of 0 or less just frees it and leaves both
// names at 0.
void Renderer::Impl::EnsureShadowMap(int size) {
    if (size == shadowSize)
        return;
    if (shadowFbo) {
        glDeleteFramebuffers(1, &shadowFbo);
        glDeleteTextures(1, &shadowTex);
        shadowFbo = shadowTex = 0;
    }
    shadowSize = size;
    // New storage has undefined contents, so what was known about the old map is dropped: the next
    // shadow pass must clear all of it, and no drawn area is recorded.
    shadowFresh = true;
    shadowDirty = {0, 0, 0, 0};
    if (size <= 0)
        return;
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    // 16 bits are plenty for a map fitted tightly round the view, and halve what each frame clears.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a lookup return the result of a depth comparison, 1 where the reference is no farther
    // than the stored depth. Together with linear filtering this can soften shadow edges by
    // blending neighbouring results.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    // There is no colour attachment, and desktop OpenGL may call the framebuffer incomplete while
    // it still names one to draw or read. The array form is used because ES has no glDrawBuffer.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("Renderer: the shadow map framebuffer ({}) is incomplete", size);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Frees GL objects, so it needs the context current. It must not run between collecting DrawItems
// and drawing them, since these hold plain pointers to entries erased here.
void Renderer::Impl::Sweep() {
    // Meshes and textures the scene no longer holds: free their GPU copies.
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (it->second.owner.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            // erase returns the next entry; advancing the erased iterator would be undefined.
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
        // Interface textures are looked up by their id and not through an owner pointer, so an
        // entry goes once the registry no longer knows that id.
        if (!UiTextures::Get(it->first)) {
            glDeleteTextures(1, &it->second.id);
            it = uiTextures.erase(it);
        } else {
            ++it;
        }
    }
#endif
}

} // namespace qv
