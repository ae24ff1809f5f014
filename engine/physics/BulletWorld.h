#pragma once
// Internal to engine/physics: Bullet's dynamics world with the step's bookkeeping limited to the
// objects that can move. A race world holds hundreds of static objects (barriers, scenery, sensors)
// and a handful of bodies; Bullet's own step walks every object several times a step (bounds,
// islands, kinematic state) although the statics never change. This world keeps the moving ones
// aside, in the world's own order, and walks only those, doing for each exactly what Bullet would:
// the simulation is the same, step for step.
//
// It relies on static objects sleeping (their bounds are refreshed by hand when they move) and on an
// object's static or kinematic flag changing only while it is out of the world.

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace qv::detail {

class BulletWorld : public btDiscreteDynamicsWorld {
public:
    BulletWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                btCollisionConfiguration* config);

    void addCollisionObject(btCollisionObject* o, int group, int mask) override;
    void removeCollisionObject(btCollisionObject* o) override;
    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;

    void updateAabbs() override;

protected:
    void calculateSimulationIslands() override;
    void createPredictiveContacts(btScalar dt) override;
    void predictUnconstraintMotion(btScalar dt) override;
    void saveKinematicState(btScalar dt) override;

private:
    void Changed() {
        _dirty = true;
        _staticsTagged = false;
    }
    // Brings the list of moving objects up to date after objects came or went.
    void Refresh();

    std::vector<btCollisionObject*> _moving; // not static, or kinematic; in world order
    bool _dirty = true;
    bool _staticsTagged = false; // every static has its island fields since the last change
};

} // namespace qv::detail
