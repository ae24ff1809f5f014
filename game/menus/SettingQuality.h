#pragma once
// Applies the saved graphics quality when a scene that holds it is made (the menu and the race
// scenes): frame-rate target, quality level, the cameras' post-processing layer, the scene volume's
// effects and the shadow distance, which is short in the menu and grows with the level in a race.
// The settings panel's control steps to the next level.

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

    Weak<Label> nameQualityText; ///< may be empty

    void SetQualityGraphic();
    /// Applies level `q` as stored (an unknown level is applied as the first-run level).
    void Apply(int q);
    /// Race-scene shadow distance of a level; 0 leaves the level's own.
    static float RaceShadowDistance(int level);

    void OnCreate() override;
};

} // namespace qv::game
