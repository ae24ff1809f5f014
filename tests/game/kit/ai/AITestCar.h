#pragma once
// A car for driver tests: the real car base with no drive model, so it stays where the test puts it
// (a car blocked in every direction), a speed the test sets, and checkpoints the test hands it.

#include "engine/core/SceneObject.h"
#include "game/kit/BaseController.h"

#include <vector>

namespace qv::game::test {

class TestCar : public BaseController {
    QV_COMPONENT(TestCar)
public:
    float speed = 0; ///< what Speed() reports, units/s
    int respawns = 0;

    float Speed() const override { return speed; }
    void Respawn() override {
        ++respawns;
        BaseController::Respawn();
    }
    void SetCheckpoints(const std::vector<SceneObject*>& checkpoints) {
        _checkpoints.assign(checkpoints.begin(), checkpoints.end());
    }
};

} // namespace qv::game::test
