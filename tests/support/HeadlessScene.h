#pragma once
// Test fixture: a clean headless scene stepped frame by frame with a fixed delta.

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

namespace qv::test {

class HeadlessScene : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        Scene::Clear();
        Templates::Clear();
        Time::Reset();
        FrameLoop::ResetAccumulator();
    }
    /// Runs `n` frames of `dt` seconds each.
    static void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i)
            FrameLoop::Step(dt);
    }
};

} // namespace qv::test
