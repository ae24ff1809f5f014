#pragma once
// Carries a car's velocity and angular velocity from its owner to the other peers and imposes them on
// the remote copy at every physics step, so the copy moves between two position updates as the real
// car does. A quantity that is not streamed stays zero on the copy.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/net/client/NetView.h"

namespace qv {
class PhysicsBody;
}

namespace qv::game {

class NetworkRigidbody : public Component, public NetObserved {
    QV_COMPONENT(NetworkRigidbody)
public:
    bool m_SynchronizeVelocity = true;
    bool m_SynchronizeAngularVelocity = true;
    Vec3 velocityReceived{0};        ///< units per second
    Vec3 angularVelocityReceived{0}; ///< radians per second

    void OnStart() override;
    void OnPhysicsStep() override;
    void OnNetStream(NetStream& stream) override;

private:
    Weak<PhysicsBody> m_Body;
    Weak<NetView> _netView;
};

} // namespace qv::game
