/*
 * Checks global engine services by calling them directly: repeatable random numbers, callbacks
 * handed over from another thread, a replaceable clock and layer masks. The last test needs a
 * scene, because it counts physics steps through a component while it varies frame length and time
 * scale.
 */
#include "support/HeadlessScene.h"

#include "engine/core/DeviceClock.h"
#include "engine/core/Dispatch.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

#include <thread>

namespace qv {
namespace {

TEST(RandomTest, SeededRunsRepeatAndRangesHold) {
    Random::Seed(42);
    std::vector<int> first;
    for (int i = 0; i < 100; ++i)
        first.push_back(Random::Range(0, 19));
    Random::Seed(42);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Random::Range(0, 19), first[static_cast<size_t>(i)]);
    bool seenLow = false, seenHigh = false;
    // The range holds seven integers, so 10,000 even draws practically cannot miss either end.
    for (int i = 0; i < 10000; ++i) {
        // The integer form excludes its upper bound, so 3 is the highest result here, while the
        // float form below may return its upper bound.
        const int v = Random::Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        seenLow |= v == -3;
        seenHigh |= v == 3;
        const float f = Random::Range(2.0f, 3.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 3.0f);
    }
    EXPECT_TRUE(seenLow && seenHigh);
    EXPECT_EQ(Random::Range(5, 5), 5) << "empty range";
}

TEST(DispatchTest, CallbacksFromOtherThreadsRunOnTheGameThreadInOrder) {
    std::vector<int> seen;
    const auto gameThread = std::this_thread::get_id();
    bool sameThread = true;
    std::thread t([&] {
        // i is captured by value, because the callbacks run after this loop has ended.
        for (int i = 0; i < 3; ++i)
            Dispatch::Post([&, i] {
                seen.push_back(i);
                sameThread &= std::this_thread::get_id() == gameThread;
            });
    });
    // Joining first means all three callbacks are already posted, so the empty list shows that
    // Post only queues them and Step runs them.
    t.join();
    EXPECT_TRUE(seen.empty());
    FrameLoop::Step(1.0f / 60);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(sameThread);
}

TEST(DeviceClockTest, CanBeReplacedInTests) {
    DeviceClock::Override([] { return 86399; }, [] { return 5.0; });
    EXPECT_EQ(DeviceClock::SecondsOfDay(), 86399);
    EXPECT_EQ(DeviceClock::WallSeconds(), 5.0);
    // The override is global and would otherwise stay in force for later tests.
    DeviceClock::UseRealClock();
    EXPECT_GE(DeviceClock::SecondsOfDay(), 0);
    EXPECT_LT(DeviceClock::SecondsOfDay(), 86400);
}

TEST(LayersTest, NamesAndMasks) {
    EXPECT_EQ(Layers::IndexOf("Ground"), Layers::Ground);
    EXPECT_EQ(Layers::IndexOf("Actors"), Layers::Actors);
    EXPECT_EQ(Layers::Bits({"Ground", "Actors"}), Layers::Bit(Layers::Ground) | Layers::Bit(Layers::Actors));
    LogCapture log;
    EXPECT_EQ(Layers::Bits({"Nope"}), 0u);
    EXPECT_TRUE(log.Contains("Unknown layer \"Nope\""));
}

class FrameLoopTest : public test::HeadlessScene {};

class StepCounter : public Component {
    QV_COMPONENT(StepCounter)
public:
    int steps = 0;
    void OnPhysicsStep() override { ++steps; }
};

TEST_F(FrameLoopTest, FixedStepsFollowScaledTimeWithACap) {
    StepCounter* c = Scene::Create("c")->Add<StepCounter>();
    Frames(50, 0.02f);
    EXPECT_EQ(c->steps, 50);
    // With steps of 0.02 s, 0.05 s gives two steps and leaves 0.01 s.
    Frames(3, 1.0f / 60); // 0.05 s: two steps and a remainder
    EXPECT_EQ(c->steps, 52);
    Time::scale = 0;
    Frames(10, 0.02f);
    EXPECT_EQ(c->steps, 52);
    EXPECT_EQ(Time::frameDelta, 0.0f);
    Time::scale = 1;
    // Five seconds would otherwise need 250 steps in a single frame.
    Frames(1, 5.0f); // a long stall runs at most the cap
    EXPECT_EQ(c->steps, 52 + Time::maxPhysicsStepsPerFrame);
}

} // namespace
} // namespace qv
