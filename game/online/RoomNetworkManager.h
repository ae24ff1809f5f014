#pragma once
// The online roster controller of the online race scene. Other screens only ask whether a live one
// exists (the showroom stands still while it does): `Instance` is a weak handle, empty until an
// online race scene makes one and empty again once it is gone.

#include "engine/core/Component.h"

namespace qv::game {

class RoomNetworkManager : public Component {
    QV_COMPONENT(RoomNetworkManager)
public:
    static inline Weak<RoomNetworkManager> Instance;
};

} // namespace qv::game
