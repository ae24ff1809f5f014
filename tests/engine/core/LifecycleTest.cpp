/*
 * Pins down when components get their lifecycle calls and when objects, templates and scenes
 * appear or vanish. Probe appends each hook call as text to the shared list gCalls; a test steps
 * frames and compares that list, often through Only or IndexOf. The fixture empties the list
 * before each test, and tests empty it again when only later calls matter. On an active scene
 * object create and activate run at once, start waits for a frame, and removals and ordinary scene
 * loads wait until a frame ends. Counter and its relatives carry values instead, for the tests of
 * templates and of lookups by type.
 */
#include "support/HeadlessScene.h"

#include "engine/core/Log.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace qv {
namespace {

std::vector<std::string> gCalls;

// Records every lifecycle call as "<object>.<hook>".
class Probe : public Component {
    QV_COMPONENT(Probe)
public:
    int order = 0;
    int ExecutionOrder() const override { return order; }
    void OnCreate() override { Log("create"); }
    void OnActivated() override { Log("activated"); }
    void OnStart() override { Log("start"); }
    void OnFrame() override { Log("frame"); }
    void OnDeactivated() override { Log("deactivated"); }
    void OnRemoved() override { Log("removed"); }
    // Calls are told apart by object name alone, so probes within a test need different names.
    void Log(const char* what) { gCalls.push_back(name() + "." + what); }
};

// Spawns a copy of a template in its first frame.
class Spawner : public Component {
    QV_COMPONENT(Spawner)
public:
    void OnFrame() override {
        // The copy is made in the middle of the frame loop's own pass over components, which is
        // the case under test. The flag keeps later frames from making more copies.
        if (!_done)
            Spawn(*Templates::Get("things/thing"), Vec3(1, 2, 3), Quat(1, 0, 0, 0));
        _done = true;
    }

private:
    bool _done = false;
};

class LifecycleTest : public test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        gCalls.clear();
    }
    // The dot is part of the match: without it, asking for "activated" would also return
    // "a.deactivated". The order of the calls is kept.
    static std::vector<std::string> Only(const std::string& hook) {
        std::vector<std::string> out;
        for (auto& c : gCalls)
            if (c.ends_with("." + hook))
                out.push_back(c);
        return out;
    }
    // Gives the first occurrence, or -1 if the call never happened. A missing start therefore
    // pulls the minimum in the build test down to -1 and makes its comparison fail.
    static int IndexOf(const std::string& call) {
        for (size_t i = 0; i < gCalls.size(); ++i)
            if (gCalls[i] == call)
                return static_cast<int>(i);
        return -1;
    }
};

using ::testing::ElementsAre;

TEST_F(LifecycleTest, SceneBuildCreatesEveryComponentBeforeAnyStart) {
    Scenes::Register("Two", [] {
        Scene::Create("a")->Add<Probe>();
        SceneObject* b = Scene::Create("b");
        b->Add<Probe>();
        Scene::Create("c", &b->transform())->Add<Probe>();
    });
    // LoadNow runs the builder at once, without waiting for the end of a frame.
    ASSERT_TRUE(Scenes::LoadNow("Two"));
    Frames(1);
    const int lastCreate = std::max({IndexOf("a.create"), IndexOf("b.create"), IndexOf("c.create")});
    const int firstStart = std::min({IndexOf("a.start"), IndexOf("b.start"), IndexOf("c.start")});
    ASSERT_GE(lastCreate, 0);
    EXPECT_LT(lastCreate, firstStart);
    EXPECT_LT(IndexOf("a.start"), IndexOf("a.frame"));
    EXPECT_THAT(Only("frame"), ElementsAre("a.frame", "b.frame", "c.frame"));
    EXPECT_EQ(Scenes::activeName(), "Two");
}

TEST_F(LifecycleTest, ExecutionOrderMovesAComponentWithinEveryPhase) {
    Scenes::Register("Ordered", [] {
        SceneObject* car = Scene::Create("car");
        // order is assigned after Add has returned, so the engine must read ExecutionOrder later
        // than the add for it to count.
        car->Add<Probe>()->order = 10; // added first, declared to run later
        Scene::Create("other")->Add<Probe>();
    });
    Scenes::LoadNow("Ordered");
    Frames(1);
    EXPECT_THAT(Only("start"), ElementsAre("other.start", "car.start"));
    EXPECT_THAT(Only("frame"), ElementsAre("other.frame", "car.frame"));
}

