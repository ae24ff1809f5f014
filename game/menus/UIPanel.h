#pragma once
// A panel that closes itself: its close control calls ClosePanel, which puts the time scale back to 1,
// hides the panel, switches the showroom's swipe detector on again and clicks.

#include "engine/core/Component.h"

namespace qv::game {

class UIPanel : public Component {
    QV_COMPONENT(UIPanel)
public:
    void ClosePanel();
    /// While the time scale is not 1: set it to 1 and wait a frame.
    Sequence ReturnTimeScaleNormal();
};

} // namespace qv::game
