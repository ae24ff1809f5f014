#pragma once
// The ping label of the online race scene: "PING: " and the room client's round-trip time in whole
// milliseconds, every frame.

#include "engine/core/Component.h"

namespace qv {
class Label;
}

namespace qv::game {

class ShowPing : public Component {
    QV_COMPONENT(ShowPing)
public:
    Weak<Label> pingText; ///< the label on the same object, taken at start

    void OnStart() override;
    void OnFrame() override;
};

} // namespace qv::game
