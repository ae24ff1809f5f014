#pragma once
// Frame-rate label: "FPS: " and the frame rate of a smoothed frame time, rounded up.

#include "engine/core/Component.h"

namespace qv {
class Label;
}

namespace qv::game {

class ShowFPS : public Component {
    QV_COMPONENT(ShowFPS)
public:
    Weak<Label> fpsText;
    float deltaTime = 0; ///< smoothed frame time, seconds

    void OnFrame() override;
};

} // namespace qv::game
