#include "game/online/NetworkRigidbody.h"

#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsBody.h"
#include "game/online/ReceivedValues.h"

namespace qv::game {

void NetworkRigidbody::OnStart() {
    m_Body = Get<PhysicsBody>();
    _netView = Get<NetView>();
}

void NetworkRigidbody::OnPhysicsStep() {
    const NetView* view = _netView.get();
    PhysicsBody* body = m_Body.get();
    // Only a copy driven from another device; a car without a network identity is no one's copy.
    if (!body || !view || view->isMine())
        return;
    body->SetVelocity(velocityReceived);
    body->SetAngularVelocity(angularVelocityReceived);
}

void NetworkRigidbody::OnNetStream(NetStream& stream) {
    if (stream.isWriting()) {
        const PhysicsBody* body = m_Body.get();
        if (m_SynchronizeVelocity)
            stream.Send(body ? body->velocity() : Vec3(0));
        if (m_SynchronizeAngularVelocity)
            stream.Send(body ? body->angularVelocity() : Vec3(0));
        return;
    }
    // A velocity past any car's reach (or not finite) would throw the copy off the map: dropped.
    const NetView* view = _netView.get();
    const int sender = view ? view->ownerActor() : 0;
    Vec3 v(0);
    if (m_SynchronizeVelocity && stream.Receive(v)) {
        if (ReceivedValues::Velocity(v))
            velocityReceived = v;
        else
            ReceivedValues::Reject(sender, "streamed velocity");
    }
    Vec3 w(0);
    if (m_SynchronizeAngularVelocity && stream.Receive(w)) {
        if (ReceivedValues::AngularVelocity(w))
            angularVelocityReceived = w;
        else
            ReceivedValues::Reject(sender, "streamed angular velocity");
    }
}

} // namespace qv::game
