// Events with removable handlers: a removed handler is never called again, also when it is removed
// by another handler during the same raise, and handlers added during a raise wait for the next one.

#include "engine/core/Event.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test {
namespace {

TEST(Event, HandlersRunInOrderAndLeaveWhenUnsubscribed) {
    Event<int> e;
    std::string log;
    const EventSubscription a = e.Subscribe([&](int v) { log += "a" + std::to_string(v); });
    const EventSubscription b = e.Subscribe([&](int v) { log += "b" + std::to_string(v); });
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    e.Raise(1);
    EXPECT_EQ(log, "a1b1");
    e.Unsubscribe(a);
    e.Unsubscribe(a); // twice, and unknown ids, are harmless
    e.Unsubscribe(0);
    e.Unsubscribe(999);
    e.Raise(2);
    EXPECT_EQ(log, "a1b1b2");
    EXPECT_EQ(e.size(), 1u);
}

TEST(Event, ChangesDuringARaiseAreSafe) {
    Event<> e;
    std::string log;
    EventSubscription second = 0;
    e.Subscribe([&] {
        log += "1";
        e.Unsubscribe(second); // removed before its turn: not called
        e.Subscribe([&] { log += "n"; });
    });
    second = e.Subscribe([&] { log += "2"; });
    e.Raise();
    EXPECT_EQ(log, "1") << "the new handler waits for the next raise";
    e.Raise();
    EXPECT_EQ(log, "11n");
}

TEST(Event, ACopiedOwnerStartsWithoutListeners) {
    Event<> e;
    int calls = 0;
    e.Subscribe([&] { ++calls; });
    Event<> copy(e);
    copy.Raise();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(copy.empty());
}

} // namespace
} // namespace qv::test
