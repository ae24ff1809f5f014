/*
 * Gives physics tests a clean world, builders for simple objects and a recorder for callbacks. A
 * test builds objects with Ground(), Box() or Ball(), attaches an EventLog through Listen(),
 * advances time with Steps() and then reads the recorded lines or the transforms. The scene and
 * the physics world are separate states, so both have to be reset between cases; ResetAll() does
 * that in one call.
 */
#pragma once
// Headless scene with a fresh physics world, stepped one fixed step per frame, and builders for the
// small worlds the physics tests use.

#include "support/HeadlessScene.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/SphereCollider.h"

#include <string>
#include <vector>

namespace qv::test {

// Seconds of simulated time per frame. Step counts in the tests build on it: Steps(50) is one
// second.
inline constexpr float kStep = 0.02f;

/// Writes every physics callback it gets as "<event> <own object> <other collider's object>".
class EventLog : public Component {
    QV_COMPONENT(EventLog)
public:
    // Neither vector is owned. Both must stay alive while the object is being stepped; a null
    // pointer turns that kind of recording off.
    std::vector<std::string>* lines = nullptr;
    std::vector<Contact>* contacts = nullptr;

    void OnSensorEnter(Collider& other) override { Add("enter", other); }
    void OnSensorStay(Collider& other) override { Add("stay", other); }
    void OnSensorExit(Collider& other) override { Add("exit", other); }
    void OnContact(const Contact& c) override {
        Add("contact", *c.collider);
        if (contacts)
            contacts->push_back(c);
    }

private:
    void Add(const char* what, Collider& other) {
        if (lines)
            lines->push_back(std::string(what) + " " + object().name + " " + other.object().name);
    }
};

class PhysicsScene : public HeadlessScene {
public:
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        // Physics state outlives the scene, so it is reset here and again in TearDown() to keep
        // bodies and layer rules from reaching the next test.
        Physics::Reset();
    }
    void TearDown() override {
        HeadlessScene::TearDown();
        Physics::Reset();
    }

public:
    /// Runs `n` fixed steps (one per frame).
    static void Steps(int n) { Frames(n, kStep); }
    static void ResetAll() {
        Reset();
        Physics::Reset();
    }

    /// A flat square of ground at height y made of a grid of triangles, on the "Ground" layer.
    static SceneObject* Ground(float halfSize = 50, float y = 0, int cells = 4) {
        SceneObject* g = Scene::Create("Ground");
        g->layer = Layers::Ground;
        g->transform().SetPosition({0, y, 0});
        auto* mesh = g->Add<MeshCollider>();
        const float step = 2 * halfSize / float(cells);
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                mesh->vertices.push_back({-halfSize + step * float(x), 0, -halfSize + step * float(z)});
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                // Vertices lie row by row, cells + 1 to a row. With 4 cells, the cell at x = 1, z
                // = 2 starts at 2 * 5 + 1 = 11 and gives triangles 11, 16, 12 and 12, 16, 17. This
                // winding makes the faces point up; reversing it would turn the one-sided ground
                // over.
                const uint32_t i = uint32_t(z * (cells + 1) + x);
                const uint32_t w = uint32_t(cells + 1);
                mesh->indices.insert(mesh->indices.end(), {i, i + w, i + 1, i + 1, i + w, i + w + 1});
            }
        return g;
    }
    static SceneObject* Box(const std::string& name, Vec3 pos, Vec3 size, float mass = 1,
                            bool sensor = false) {
        SceneObject* o = Scene::Create(name);
        o->transform().SetPosition(pos);
        auto* box = o->Add<BoxCollider>();
        box->size = size;
        box->isSensor = sensor;
        // A mass of 0 or less adds no PhysicsBody, which leaves a static collider. Ball() follows
        // the same rule.
        if (mass > 0)
            o->Add<PhysicsBody>()->mass = mass;
        return o;
    }
    static SceneObject* Ball(const std::string& name, Vec3 pos, float radius = 0.5f, float mass = 1) {
        SceneObject* o = Scene::Create(name);
        o->transform().SetPosition(pos);
        o->Add<SphereCollider>()->radius = radius;
        if (mass > 0)
            o->Add<PhysicsBody>()->mass = mass;
        return o;
    }
    static EventLog* Listen(SceneObject* o, std::vector<std::string>& lines,
                            std::vector<Contact>* contacts = nullptr) {
        auto* l = o->Add<EventLog>();
        l->lines = &lines;
        l->contacts = contacts;
        return l;
    }
};

} // namespace qv::test
