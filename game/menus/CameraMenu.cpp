/*
 * Sways the menu camera by adding to a stored yaw each physics step and writing all three angles
 * back. OnStart must run first to take over the scene's pitch and roll.
 */
#include "game/menus/CameraMenu.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace qv::game {

void CameraMenu::OnStart() {
    const Vec3 e = transform().localEulerAngles();
    _pitch = e.x;
    _roll = e.z;
    _yaw = e.y;
}

void CameraMenu::Apply() {
    transform().SetLocalEulerAngles({_pitch, _yaw, _roll});
}

void CameraMenu::ResetCamera() {
    // Yaw returns to 0, not to the angle read in OnStart.
    _yaw = 0;
    Apply();
    turn = Turn::TurnRight;
    time = 0;
}

void CameraMenu::OnPhysicsStep() {
    const float dt = Time::physicsStep;
    time += dt;
    if (time >= 2) {
        turn = turn == Turn::TurnRight ? Turn::TurnLeft : Turn::TurnRight;
        time = 0;
        return;
    }
    // The first second swings out, the next swings back.
    const float out = turn == Turn::TurnRight ? 1.0f : -1.0f;
    _yaw += (time < 1 ? out : -out) * dt * speed;
    Apply();
}

} // namespace qv::game
