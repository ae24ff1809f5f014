#pragma once
// A slow fly-over of the built map along its racing line, high above the road and looking ahead: the
// camera of `--camera fly`, for looking at a track before anyone drives it.

#include "engine/core/Component.h"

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
    float _travelled = 0;
    bool _started = false;
};

} // namespace qv::game
