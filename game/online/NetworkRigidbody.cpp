/*
 * Passes velocities through two stored fields: OnNetStream fills them when data arrives, and
 * OnPhysicsStep writes them to the body of a copy owned elsewhere. The owner's body is only read.
 */
#include "game/online/NetworkRigidbody.h"

#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsBody.h"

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

// Values carry no names, so both peers need the same two switches and the same order.
void NetworkRigidbody::OnNetStream(NetStream& stream) {
    if (stream.isWriting()) {
        const PhysicsBody* body = m_Body.get();
        // A missing body still sends zeros, which keeps the later values in their places.
        if (m_SynchronizeVelocity)
            stream.Send(body ? body->velocity() : Vec3(0));
        if (m_SynchronizeAngularVelocity)
            stream.Send(body ? body->angularVelocity() : Vec3(0));
        return;
    }
    if (m_SynchronizeVelocity)
        stream.Receive(velocityReceived);
    if (m_SynchronizeAngularVelocity)
        stream.Receive(angularVelocityReceived);
}

} // namespace qv::game
