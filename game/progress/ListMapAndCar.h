#pragma once
// The catalogue of a race scene: map templates with their per-map constants, and car templates, all
// as parallel lists (entry m of every map list belongs to map m). Plain data filled by the scene
// builder from data/; a car index means the same car here and in the showroom.

#include "engine/core/Component.h"

#include <vector>

namespace qv {
class SceneObject;
}

namespace qv::game {

class ListMapAndCar : public Component {
    QV_COMPONENT(ListMapAndCar)
public:
    std::vector<Weak<SceneObject>>
        listMap; ///< map templates; children "Checkpoints", "AIWaypoints", "TimeObject"
    std::vector<Weak<SceneObject>> listCar;     ///< car templates, also registered as "vehicles/" + name
    std::vector<float> listTimeTrial;           ///< seconds allowed in time trial, per map
    std::vector<float> listFirstTimeSurvival;   ///< starting clock of survival, per map
    std::vector<float> listExtraPositionXStart; ///< start-grid shift along x, per map
    std::vector<float> listBotPace;             ///< share of their top speed the bots drive at, per map
};

} // namespace qv::game
