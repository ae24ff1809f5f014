#pragma once
// Test fixture for the drive model: real car templates from the content, on a flat test ground or on
// a real map, stepped frame by frame at 60 frames per second with the game's 50 Hz physics step.

#include "engine/core/FrameLoop.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/prefs/PrefStore.h"
#include "game/car/CarController.h"
#include "game/car/KitDrive.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/kit/VehicleAI.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qv::game::test {

class DriveFixture : public ::testing::Test {
protected:
    // Content templates are built once per process and kept: the fixture clears the scene only.
    static void SetUpTestSuite() {
        ASSERT_TRUE(Content::EnsureTemplates());
        RegisterGameScenes();
    }
    void SetUp() override {
        Scene::Clear();
        Physics::Reset();
        kitdrive::SetUpWorldPhysics();
        Time::Reset();
        FrameLoop::ResetAccumulator();
        PrefStore::Main().Reset();
    }
    void TearDown() override { Scene::Clear(); }

    /// A wide flat slab on the "Ground" layer with its top at y = 0, tagged `tag`.
    static SceneObject* FlatGround(Vec3 center = Vec3(0), const std::string& tag = "", float size = 2000) {
        SceneObject* g = Scene::Create("TestGround");
        g->layer = Layers::Ground;
        g->tag = tag;
        g->transform().SetPosition(center - Vec3(0, 0.5f, 0));
        g->Add<BoxCollider>()->size = Vec3(size, 1, size);
        return g;
    }
    /// The wheeled car of catalogue index `index` at `position`, facing +Z turned by `yawDegrees`.
    static CarController& SpawnCar(int index, Vec3 position = Vec3(0, 0.2f, 0), float yawDegrees = 0) {
        const CarSummary& summary = Content::Cars().at(static_cast<size_t>(index));
        const SceneObject* tmpl = Templates::Get("vehicles/" + summary.objectName);
        EXPECT_NE(tmpl, nullptr);
        EXPECT_EQ(summary.model, "wheeled") << "car " << index << " has another drive model";
        SceneObject* car = Spawn(*tmpl, position, EulerDegrees(0, yawDegrees, 0));
        return *car->Get<CarController>();
    }
    /// The car of catalogue index `index`, whatever its drive model.
    static BaseController& SpawnRacer(int index, Vec3 position = Vec3(0, 0.2f, 0), float yawDegrees = 0) {
        const SceneObject* tmpl =
            Templates::Get("vehicles/" + Content::Cars().at(static_cast<size_t>(index)).objectName);
        EXPECT_NE(tmpl, nullptr);
        SceneObject* car = Spawn(*tmpl, position, EulerDegrees(0, yawDegrees, 0));
        return *car->Get<BaseController>();
    }
    /// Index of the first catalogue car whose drive model is `model` ("wheeled", "hover", "solid").
    static int FirstCarOfModel(const std::string& model) {
        for (const CarSummary& c : Content::Cars())
            if (c.model == model)
                return c.index;
        ADD_FAILURE() << "no " << model << " car in the catalogue";
        return 0;
    }
    /// Spawns the map template of `index` ("maps/mapNN").
    static SceneObject* SpawnMap(int index) {
        char path[32];
        std::snprintf(path, sizeof path, "maps/map%02d", index);
        const SceneObject* tmpl = Templates::Get(path);
        EXPECT_NE(tmpl, nullptr) << path;
        return tmpl ? Spawn(*tmpl) : nullptr;
    }
    /// A fresh world (scene, physics, clocks and frame loop reset) holding map `index`.
    static SceneObject* FreshMap(int index) {
        Scene::Clear();
        Physics::Reset();
        kitdrive::SetUpWorldPhysics();
        Time::Reset();
        FrameLoop::ResetAccumulator();
        return SpawnMap(index);
    }
    /// The AI's path round a spawned map: its waypoints in order.
    static std::vector<Vec3> Waypoints(const SceneObject& map) {
        std::vector<Vec3> path;
        for (const Transform* t : map.FindChild("AIWaypoints")->transform().children())
            path.push_back(t->position());
        return path;
    }
    /// The car of catalogue index `index` on the first grid slot, its AI driver on and following `path`.
    static VehicleAI& BotOnGrid(int index, const std::vector<Vec3>& path) {
        BaseController& car = SpawnRacer(index, Content::StartPositions().at(0),
                                         static_cast<float>(Content::StartAngleDegree()));
        auto* ai = car.Get<VehicleAI>();
        ai->SetWaypoints(path);
        ai->Active = true;
        car.EnableControls(-1);
        return *ai;
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            FrameLoop::Step(1.0f / 60);
    }
    static void Seconds(float s) { Frames(static_cast<int>(s * 60 + 0.5f)); }
    /// Runs `s` seconds, writing the pedal and steering every frame the way a held control does.
    static void Hold(BaseController& car, float gas, float steer, float s) {
        const int n = static_cast<int>(s * 60 + 0.5f);
        for (int i = 0; i < n; ++i) {
            car.VerticalPosition(gas);
            car.HorizontalPosition(steer);
            FrameLoop::Step(1.0f / 60);
        }
    }
    static float Heading(const BaseController& car) { return car.transform().eulerAngles().y; }
    static float ForwardSpeed(const BaseController& car) {
        return glm::dot(car.body()->velocity(), car.transform().forward());
    }
};

} // namespace qv::game::test