// Per-frame hooks reach a component wherever its type overrides them: in a base between it and
// Component, or privately after QV_COMPONENT.
class DrivenBase : public Component {
public:
    void OnPhysicsStep() override { ++steps; }
    int steps = 0;
};
class Driven : public DrivenBase {
    QV_COMPONENT(Driven)
    void OnLateFrame() override { ++lateFrames; }

public:
    int lateFrames = 0;
};
class Silent : public Component {
    QV_COMPONENT(Silent)
};

TEST_F(LifecycleTest, HooksRunWhereverTheTypeOverridesThem) {
    auto* driven = Scene::Create("driven")->Add<Driven>();
    // Six frames of 1/60 s make 0.1 s, which holds five steps of 0.02 s.
    Frames(6); // five 50 Hz steps
    EXPECT_EQ(driven->steps, 5);
    EXPECT_EQ(driven->lateFrames, 6);
    EXPECT_EQ(driven->HookMask(), unsigned(kHookPhysicsStep | kHookLateFrame));
    EXPECT_EQ(Silent().HookMask(), 0u);
    // Probe overrides seven virtual functions, yet only OnFrame sets a bit: the mask covers hooks
    // that run per frame or step, not create, start or removal.
    EXPECT_EQ(Probe().HookMask(), unsigned(kHookFrame));
}

TEST_F(LifecycleTest, AddedAtRunTimeCreatesAtOnceAndStartsBeforeItsFirstFrame) {
    SceneObject* o = Scene::Create("late");
    // The frame is stepped before the add, so the probe joins an object that is already running.
    Frames(1);
    o->Add<Probe>();
    // No frame has passed since Add, so create and activate must have run inside it.
    EXPECT_THAT(gCalls, ElementsAre("late.create", "late.activated"));
    Frames(1);
    EXPECT_THAT(gCalls, ElementsAre("late.create", "late.activated", "late.start", "late.frame"));
}

TEST_F(LifecycleTest, SpawnMidFrameCopiesTheTemplateAndStartsNextFrame) {
    // The object is named after the last part of the path, which is why its copy is later found as
    // "thing".
    SceneObject* t = Templates::Create("things/thing");
    t->tag = "Thing";
    t->Add<Probe>();
    Scene::Create("child", &t->transform())->Add<Probe>();
    Scene::Create("spawner")->Add<Spawner>();
    EXPECT_TRUE(gCalls.empty()) << "template components have no lifecycle";

    Frames(1);
    // Each object is created and activated before its child is created. Neither start nor frame
    // appears, although the spawner's own frame was still running.
    EXPECT_THAT(gCalls, ElementsAre("thing.create", "thing.activated", "child.create", "child.activated"));
    SceneObject* copy = Scene::FindObject("thing");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tag, "Thing");
    EXPECT_EQ(copy->transform().position(), Vec3(1, 2, 3));
    ASSERT_NE(copy->FindChild("child"), nullptr);
    Frames(1);
    EXPECT_THAT(Only("frame"), ElementsAre("thing.frame", "child.frame"));
}

TEST_F(LifecycleTest, DisabledComponentsAndInactiveObjectsGetNoFrames) {
    SceneObject* a = Scene::Create("a");
    Probe* pa = a->Add<Probe>();
    SceneObject* b = Scene::Create("b");
    b->Add<Probe>();
    SceneObject* child = Scene::Create("bchild", &b->transform());
    child->Add<Probe>();
    Frames(1);
    // Clearing after the first frame drops the initial starts, so any start seen later would be a
    // repeated one.
    gCalls.clear();

    pa->SetEnabled(false);
    b->SetActive(false);
    // Deactivating the parent leaves the child's own flag set, which lets the child come back when
    // the parent does.
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    Frames(2);
    EXPECT_TRUE(Only("frame").empty());
    EXPECT_THAT(Only("deactivated"),
                ::testing::UnorderedElementsAre("a.deactivated", "b.deactivated", "bchild.deactivated"));
    gCalls.clear();
    b->SetActive(true);
    Frames(1);
    // The probe on a is still disabled as a component, so reactivating b must not bring it back.
    EXPECT_THAT(Only("frame"), ElementsAre("b.frame", "bchild.frame"));
    EXPECT_TRUE(Only("start").empty()) << "OnStart runs once only";
}

