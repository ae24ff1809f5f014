#pragma once
// GLSL sources of the renderer, written once for both desktop GL 3.3 core and GL ES 3.0: each gets
// a version line and precision statements from the shader cache, so nothing here may use features
// beyond ES 3.0 (no geometry or compute stages, no implicit int/float conversions).

namespace qv::render_shaders {

struct Source {
    const char* vertex;
    const char* fragment;
};

/// Sources by program name: "lit", "depth", "sky", "billboard", "ao", "down", "blur", "composite",
/// "copy", "ui". Unknown names give {nullptr, nullptr}.
Source Get(const char* name);

} // namespace qv::render_shaders
