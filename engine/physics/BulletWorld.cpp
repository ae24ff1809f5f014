#include "engine/physics/BulletWorld.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

namespace qv::detail {

BulletWorld::BulletWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                         btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {}

void BulletWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
    Changed();
    btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
}

void BulletWorld::removeCollisionObject(btCollisionObject* o) {
    Changed();
    btDiscreteDynamicsWorld::removeCollisionObject(o);
}

void BulletWorld::addRigidBody(btRigidBody* body) {
    Changed();
    btDiscreteDynamicsWorld::addRigidBody(body);
}

void BulletWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    Changed();
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
}

void BulletWorld::removeRigidBody(btRigidBody* body) {
    Changed();
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

void BulletWorld::Refresh() {
    if (!_dirty)
        return;
    _dirty = false;
    _moving.clear();
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (o->isKinematicObject() || !o->isStaticObject())
            _moving.push_back(o);
    }
}

void BulletWorld::updateAabbs() {
    if (m_forceUpdateAllAabbs) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    Refresh();
    for (btCollisionObject* o : _moving)
        if (o->isActive())
            updateSingleAabb(o);
}

void BulletWorld::saveKinematicState(btScalar dt) {
    Refresh();
    for (btCollisionObject* o : _moving) {
        btRigidBody* body = btRigidBody::upcast(o);
        if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(dt); // its velocity for the next step
    }
}

void BulletWorld::predictUnconstraintMotion(btScalar dt) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject())
            continue;
        // Our bodies carry no Bullet damping (drag is ours) and no extra damping: the damping step
        // would multiply the velocities by pow(1, dt), exactly one, at the price of two powers.
        if (body->getLinearDamping() != 0 || body->getAngularDamping() != 0)
            body->applyDamping(dt);
        body->predictIntegratedTransform(dt, body->getInterpolationWorldTransform());
    }
}

void BulletWorld::createPredictiveContacts(btScalar dt) {
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        // Only a convex body with a motion threshold can make a look-ahead contact; for the others
        // Bullet's pass just resets the hit fraction after predicting a motion it never uses.
        if (body->getCcdSquareMotionThreshold() != 0 && body->getCollisionShape()->isConvex())
            createPredictiveContactsInternal(&body, 1, dt);
        else
            body->setHitFraction(1);
    }
}

void BulletWorld::calculateSimulationIslands() {
    Refresh();
    if (!_staticsTagged) {
        // Bullet's own pass over every object: statics get their island fields once, for good.
        btDiscreteDynamicsWorld::calculateSimulationIslands();
        _staticsTagged = true;
        return;
    }
    btSimulationIslandManager& islands = *getSimulationIslandManager();
    btUnionFind& uf = islands.getUnionFind();
    int index = 0;
    for (btCollisionObject* o : _moving) {
        if (!o->isStaticOrKinematicObject())
            o->setIslandTag(index++);
        o->setCompanionId(-1);
        o->setHitFraction(1);
    }
    islands.initUnionFind(index);
    islands.findUnions(m_dispatcher1, this);
    // Bodies joined by a look-ahead contact or a constraint share an island too.
    for (int i = 0; i < m_predictiveManifolds.size(); ++i) {
        const btCollisionObject* a = m_predictiveManifolds[i]->getBody0();
        const btCollisionObject* b = m_predictiveManifolds[i]->getBody1();
        if (a && b && !a->isStaticOrKinematicObject() && !b->isStaticOrKinematicObject())
            uf.unite(a->getIslandTag(), b->getIslandTag());
    }
    for (int i = 0; i < m_constraints.size(); ++i) {
        const btTypedConstraint* c = m_constraints[i];
        if (!c->isEnabled())
            continue;
        const btRigidBody& a = c->getRigidBodyA();
        const btRigidBody& b = c->getRigidBodyB();
        if (!a.isStaticOrKinematicObject() && !b.isStaticOrKinematicObject())
            uf.unite(a.getIslandTag(), b.getIslandTag());
    }
    index = 0;
    for (btCollisionObject* o : _moving) {
        if (o->isStaticOrKinematicObject()) {
            o->setIslandTag(-1);
            o->setCompanionId(-2);
            continue;
        }
        o->setIslandTag(uf.find(index));
        uf.getElement(index).m_sz = o->getWorldArrayIndex();
        o->setCompanionId(-1);
        ++index;
    }
}

} // namespace qv::detail