TEST_F(LifecycleTest, InactiveObjectIsCreatedWhenFirstActivated) {
    SceneObject* o = Scene::Create("sleeper");
    // The object is switched off before the component is added; in the other order Add would
    // create the probe at once.
    o->SetActive(false);
    o->Add<Probe>();
    Frames(1);
    EXPECT_TRUE(gCalls.empty());
    o->SetActive(true);
    Frames(1);
    EXPECT_THAT(gCalls, ElementsAre("sleeper.create", "sleeper.activated", "sleeper.start", "sleeper.frame"));
}

TEST_F(LifecycleTest, RemovalIsDeferredToTheEndOfTheFrameAndWeakHandlesGoMissing) {
    SceneObject* o = Scene::Create("doomed");
    Probe* p = o->Add<Probe>();
    Scene::Create("kid", &o->transform())->Add<Probe>();
    Weak<SceneObject> handle = o;
    Weak<Probe> probe = p;
    Frames(1);
    gCalls.clear();

    // Remove only marks the object, so the next step still runs both probes and takes the parent
    // and its child away at its end.
    Remove(o);
    EXPECT_TRUE(handle.exists()) << "still there until the frame ends";
    Frames(1);
    EXPECT_FALSE(handle.exists());
    EXPECT_FALSE(probe.exists());
    EXPECT_EQ(Scene::FindObject("kid"), nullptr);
    EXPECT_EQ(Only("frame").size(), 2u) << "they still run the frame in which Remove was called";
    Frames(1);
    // The count stays at two because the further frame added no calls, not because the list was
    // cleared.
    EXPECT_EQ(Only("frame").size(), 2u);
    EXPECT_THAT(Only("removed"), ::testing::UnorderedElementsAre("doomed.removed", "kid.removed"));
}

TEST_F(LifecycleTest, RemovingTwiceInOneFrameRemovesOnce) {
    SceneObject* o = Scene::Create("twice");
    o->Add<Probe>();
    Scene::Create("child", &o->transform())->Add<Probe>();
    Frames(1);
    gCalls.clear();
    Remove(o);
    Remove(o);
    // The child is already due to go with its parent, so it is requested by two routes. Two
    // removed calls in all means one for each object.
    Remove(o->FindChild("child"));
    Frames(1);
    EXPECT_EQ(Scene::FindObject("twice"), nullptr);
    EXPECT_EQ(Only("removed").size(), 2u);
}

TEST_F(LifecycleTest, TimedRemovalWaitsScaledTime) {
    SceneObject* o = Scene::Create("timed");
    Weak<SceneObject> h = o;
    Remove(o, 0.5f);
    Frames(20); // 0.33 s
    EXPECT_TRUE(h.exists());
    Time::scale = 0;
    // At 1/60 s each, these 100 frames would be 1.67 s of unscaled time, well beyond the delay.
    Frames(100);
    EXPECT_TRUE(h.exists()) << "frozen while paused";
    Time::scale = 1;
    // The scaled total is now 35 frames, or 0.58 s, which passes the 0.5 s delay.
    Frames(15);
    EXPECT_FALSE(h.exists());
}

TEST_F(LifecycleTest, RemovingAComponentKeepsItsObject) {
    SceneObject* o = Scene::Create("o");
    Probe* p = o->Add<Probe>();
    Frames(1);
    Remove(p);
    // The component can still be reached until the frame ends, so the pointer stays usable in
    // between.
    EXPECT_EQ(o->Get<Probe>(), p);
    Frames(1);
    EXPECT_EQ(o->Get<Probe>(), nullptr);
    EXPECT_EQ(Scene::FindObject("o"), o);
}

