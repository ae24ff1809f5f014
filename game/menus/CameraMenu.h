#pragma once
// The menu camera's slow sway: `speed` degrees of yaw one way and back, then the other way and back,
// in a four-second cycle of physics steps. Pitch and roll are left alone.

#include "engine/core/Component.h"

namespace qv::game {

class CameraMenu : public Component {
    QV_COMPONENT(CameraMenu)
public:
    enum class Turn { TurnLeft = 0, TurnRight = 1 };

    float speed = 1; ///< degrees per second
    Turn turn = Turn::TurnRight;
    float time = 0; ///< seconds into the current half-cycle

    void ResetCamera();
    /// Current yaw, degrees.
    float yaw() const { return _yaw; }

    void OnStart() override;
    void OnPhysicsStep() override;

private:
    // Kept as angles, not read back from the rotation, so the sway never drifts.
    void Apply();
    float _pitch = 0, _yaw = 0, _roll = 0;
};

} // namespace qv::game
