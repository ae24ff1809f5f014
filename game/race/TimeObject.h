#pragma once
// A time pickup of a survival race: when the local human's car drives through it, its seconds go on
// the race clock, the bonus shows in the notice label, and it is gone. Its token (the child "Token")
// spins in place so it is seen; the trigger on the pickup itself never turns, so it lies across the
// whole road at every moment and a car takes it alike at every frame rate.

#include "engine/core/Component.h"

namespace qv::game {

class TimeObject : public Component {
    QV_COMPONENT(TimeObject)
public:
    float addTime = 5;     ///< seconds added to the clock
    float spinSpeed = 120; ///< degrees per second about up (looks only)

    void OnStart() override;
    void OnFrame() override;
    void OnSensorEnter(Collider& other) override;
    bool taken() const { return _taken; }

private:
    bool _taken = false;
    Weak<SceneObject> _token;
};

} // namespace qv::game
