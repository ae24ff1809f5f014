#pragma once
// A slow fly-over of the built map along its racing line, high above the road and looking ahead: the
// camera of `--camera fly`, for looking at a track before anyone drives it. It keeps its height above
// whatever it passes over (bridges, hills, barriers), so it never flies through them.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qv::game {

class FlyOverCamera : public Component {
    QV_COMPONENT(FlyOverCamera)
public:
    float speed = 14;        ///< metres per second along the line
    float height = 9;        ///< metres above the road
    float lookAhead = 30;    ///< metres ahead that the camera aims at
    float startDistance = 0; ///< metres along the line where the flight begins

    void OnLateFrame() override;

private:
    static constexpr float kProbeHeight = 120; ///< metres above the line the clearance probe starts
    static constexpr float kLookOver = 12;     ///< metres ahead the clearance is also taken
    static constexpr float kRise = 6;          ///< 1/s: the eye climbs over things quickly
    static constexpr float kSettle = 1.2f;     ///< 1/s: and comes back down gently
    /// `height` above the highest surface under `p` (the road, a bridge deck, a hill, a barrier).
    float ClearHeight(Vec3 p) const;

    float _travelled = 0;
    bool _started = false;
    float _eyeHeight = 0;
    bool _heightKnown = false;
};

} // namespace qv::game
