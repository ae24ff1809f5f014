/*
 * Drives coroutine sequences on components through simulated frames and compares the marks they
 * leave with the frames in which they should have resumed. Stepper holds one small sequence for
 * each kind of wait; a test makes one, starts a sequence, advances the scene with Frames and reads
 * marks. Other components start sequences from within a running one or log the phases of a frame.
 * The timed tests count on a frame of 1/60 s, so changing that step means working out their frame
 * counts again.
 */
#include "support/HeadlessScene.h"

#include <string>
#include <vector>

namespace qv {
namespace {

// Runs a scripted sequence and records the frame at which each step resumed.
class Stepper : public Component {
    QV_COMPONENT(Stepper)
public:
    std::vector<uint64_t> marks;
    // While() reads this afresh through its captured this pointer, so a test ends the wait by
    // clearing it between frames.
    bool flag = true;

    Sequence Frames() {
        marks.push_back(Time::frameCount);
        co_await NextFrame();
        marks.push_back(Time::frameCount);
        co_await NextFrame();
        marks.push_back(Time::frameCount);
    }
    Sequence Scaled(double s) {
        co_await WaitSeconds(s);
        marks.push_back(Time::frameCount);
    }
    Sequence Real(double s) {
        co_await WaitRealSeconds(s);
        marks.push_back(Time::frameCount);
    }
    Sequence While() {
        co_await WaitWhile([this] { return flag; });
        marks.push_back(Time::frameCount);
    }
    // Leaves a fixed number instead of a frame, so that marks shows how inner and outer steps
    // interleave.
    Sequence Inner() {
        co_await WaitSeconds(0.1);
        marks.push_back(100);
    }
    Sequence Outer() {
        co_await Inner();
        marks.push_back(200);
        co_await Inner();
        marks.push_back(300);
    }
    // Marks before it waits: starting it leaves one mark at once and each later frame adds one, so
    // a count that stands still means it was stopped.
    Sequence Forever() {
        for (;;) {
            marks.push_back(Time::frameCount);
            co_await NextFrame();
        }
    }
};

class SequenceTest : public test::HeadlessScene {
protected:
    // Advances one frame itself, so a test that needs the current frame number must read it after
    // this call.
    Stepper* Make() {
        SceneObject* o = Scene::Create("s");
        Stepper* s = o->Add<Stepper>();
        HeadlessScene::Frames(1);
        return s;
    }
};

TEST_F(SequenceTest, FrameWaitsResumeOnceOnEachLaterFrame) {
    Stepper* s = Make();
    const uint64_t f0 = Time::frameCount;
    s->StartSequence(s->Frames());
    EXPECT_EQ(s->marks, std::vector<uint64_t>{f0}) << "runs at once up to its first wait";
    // One frame more than the two waits need: the third shows that a finished sequence adds
    // nothing.
    Frames(3);
    EXPECT_EQ(s->marks, (std::vector<uint64_t>{f0, f0 + 1, f0 + 2}));
    EXPECT_EQ(s->runningSequences(), 0);
}

// A sequence that starts other components' first sequences while the sequences run: the one whose
// turn comes later in the frame is resumed in this same frame, the one whose turn has passed waits
// for the next.
class Starter : public Component {
    QV_COMPONENT(Starter)
public:
    Stepper* before = nullptr;
    Stepper* after = nullptr;
    Sequence StartOthers() {
        co_await NextFrame();
        for (Stepper* s : {before, after}) {
            // The flag is still true here, so While() runs up to its wait and stays there;
            // clearing it first would leave nothing to wait for.
            s->StartSequence(s->While());
            s->flag = false; // free to go at its next turn
        }
    }
};

class Ordered : public Stepper {
    QV_COMPONENT(Ordered)
public:
    int order = 0;
    int ExecutionOrder() const override { return order; }
};

TEST_F(SequenceTest, FirstSequencesStartedWhileSequencesRunKeepTheRunOrder) {
    auto* before = Scene::Create("before")->Add<Ordered>();
    before->order = -1;
    auto* after = Scene::Create("after")->Add<Ordered>();
    after->order = 1;
    // Created last on purpose: by creation order both others would have had their turn already, so
    // only ExecutionOrder() can put "after" behind the starter.
    auto* starter = Scene::Create("starter")->Add<Starter>();
    starter->before = before;
    starter->after = after;
    HeadlessScene::Frames(1);
    starter->StartSequence(starter->StartOthers());
    HeadlessScene::Frames(1);
    const uint64_t f = Time::frameCount;
    EXPECT_EQ(after->marks, std::vector<uint64_t>{f}) << "resumed in its turn of the same frame";
    EXPECT_TRUE(before->marks.empty()) << "its turn had passed";
    HeadlessScene::Frames(1);
    EXPECT_EQ(before->marks, std::vector<uint64_t>{f + 1});
}

TEST_F(SequenceTest, ScaledWaitsFreezeAtTimeScaleZeroRealWaitsDoNot) {
    Stepper* scaled = Make();
    Stepper* real = Make();
    scaled->StartSequence(scaled->Scaled(0.5));
    real->StartSequence(real->Real(0.5));
    Time::scale = 0;
    Frames(60); // a full real second, paused
    EXPECT_TRUE(scaled->marks.empty());
    EXPECT_EQ(real->marks.size(), 1u);
    Time::scale = 1;
    // 30 frames would be exactly 0.5 s, where rounding could decide, so the test looks on either
    // side: 29/60 = 0.483 s is too early, 31/60 = 0.517 s is past it.
    Frames(29);
    EXPECT_TRUE(scaled->marks.empty()) << "0.483 s of game time so far";
    Frames(2);
    EXPECT_EQ(scaled->marks.size(), 1u);
}

TEST_F(SequenceTest, WaitWhileResumesOnTheFrameTheConditionClears) {
    Stepper* s = Make();
    s->StartSequence(s->While());
    Frames(5);
    EXPECT_TRUE(s->marks.empty());
    s->flag = false;
    Frames(1);
    EXPECT_EQ(s->marks.size(), 1u);
}

TEST_F(SequenceTest, AwaitedSequencesRunAsSubSteps) {
    Stepper* s = Make();
    s->StartSequence(s->Outer());
    // The 0.1 s wait is 6 frames, and the seventh leaves room for rounding. Outer goes on as soon
    // as Inner ends, so 100 and 200 are both there before the second Inner has finished.
    Frames(7); // 0.117 s
    EXPECT_EQ(s->marks, (std::vector<uint64_t>{100, 200}));
    Frames(7);
    EXPECT_EQ(s->marks, (std::vector<uint64_t>{100, 200, 100, 300}));
}

TEST_F(SequenceTest, StoppedOnDestroyDeactivateAndStopAll) {
    struct Case {
        const char* what;
        void (*stop)(Stepper*);
    };
    const Case cases[] = {
        {"object removed", [](Stepper* s) { Remove(&s->object()); }},
        {"object deactivated", [](Stepper* s) { s->object().SetActive(false); }},
        {"component disabled", [](Stepper* s) { s->SetEnabled(false); }},
        {"StopAll", [](Stepper* s) { s->StopAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stepper* s = Make();
        Weak<Stepper> alive = s;
        s->StartSequence(s->Forever());
        Frames(2);
        const size_t before = s->marks.size();
        c.stop(s);
        Frames(3);
        // Removing the object destroys the component, so s may be used only while the weak handle
        // still finds it.
        if (alive) {
            EXPECT_EQ(s->marks.size(), before);
            EXPECT_EQ(s->runningSequences(), 0);
            // Undoes whichever stop the case used, so that the sequence would have every chance to
            // run again.
            s->object().SetActive(true);
            s->SetEnabled(true);
            Frames(2);
            EXPECT_EQ(s->marks.size(), before) << "a stopped sequence does not come back";
        }
        Reset();
    }
}

// Writes down, in order, what ran in each phase of a frame.
class PhaseLog : public Component {
    QV_COMPONENT(PhaseLog)
public:
    std::vector<std::string> phases;
    void OnPhysicsStep() override { phases.push_back("physics"); }
    void OnFrame() override { phases.push_back("frame"); }
    void OnLateFrame() override { phases.push_back("late"); }
    Sequence Resumes() {
        for (;;) {
            // Waits before its first entry, so starting it logs nothing and each "sequence" entry
            // is a real resume.
            co_await NextFrame();
            phases.push_back("sequence");
        }
    }
};

TEST_F(SequenceTest, SequencesResumeAfterTheFrameStepAndBeforeTheLateStep) {
    // A sequence reads what this frame's steps wrote (a countdown sees the race's frame), and the late
    // step sees what the sequence changed (a camera follows what it moved).
    auto* log = Scene::Create("log")->Add<PhaseLog>();
    HeadlessScene::Frames(1);
    log->StartSequence(log->Resumes());
    // Drops what the warm-up frame logged, leaving just the frame under test.
    log->phases.clear();
    // A frame as long as one physics step, so that "physics" appears exactly once.
    HeadlessScene::Frames(1, Time::physicsStep);
    EXPECT_EQ(log->phases, (std::vector<std::string>{"physics", "frame", "sequence", "late"}));
}

TEST_F(SequenceTest, StartingOnAnInactiveComponentIsRefused) {
    Stepper* s = Make();
    s->SetEnabled(false);
    // Forever() would mark at once if it ran, so the empty marks show that the refused sequence
    // never began.
    EXPECT_EQ(s->StartSequence(s->Forever()), 0u);
    EXPECT_TRUE(s->marks.empty());
}

} // namespace
} // namespace qv
