// The physics layer's Bullet world walks only what moves, and its one-box bodies meet boxes through
// a direct box-box algorithm; either must step exactly as Bullet's own world and compound algorithm
// do: the same poses, velocities and sleep states, bit for bit, while bodies pile up, fall asleep,
// are pushed by a kinematic body, cross a sensor, and come and go in the middle of the run.

#include "engine/physics/BulletWorld.h"

#include "engine/physics/BodyBoxCollision.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qv::test {
namespace {

bool Same(const btVector3& a, const btVector3& b) {
    return std::memcmp(&a, &b, 3 * sizeof(btScalar)) == 0;
}

// One world and the objects in it, built the same way whichever world class runs it.
struct Rig {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btRigidBody*> bodies;
    btRigidBody* pusher = nullptr;

    Rig(bool ourWorld, bool ourBoxes) {
        if (ourBoxes)
            detail::UseBodyBoxCollision(dispatcher, config);
        if (ourWorld)
            world = std::make_unique<detail::BulletWorld>(&dispatcher, &broadphase, &solver, &config);
        else
            world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        world->setForceUpdateAllAabbs(false);
        // Static scenery, asleep as the physics layer keeps it: a floor and a row of barriers.
        AddStatic(btVector3(50, 0.5f, 50), btVector3(0, -0.5f, 0));
        for (int i = 0; i < 30; ++i)
            AddStatic(btVector3(0.5f, 1, 2), btVector3(-8 + (i % 2) * 16.0f, 1, -30 + 2.0f * i));
        // Bodies like cars: a compound of one box sitting above the centre of mass.
        for (int i = 0; i < 6; ++i)
            AddBody(btVector3(float(i % 2) * 0.7f, 1.2f + 1.3f * i, 0.3f * i), 1000 + 50.0f * i);
        // One resting apart, which falls asleep (with Bullet's own sleep speeds: ours are so low that
        // a box settling on a box takes long).
        AddBody(btVector3(0, 0.1f, -20), 800)->setSleepingThresholds(0.8f, 1.0f);
        // A kinematic body that sweeps into the pile.
        pusher = AddBody(btVector3(-6, 1, 0), 0);
        pusher->setCollisionFlags(pusher->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        pusher->setActivationState(DISABLE_DEACTIVATION);
        // A sensor riding along: kinematic, no response.
        auto sensor = std::make_unique<btCollisionObject>();
        sensor->setCollisionShape(Box(btVector3(1, 1, 1)));
        sensor->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
        sensor->setActivationState(DISABLE_DEACTIVATION);
        sensor->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(-4, 1, 0)));
        world->addCollisionObject(sensor.get());
        objects.push_back(std::move(sensor));
    }

    btCollisionShape* Box(const btVector3& half) {
        shapes.push_back(std::make_unique<btBoxShape>(half));
        return shapes.back().get();
    }

    void AddStatic(const btVector3& half, const btVector3& at) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(Box(half));
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        world->addCollisionObject(o.get());
        o->forceActivationState(ISLAND_SLEEPING);
        objects.push_back(std::move(o));
    }

    btRigidBody* AddBody(const btVector3& at, float mass) {
        auto compound = std::make_unique<btCompoundShape>(false);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.3f, 0)),
                                Box(btVector3(0.6f, 0.4f, 1.2f)));
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            compound->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound.get(), inertia);
        shapes.push_back(std::move(compound));
        auto body = std::make_unique<btRigidBody>(info);
        body->setWorldTransform(
            btTransform(btQuaternion(btVector3(0, 1, 0), 0.2f * float(bodies.size())), at));
        body->setSleepingThresholds(0.1f, 0.25f);
        btRigidBody* raw = body.get();
        world->addRigidBody(raw);
        bodies.push_back(raw);
        objects.push_back(std::move(body));
        return raw;
    }

    void Step(int n) {
        // The pusher moves by hand, as kinematic bodies and riders do, then leaves the pile to sleep.
        btTransform t = pusher->getWorldTransform();
        t.setOrigin(n < 200 ? btVector3(-6 + 0.05f * float(n), 1, 0) : btVector3(-6, 1, 40));
        pusher->setWorldTransform(t);
        if (n == 60) // a body leaves mid-run and another comes
            world->removeRigidBody(bodies[2]);
        if (n == 90)
            AddBody(btVector3(0, 6, 0), 900);
        if (n == 120)
            world->addRigidBody(bodies[2]);
        world->stepSimulation(1.0f / 50, 0, 1.0f / 50);
    }
};

void ExpectSameRun(Rig& bullet, Rig& ours) {
    bool slept = false;
    for (int n = 0; n < 400; ++n) {
        bullet.Step(n);
        ours.Step(n);
        ASSERT_EQ(bullet.bodies.size(), ours.bodies.size());
        for (size_t i = 0; i < bullet.bodies.size(); ++i) {
            const btRigidBody& a = *bullet.bodies[i];
            const btRigidBody& b = *ours.bodies[i];
            ASSERT_TRUE(Same(a.getWorldTransform().getOrigin(), b.getWorldTransform().getOrigin()))
                << "body " << i << " at step " << n;
            ASSERT_TRUE(Same(a.getLinearVelocity(), b.getLinearVelocity()))
                << "body " << i << " at step " << n;
            ASSERT_TRUE(Same(a.getAngularVelocity(), b.getAngularVelocity()))
                << "body " << i << " at step " << n;
            ASSERT_EQ(a.getActivationState(), b.getActivationState()) << "body " << i << " at step " << n;
            slept = slept || a.getActivationState() == ISLAND_SLEEPING;
        }
        ASSERT_EQ(bullet.dispatcher.getNumManifolds(), ours.dispatcher.getNumManifolds()) << "step " << n;
    }
    EXPECT_TRUE(slept) << "a body should fall asleep during the run";
}

TEST(BulletWorldTest, StepsBitForBitAsBulletsOwnWorld) {
    Rig bullet(false, false), ours(true, false);
    ExpectSameRun(bullet, ours);
}

TEST(BulletWorldTest, OneBoxBodiesMeetBoxesAsBulletsCompoundsDo) {
    Rig bullet(false, false), ours(false, true);
    ExpectSameRun(bullet, ours);
}

} // namespace
} // namespace qv::test
