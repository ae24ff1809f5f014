#pragma once
// A race camera on a camera object: follows the first human car (or the first bot when no human
// races here) from behind, smoothed, at its own distance and height. Three kinds serve the game: a
// chase camera, a far chase camera and a bumper camera. Activated and deactivated as an object.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <vector>

namespace qv {
class SceneObject;
}

namespace qv::game {

enum class RaceCameraKind { Chase, FarChase, Bumper };

class RaceCamera : public Component {
    QV_COMPONENT(RaceCamera)
public:
    RaceCameraKind kind = RaceCameraKind::Chase;
    std::vector<Weak<SceneObject>> HumanPlayers;
    std::vector<Weak<SceneObject>> BotPlayers;
    bool GameHasStarted = false;
    bool IsSinglePlayerCamera = true;
    float distance = 6.5f; ///< metres behind the car
    float height = 2.6f;   ///< metres above it
    float lookAhead = 4;   ///< metres ahead of the car that the camera aims at
    float smoothing = 8;   ///< 1/s: how fast the camera catches up

    /// Picks the car to follow again (after the target lists change) and jumps to it.
    void RefreshTargets();
    /// The car followed, or nullptr.
    SceneObject* target() const { return _target.get(); }
    /// Places the camera behind its target at once (after a respawn).
    void SnapToTarget();

    void OnActivated() override;
    void OnLateFrame() override;

private:
    void Desired(Vec3& position, Quat& rotation) const;
    Weak<SceneObject> _target;
};

} // namespace qv::game
