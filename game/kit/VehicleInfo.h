#pragma once
// The display name of a car ("LobbyName"), shown on the human's name plate and in the showroom.

#include "engine/core/Component.h"

#include <string>

namespace qv::game {

class VehicleInfo : public Component {
    QV_COMPONENT(VehicleInfo)
public:
    std::string LobbyName;
};

} // namespace qv::game
