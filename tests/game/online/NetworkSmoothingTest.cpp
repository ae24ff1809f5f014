// Motion smoothing of a car driven on another device: the step-size rule, the glide towards the last
// position received, the jump when the copy is too far off, and the owner's car left alone.

#include "game/online/NetworkSmoothing.h"

#include "support/HeadlessScene.h"

#include "engine/core/Dispatch.h"
#include "engine/net/client/LoopbackRooms.h"
#include "engine/net/client/NetView.h"
#include "engine/net/client/RoomService.h"

#include <gtest/gtest.h>

namespace qv::game {
namespace {

TEST(NetworkSmoothingRule, StepSpeedFollowsTheIntervalAndTheStepsTakenTowardsTheTarget) {
    struct Case {
        float interval; // seconds between two changes of the target
        int counter;
        float divisor;
        float speed;
        int counterAfter;
    };
    const float step = 0.02f;
    const Case cases[] = {
        {0, 0, 10, 1, 0},                     // no interval measured yet: snap
        {0.06f, 0, 10, 1.0f / 3 / 10, 1},     // three steps between updates
        {0.06f, 1, 10, 1.0f / 2 / 10, 2},     // one of them taken
        {0.06f, 3, 10, 1.0f / 1 / 10, 2},     // the interval used up: the counter steps back
        {0.06f, 0, 1.9f, 1.0f / 3 / 1.9f, 1}, // rotation's divisor
        {0.01f, 0, 1.9f, 1, 1},               // more than a whole step: never above 1
        {-0.02f, 0, 10, 1, 0},                // no sensible interval: snap
    };
    for (const Case& c : cases) {
        int counter = c.counter;
        EXPECT_NEAR(NetworkSmoothing::StepSpeed(c.interval, counter, c.divisor, step), c.speed, 1e-6f)
            << "interval " << c.interval << " counter " << c.counter;
        EXPECT_EQ(counter, c.counterAfter) << "interval " << c.interval << " counter " << c.counter;
    }
}

class NetworkSmoothingTest : public test::HeadlessScene {
protected:
    static constexpr float kStep = 0.02f;

    void SetUp() override {
        HeadlessScene::SetUp();
        RoomService::Reset();
        Dispatch::Clear();
        RoomService::UseLoopback(&rooms);
        ASSERT_TRUE(RoomService::Connect("1.0"));
        for (int i = 0; i < 20 && !RoomService::isConnected(); ++i)
            Frames(1, kStep);
        RoomService::CreateRoom({2, {{"Mode", "T"}}});
        for (int i = 0; i < 20 && !RoomService::inRoom(); ++i)
            Frames(1, kStep);
        ASSERT_TRUE(RoomService::inRoom());
    }
    void TearDown() override {
        Scene::Clear();
        RoomService::Reset();
        Dispatch::Clear();
        HeadlessScene::TearDown();
    }
    /// A car copy owned by another member (or this one), at the origin.
    NetworkSmoothing* Car(bool mine = false) {
        SceneObject* o = Scene::Create("Car");
        o->Add<NetView>()->AssignObjectView(mine ? 1001 : 2001, mine ? 1 : 2, mine);
        auto* s = o->Add<NetworkSmoothing>();
        Frames(1, kStep); // its start step
        return s;
    }
    /// One physics step, after `position` arrived in the stream (when given).
    static void StepWith(NetworkSmoothing& s, std::optional<Vec3> position = std::nullopt) {
        if (position) {
            NetStream stream(false, {*position, s.transform().rotation()});
            s.OnNetStream(stream);
        }
        Frames(1, kStep);
    }
    static float X(const NetworkSmoothing& s) { return s.transform().position().x; }
    /// Small updates every fourth step until the interval between them is measured: 3 steps.
    static void Settle(NetworkSmoothing& s) {
        for (int k = 1; k <= 3; ++k) {
            StepWith(s, Vec3(0.1f * static_cast<float>(k), 0, 0));
            for (int i = 0; i < 3; ++i)
                StepWith(s);
        }
    }

    LoopbackRooms rooms;
};

TEST_F(NetworkSmoothingTest, BeforeAnIntervalIsKnownTheCopySnapsToTheValue) {
    NetworkSmoothing* s = Car();
    StepWith(*s, Vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(X(*s), 1);
}

TEST_F(NetworkSmoothingTest, UpdatesEveryFourthStepGlideAThirtiethThenATwentiethOfTheWay) {
    NetworkSmoothing* s = Car();
    EXPECT_EQ(s->khoangCachTeleport, 2);
    Settle(*s);
    EXPECT_NEAR(s->timeLerpPos2, 3 * kStep, 1e-5f) << "three steps without news between two values";
    const float x0 = X(*s);
    StepWith(*s, Vec3(x0 + 1, 0, 0));
    const float x1 = x0 + 1.0f / 30;
    EXPECT_NEAR(X(*s), x1, 1e-4f);
    StepWith(*s);
    EXPECT_NEAR(X(*s), x1 + (x0 + 1 - x1) * 0.05f, 1e-4f);
}

TEST_F(NetworkSmoothingTest, ACopyStillMoreThanTwoOffAfterTheStepOfANewValueJumpsAtTheNext) {
    struct Case {
        float gap;
        bool jumps;
    };
    for (const Case c : {Case{10, true}, Case{2.05f, false}}) {
        NetworkSmoothing* s = Car();
        Settle(*s);
        const float x0 = X(*s);
        StepWith(*s, Vec3(x0 + c.gap, 0, 0));
        EXPECT_NEAR(X(*s), x0 + c.gap / 30, 1e-4f) << c.gap;
        EXPECT_EQ(s->isTeleport, c.jumps) << c.gap;
        StepWith(*s);
        if (c.jumps)
            EXPECT_FLOAT_EQ(X(*s), x0 + c.gap);
        else
            EXPECT_LT(X(*s), x0 + c.gap * 0.2f) << "a gap of 2 or less is only smoothed";
        Remove(&s->object());
        Frames(1, kStep);
    }
}

TEST_F(NetworkSmoothingTest, TheOwnersCarIsNeverMovedAndWritesItsPoseInOrder) {
    NetworkSmoothing* s = Car(true);
    s->transform().SetPosition(Vec3(4, 0, 0));
    StepWith(*s, Vec3(9, 0, 0));
    StepWith(*s);
    EXPECT_FLOAT_EQ(X(*s), 4);
    NetStream out(true);
    s->OnNetStream(out);
    ASSERT_EQ(out.values().size(), 2u) << "position and rotation; scale is off";
    EXPECT_TRUE(std::holds_alternative<Vec3>(out.values()[0]));
    EXPECT_TRUE(std::holds_alternative<Quat>(out.values()[1]));
    EXPECT_EQ(std::get<Vec3>(out.values()[0]), Vec3(4, 0, 0)) << "no body, no velocity to extrapolate";
}

} // namespace
} // namespace qv::game