TEST_F(LifecycleTest, SceneLoadKeepsOnlyKeptObjects) {
    Scenes::Register("First", [] {
        SceneObject* keep = Scene::Create("service");
        keep->Add<Probe>();
        KeepAcrossScenes(keep);
        Scene::Create("local")->Add<Probe>();
    });
    Scenes::Register("Second", [] { Scene::Create("second")->Add<Probe>(); });
    Scenes::LoadNow("First");
    // Three frames move the time since the load away from zero, so the check at the end proves
    // that the second load reset it.
    Frames(3);
    gCalls.clear();

    // Unlike LoadNow, Load only records the request; the frame stepped below carries it out.
    Scenes::Load("Second");
    EXPECT_EQ(Scenes::activeName(), "First") << "takes effect at the end of the frame";
    Frames(1);
    EXPECT_EQ(Scenes::activeName(), "Second");
    EXPECT_NE(Scene::FindObject("service"), nullptr);
    EXPECT_EQ(Scene::FindObject("local"), nullptr);
    EXPECT_NE(Scene::FindObject("second"), nullptr);
    EXPECT_THAT(Only("removed"), ElementsAre("local.removed"));
    EXPECT_EQ(IndexOf("service.create"), -1) << "kept objects are not created again";
    EXPECT_LT(Time::sinceSceneLoad, 1e-9);
}

TEST_F(LifecycleTest, LoadingAnUnknownSceneChangesNothing) {
    LogCapture log;
    Scenes::Register("Here", [] { Scene::Create("x"); });
    Scenes::LoadNow("Here");
    Scenes::Load("Nowhere");
    // A load takes effect at the end of a frame, so the step is needed to show that nothing was
    // left pending.
    Frames(1);
    EXPECT_EQ(Scenes::activeName(), "Here");
    EXPECT_TRUE(log.Contains("There is no scene named \"Nowhere\"", LogLevel::Error));
}

class Counter : public Component {
    QV_COMPONENT(Counter)
public:
    int value = 0;
    // A vector owns separate storage, so it would reveal copies that share data, which a plain int
    // could not.
    std::vector<int> history;
};

// A deferred template is made once, by whichever use comes first, and until then is only its root.
TEST_F(LifecycleTest, DeferredTemplateIsMadeOnceByItsFirstUse) {
    // Each entry is one way of touching the template first. The lambdas capture nothing, so they
    // convert to plain function pointers.
    const struct {
        const char* use;
        SceneObject* (*look)(SceneObject* root); // returns the part the use found
    } uses[] = {
        {"Get", [](SceneObject*) { return Templates::Get("maps/lazy")->FindChild("part"); }},
        {"Spawn", [](SceneObject* root) { return Spawn(*root)->FindChild("part"); }},
        {"FindChild", [](SceneObject* root) { return root->FindChild("part"); }},
        {"GetInChildren",
         [](SceneObject* root) {
             Counter* c = root->GetInChildren<Counter>(true);
             return c ? &c->object() : nullptr;
         }},
    };
    for (const auto& u : uses) {
        SCOPED_TRACE(u.use);
        // Each use starts from a clean state, or a template already filled by the previous entry
        // would make the test meaningless.
        Reset();
        int fills = 0;
        SceneObject* root = Templates::CreateDeferred("maps/lazy", [&fills](SceneObject& r) {
            ++fills;
            Scene::Create("part", &r.transform())->Add<Counter>()->value = 5;
        });
        // Find returns the root without filling it, unlike Get, so it can be used to check that
        // nothing has been made yet.
        EXPECT_EQ(Templates::Find("maps/lazy"), root);
        EXPECT_EQ(root->transform().childCount(), 0) << "nothing is made before it is needed";
        EXPECT_EQ(fills, 0);
        SceneObject* part = u.look(root);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->Get<Counter>()->value, 5);
        // This is a second use of a filled template: running the callback again would raise fills
        // to two and add another part.
        Spawn(*Templates::Get("maps/lazy"));
        EXPECT_EQ(fills, 1);
        EXPECT_EQ(root->transform().childCount(), 1);
    }
}

