// The input router delivers a human's controls once per fixed step: a held steering key ramps, and
// its release eases back, through the same steering at every step whatever the frame rate, and a
// respawn press is delivered once, on the same step, whether its frame ran several steps or none.

#include "game/kit/InputRouter.h"

#include "ai/AITestCar.h"
#include "support/HeadlessScene.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::game {
namespace {

using test::TestCar;

/// What the car holds after each step's inputs (after the router and the car base's own step).
class StepLog : public Component {
    QV_COMPONENT(StepLog)
public:
    Weak<TestCar> car;
    std::vector<float> steering;
    std::vector<int> respawns;
    int ExecutionOrder() const override { return 10; }
    void OnPhysicsStep() override {
        if (const TestCar* c = car.get()) {
            steering.push_back(c->CurrentSteeringAmount);
            respawns.push_back(c->respawns);
        }
    }
};

class InputRouterTest : public qv::test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        Input::Reset();
    }
    void TearDown() override {
        HeadlessScene::TearDown();
        Input::Reset();
    }
    /// Left held from the start to 0.2 s, R tapped at 0.4 s, 0.8 s in all, at `fps` frames a second.
    static StepLog Drive(int fps) {
        Reset();
        Input::Reset();
        ScriptedInput device;
        Scene::Create("InputRouter")->Add<InputRouter>();
        SceneObject* o = Scene::Create("Human");
        auto* car = o->Add<TestCar>();
        auto* log = o->Add<StepLog>();
        log->car = car;
        const float dt = 1.0f / static_cast<float>(fps);
        FrameLoop::Step(dt); // starts
        FrameLoop::ResetAccumulator();
        car->EnableControls(0);
        log->steering.clear();
        log->respawns.clear();
        device.PressKey(Key::Left);
        for (int f = 0; f < fps * 8 / 10; ++f) {
            if (f == fps / 5)
                device.ReleaseKey(Key::Left);
            if (f == fps * 2 / 5)
                device.TapKey(Key::R);
            FrameLoop::Step(dt);
        }
        return *log;
    }
};

TEST_F(InputRouterTest, HeldKeysAndARespawnPressGiveTheSameStepsAtEveryFrameRate) {
    const StepLog at60 = Drive(60);
    ASSERT_GE(at60.steering.size(), 39u);
    // The ramp reaches -0.6 at 0.18 s (0.3 s to full lock), the release eases back to 0 in 0.25 s.
    EXPECT_NEAR(at60.steering[8], -0.6f, 1e-5f);
    EXPECT_EQ(at60.steering[24], 0.0f);
    EXPECT_EQ(at60.respawns.back(), 1) << "one respawn per press";
    EXPECT_EQ(at60.respawns[19], 0);
    EXPECT_EQ(at60.respawns[20], 1) << "in the first step after the press";
    for (const int fps : {20, 25, 50, 100, 120, 240}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        const StepLog r = Drive(fps);
        const size_t n = std::min(r.steering.size(), at60.steering.size());
        ASSERT_GE(n, 39u);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(r.steering[i], at60.steering[i]) << "step " << i;
            EXPECT_EQ(r.respawns[i], at60.respawns[i]) << "step " << i;
        }
    }
}

} // namespace
} // namespace qv::game
