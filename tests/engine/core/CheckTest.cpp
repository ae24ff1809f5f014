// The engine's checks (QV_CHECK, QV_ASSERT) and the weak handles' slot table they guard.

#include "engine/core/Check.h"

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Weak.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

// Puts the check macros in small functions that set a flag or return a value after the check, so a
// test can see from outside whether the function went on, and reads what was logged through a
// LogCapture. The slot test frees one tracked object and creates another to show that a handle to
// the first finds nothing. Death tests cover the assertions, in builds without NDEBUG.
constexpr int kHalveCheckLine = __LINE__ + 2;
int Halve(int value, bool& ran) {
    QV_CHECK_OR(value % 2 == 0, -1, "{} is odd", value);
    ran = true;
    return value / 2;
}

// The check must stay exactly two lines below this one: its line number is part of the logged
// text, so a line added in between makes the expected number wrong.
constexpr int kTouchCheckLine = __LINE__ + 2;
void Touch(bool ok, bool& ran) {
    QV_CHECK(ok, "not touched");
    ran = true;
}

bool Load(bool ok) {
    QV_CHECK_ERR_OR(ok, false, "nothing to load");
    return true;
}

TEST(CheckTest, AnErrorCheckLogsAtErrorLevel) {
    LogCapture log;
    EXPECT_TRUE(Load(true));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_FALSE(Load(false));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("CheckTest.cpp:", LogLevel::Error));
}

TEST(CheckTest, AFailedCheckWarnsWithFileAndLineThenReturns) {
    LogCapture log;
    bool ran = false;
    EXPECT_EQ(Halve(8, ran), 4);
    EXPECT_TRUE(ran);
    EXPECT_EQ(log.Lines().size(), 0u);

    // Halve(8) left the flag true, so it has to be cleared before it can show that Halve(7)
    // stopped early.
    ran = false;
    EXPECT_EQ(Halve(7, ran), -1);
    EXPECT_FALSE(ran) << "the function returns at the check";
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    EXPECT_EQ(log.Lines()[0].text,
              fmt::format("tests/engine/core/CheckTest.cpp:{}: 7 is odd", kHalveCheckLine));

    Touch(false, ran);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(
        log.Contains(fmt::format("CheckTest.cpp:{}: not touched", kTouchCheckLine), LogLevel::Warning));
}

struct Item : Tracked {};

TEST(WeakTest, AReusedSlotGetsANewGenerationSoOldHandlesStayMissing) {
    auto first = std::make_unique<Item>();
    // Copied out now, because the item that reports them is gone after the reset.
    const uint32_t slot = first->slotIndex();
    const uint32_t generation = first->slotGeneration();
    Weak<Item> old = first.get();
    ASSERT_EQ(old.get(), first.get());
    first.reset();
    EXPECT_EQ(old.get(), nullptr);

    // The freed slot is the next one handed out: the new item sits in it under a new generation.
    auto second = std::make_unique<Item>();
    // An ASSERT, since the stale handle is only put to the test when both items shared one slot.
    ASSERT_EQ(second->slotIndex(), slot);
    EXPECT_NE(second->slotGeneration(), generation);
    EXPECT_EQ(old.get(), nullptr) << "a handle to the removed item must not find the one now in its slot";
    Weak<Item> fresh = second.get();
    EXPECT_EQ(fresh.get(), second.get());
    EXPECT_FALSE(fresh == old);
}

#ifndef NDEBUG
class Loose : public Component {
    QV_COMPONENT(Loose)
};

TEST(CheckDeathTest, DebugBuildsStopAtABrokenPrecondition) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(QV_ASSERT(1 + 1 == 3), "CheckTest.cpp:[0-9]+: assertion failed: 1 \\+ 1 == 3");
    // A component that never joined an object has none to give.
    EXPECT_DEATH(
        {
            Loose loose;
            (void)loose.object();
        },
        "assertion failed: _object");
}
#endif

} // namespace
} // namespace qv
