#pragma once
// The race HUD's speedometer: the speed of the car driven on this device, read from its car base,
// shown in whole km/h (the world is in metres). The label is rewritten only when the figure changes.
// With no car of this device (before spawning, or a bot-only race) it shows nothing.

#include "engine/core/Component.h"

namespace qv {
class Label;
}

namespace qv::game {

class BaseController;

class SpeedReadout : public Component {
    QV_COMPONENT(SpeedReadout)
public:
    Weak<Label> speedText;

    /// km/h shown now; -1 while no car is followed.
    int shownSpeed() const { return _shown; }

    void OnFrame() override;

private:
    BaseController* FindCar();

    Weak<BaseController> _car;
    int _shown = -2;
};

} // namespace qv::game
