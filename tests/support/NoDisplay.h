#pragma once
// What a test that needs a display does without one. Run by hand without Xvfb it is skipped (and ctest
// lists it as skipped, not passed); where a display was promised (scripts/test sets
// QUORVEL_EXPECT_DISPLAY=1 for the runs under Xvfb) a missing one is a failure, so a broken display
// cannot make the window tests pass without running.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qv::test {

inline bool DisplayExpected() {
    const char* v = std::getenv("QUORVEL_EXPECT_DISPLAY");
    return v && std::strcmp(v, "1") == 0;
}

} // namespace qv::test

/// Ends the test for want of a display: a skip, or a failure when a display was expected.
#define QV_SKIP_WITHOUT_DISPLAY(what)                                                                        \
    do {                                                                                                     \
        if (::qv::test::DisplayExpected())                                                                   \
            GTEST_FAIL() << "no " what ", though QUORVEL_EXPECT_DISPLAY=1 promised a display";               \
        GTEST_SKIP() << "no " what " (run under xvfb-run)";                                                  \
    } while (0)
