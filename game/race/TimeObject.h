#pragma once
// A time pickup of a survival race: when the local human's car drives through it, its seconds go on
// the race clock, the bonus shows in the notice label, and it is gone. Spins in place so it is seen.

#include "engine/core/Component.h"

namespace qv::game {

class TimeObject : public Component {
    QV_COMPONENT(TimeObject)
public:
    float addTime = 5;     ///< seconds added to the clock
    float spinSpeed = 120; ///< degrees per second about up (looks only)

    void OnFrame() override;
    void OnSensorEnter(Collider& other) override;
    bool taken() const { return _taken; }

private:
    bool _taken = false;
};

} // namespace qv::game
