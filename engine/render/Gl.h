#pragma once
// The OpenGL entry points of the renderer: libepoxy on the desktop (OpenGL 3.3 core or ES 3.0,
// whichever context the window got), the browser's WebGL 2 as OpenGL ES 3.0 in the web build. The
// renderer uses only what both offer, so this is the one place that knows which it has.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace qv::render_gl {

/// True on desktop OpenGL, false on OpenGL ES (phones, the browser).
inline bool IsDesktopGl() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return epoxy_is_desktop_gl();
#endif
}

/// The context's version times ten (33 for 3.3).
inline int GlVersion() {
#ifdef __EMSCRIPTEN__
    return 30; // WebGL 2 is OpenGL ES 3.0
#else
    return epoxy_gl_version();
#endif
}

} // namespace qv::render_gl