TEST_F(LifecycleTest, ReplacedOrClearedDeferredTemplateIsNeverMade) {
    int fills = 0;
    Templates::CreateDeferred("maps/lazy", [&fills](SceneObject&) { ++fills; });
    // Creating a template under the same path drops the pending callback, so spawning the new one
    // must not run it.
    SceneObject* again = Templates::Create("maps/lazy");
    Spawn(*again);
    Templates::CreateDeferred("maps/other", [&fills](SceneObject&) { ++fills; });
    Templates::Clear();
    EXPECT_EQ(Templates::Get("maps/other"), nullptr);
    EXPECT_EQ(fills, 0);
}

TEST_F(LifecycleTest, TemplateCopiesAreIndependent) {
    SceneObject* t = Templates::Create("vehicles/Car");
    t->Add<Counter>()->value = 1;
    // The copy takes the values at the moment of the spawn: this one keeps 1, and the one made
    // after the change gets 2.
    SceneObject* first = Spawn(*t);
    t->Get<Counter>()->value = 2;
    SceneObject* second = Spawn(*t);
    first->Get<Counter>()->history.push_back(7);

    EXPECT_EQ(first->Get<Counter>()->value, 1) << "changing the template changes later copies only";
    EXPECT_EQ(second->Get<Counter>()->value, 2);
    EXPECT_TRUE(second->Get<Counter>()->history.empty());
    EXPECT_TRUE(t->Get<Counter>()->history.empty());
    EXPECT_EQ(Templates::Get("vehicles/Car"), t);
    EXPECT_EQ(t->name, "Car");
    // Three Counters exist at this point, but the template's own is not counted.
    EXPECT_EQ(Scene::FindAll<Counter>().size(), 2u) << "templates are not in the scene";
}

// A lookup by type sees the scene as it is now: a component added this frame (not yet started),
// none removed, none from a cleared scene, and interfaces as well as classes.
struct Marked {
    virtual ~Marked() = default;
};
// Marked does not derive from Component, so a lookup for it has to cross from one base of this
// class to the other.
class MarkedCounter : public Counter, public Marked {
    QV_COMPONENT(MarkedCounter)
};

TEST_F(LifecycleTest, LookupsByTypeFollowAdditionsRemovalsAndClears) {
    SceneObject* a = Scene::Create("a");
    a->Add<Counter>();
    EXPECT_EQ(Scene::FindAll<Counter>().size(), 1u);
    Frames(1);
    // Asking again must neither list the same component twice nor lose it.
    EXPECT_EQ(Scene::FindAll<Counter>().size(), 1u) << "unchanged between frames";
    SceneObject* b = Scene::Create("b");
    auto* marked = b->Add<MarkedCounter>();
    // No frame has run since the add, so a result kept from the lookup above would be out of date
    // here.
    EXPECT_EQ(Scene::FindAll<Counter>().size(), 2u) << "added in this frame";
    EXPECT_EQ(Scene::FindFirst<Marked>(), marked) << "through an interface";
    Remove(a);
    Frames(1);
    ASSERT_EQ(Scene::FindAll<Counter>().size(), 1u) << "removed at the end of the frame";
    EXPECT_EQ(Scene::FindFirst<Counter>(), marked);
    Scene::Clear();
    EXPECT_TRUE(Scene::FindAll<Counter>().empty());
    // Passing true includes inactive objects, so this also rules out one that was left behind
    // switched off.
    EXPECT_EQ(Scene::FindFirst<Marked>(true), nullptr);
}

TEST_F(LifecycleTest, FindFirstSkipsInactiveUnlessAsked) {
    SceneObject* o = Scene::Create("hidden");
    o->Add<Counter>();
    o->SetActive(false);
    EXPECT_EQ(Scene::FindFirst<Counter>(), nullptr);
    EXPECT_NE(Scene::FindFirst<Counter>(true), nullptr);
    // The starting object is itself subject to the filter: its own component is skipped while it
    // is inactive.
    EXPECT_EQ(o->GetInChildren<Counter>(), nullptr);
    EXPECT_NE(o->GetInChildren<Counter>(true), nullptr);
}

} // namespace
} // namespace qv
