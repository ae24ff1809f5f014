#pragma once
// Applies the saved graphics quality when a scene that holds it is made (the menu and the race
// scenes): frame-rate target, quality level, the cameras' post-processing layer, the scene volume's
// effects and the shadow distance, which is short in the menu and grows with the level in a race.
// The settings panel's control steps to the next level. On the first launch the device proves it
// can hold the first-run level: a window whose first seconds run below 60 frames a second steps down
// one level, once, and saves it; a level the player chose is never changed.

#include "engine/core/Component.h"

namespace qv {
class Label;
}

namespace qv::game {

class SettingQuality : public Component {
    QV_COMPONENT(SettingQuality)
public:
    static constexpr int kFrameRateTarget = 300;
    static constexpr int kFirstLevel = 3;
    static constexpr float kMenuShadowDistance = 40;

    static constexpr float kCheckSkipSeconds = 1; ///< first-launch frames left out (loading hitches)
    static constexpr float kCheckSeconds = 3;     ///< first-launch frames measured after those
    static constexpr float kCheckMinFps = 60;     ///< slower than this steps down one level

    Weak<Label> nameQualityText; ///< may be empty

    void SetQualityGraphic();
    /// One frame of the first launch's check, `realDelta` wall seconds long; a window runs it every
    /// frame until the check is over. Does nothing when no check runs.
    void CheckFrame(float realDelta);
    /// True while the first launch's check runs (it goes on across scene loads).
    static bool checking();
    /// Applies level `q` as stored (an unknown level is applied as the first-run level).
    void Apply(int q);
    /// Race-scene shadow distance of a level; 0 leaves the level's own.
    static float RaceShadowDistance(int level);

    void OnCreate() override;
    void OnFrame() override;
};

} // namespace qv::game
