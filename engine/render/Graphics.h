#pragma once
// Graphics quality levels and the settings they drive. The list comes from data/quality.json (six
// levels, 0 lowest); the game picks one with SetQuality and may then move the shadow range. The
// renderer reads these values every frame, so everything here also works headless.

#include <string>
#include <vector>

namespace qv {

struct QualityLevel {
    std::string name;
    int shadowResolution = 1024; ///< shadow map texels per side; 0 turns shadows off
    float shadowDistance = 60;   ///< default Graphics::shadowRange of the level, metres
    int msaa = 1;                ///< samples per pixel of the 3D image (1: no multisampling)
    float renderScale = 1;       ///< 3D image size relative to the window, 0.25..1
    int particleBudget = 256;    ///< most particles alive per emitter
    bool softShadows = false;    ///< wider shadow filtering (four filtered taps instead of one)
};

struct Graphics {
    /// Shadows are drawn up to this distance from the camera, metres. SetQuality resets it to the
    /// level's default; game code may change it afterwards.
    static inline float shadowRange = 100;
    /// Window size in pixels (the drawable area). The window platform keeps it current; headless it
    /// stays at the requested window size.
    static inline int screenWidth = 1280;
    static inline int screenHeight = 720;

    /// Reads the levels from a JSON file. On a missing or bad file the built-in levels stay and a
    /// warning says why; returns false then.
    static bool LoadQualityLevels(const std::string& path);
    /// Replaces the levels (tests). An empty list restores the built-in ones.
    static void SetQualityLevels(std::vector<QualityLevel> levels);

    /// Switches to level `q` (clamped to the list) and sets shadowRange to its default. Multisampling
    /// changes need new render targets: they apply only with `applyExpensive`, else the old sample
    /// count stays until the next expensive switch.
    static void SetQuality(int q, bool applyExpensive = true);
    static int quality();
    static int qualityCount();
    /// Name of level `q` ("" outside the list).
    static std::string QualityName(int q);
    static std::string qualityName() { return QualityName(quality()); }
    static const QualityLevel& level();
    static const std::vector<QualityLevel>& levels();
    /// Samples per pixel the renderer uses now (see SetQuality).
    static int msaa();
};

} // namespace qv
