#pragma once
// The scene's post-processing settings. Cameras whose post-processing layer is on apply the effects
// of the first live volume's profile, each effect only while its own switch is on.

#include "engine/core/Component.h"

namespace qv {

struct BloomSettings {
    bool enabled = false;
    float intensity = 0.5f;
    float threshold = 0.85f; ///< brightness (0..1) above which pixels glow
};

struct DepthOfFieldSettings {
    bool enabled = false;
    float focusDistance = 10; ///< metres
    float focusRange = 20;    ///< metres from the focus distance to full blur
};

struct MotionBlurSettings {
    bool enabled = false;
    float intensity = 0.5f; ///< fraction of the camera's motion over one frame that smears
};

struct VignetteSettings {
    bool enabled = false;
    float intensity = 0.4f;
    float smoothness = 0.45f;
};

struct AmbientOcclusionSettings {
    bool enabled = false;
    float intensity = 0.8f;
    float radius = 0.6f; ///< metres
};

struct PostProcessProfile {
    BloomSettings bloom;
    DepthOfFieldSettings depthOfField;
    MotionBlurSettings motionBlur;
    VignetteSettings vignette;
    AmbientOcclusionSettings ambientOcclusion;
};

class PostProcessVolume : public Component {
    QV_COMPONENT(PostProcessVolume)
public:
    PostProcessProfile profile;
};

} // namespace qv
