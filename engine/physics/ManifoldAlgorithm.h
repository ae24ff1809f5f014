#pragma once
// Internal to engine/physics: what each of our own contact algorithms has in common: the one
// persistent manifold of its pair, given back to the dispatcher when the pair ends or the shapes
// part, shown to Bullet when it gathers the world's manifolds, and no time of impact of its own
// (the world sweeps fast bodies along their path after each step).

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

namespace qv::detail {

class ManifoldAlgorithm : public btActivatingCollisionAlgorithm {
public:
    using btActivatingCollisionAlgorithm::btActivatingCollisionAlgorithm;
    ~ManifoldAlgorithm() override { ReleaseManifold(); }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (_manifold)
            manifolds.push_back(_manifold);
    }

protected:
    void ReleaseManifold() {
        if (_manifold)
            m_dispatcher->releaseManifold(_manifold);
        _manifold = nullptr;
    }

    btPersistentManifold* _manifold = nullptr;
};

} // namespace qv::detail
