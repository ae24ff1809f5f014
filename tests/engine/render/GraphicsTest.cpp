/*
 * Checks how quality levels are read from JSON and applied to the static Graphics settings. The
 * tests load a level list, choose a level by index and read back the resulting state. That state
 * is shared by the whole process, so the fixture passes an empty list before and after each test,
 * which restores the six built-in levels. An unusable file leaves the levels in place, while
 * numbers out of range are corrected and the file is accepted.
 */
#include "engine/render/Graphics.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace qv {
namespace {

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override { Graphics::SetQualityLevels({}); }
    void TearDown() override {
        Graphics::SetQualityLevels({});
        std::remove(path.c_str());
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // test loads it.
    void Write(const std::string& text) { std::ofstream(path) << text; }
    // One file per test and process: CTest runs the cases side by side.
    std::string path = ::testing::TempDir() + "/qv_quality_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                       std::to_string(getpid()) + ".json";
};

TEST_F(GraphicsTest, ShippedLevelsFileHasSixNamedLevels) {
    ASSERT_TRUE(Graphics::LoadQualityLevels(std::string(QV_DATA_DIR) + "/quality.json"));
    ASSERT_EQ(Graphics::qualityCount(), 6);
    for (int q = 0; q < 6; ++q)
        EXPECT_FALSE(Graphics::QualityName(q).empty()) << q;
    // The level every new player gets keeps its shadows, on a map one software-rendered core fills
    // within a 60-frames-a-second budget.
    EXPECT_GE(Graphics::levels()[3].shadowResolution, 1024);
    // Valid indices run from 0 to 5. The first one past either end gives an empty name.
    EXPECT_EQ(Graphics::QualityName(6), "");
    EXPECT_EQ(Graphics::QualityName(-1), "");
}

TEST_F(GraphicsTest, SetQualityAppliesTheLevelAndItsShadowDistance) {
    Write(
        R"({"levels":[{"name":"A","shadowDistance":30,"msaa":1},{"name":"B","shadowDistance":80,"msaa":4}]})");
    ASSERT_TRUE(Graphics::LoadQualityLevels(path));
    // The second argument allows the expensive changes, so the sample count moves to 4 along with
    // the level.
    Graphics::SetQuality(1, true);
    EXPECT_EQ(Graphics::quality(), 1);
    EXPECT_EQ(Graphics::qualityName(), "B");
    EXPECT_FLOAT_EQ(Graphics::shadowRange, 80);
    EXPECT_EQ(Graphics::msaa(), 4);

    // Without the expensive changes the sample count stays; the rest follows the level.
    Graphics::SetQuality(0, false);
    EXPECT_EQ(Graphics::quality(), 0);
    EXPECT_FLOAT_EQ(Graphics::shadowRange, 30);
    EXPECT_EQ(Graphics::msaa(), 4);
    // Level 0 is already current, yet the call still has work to do: it applies the sample count
    // held back above.
    Graphics::SetQuality(0, true);
    EXPECT_EQ(Graphics::msaa(), 1);

    // Game code may move the shadow range after choosing a level.
    Graphics::shadowRange = 40;
    EXPECT_FLOAT_EQ(Graphics::shadowRange, 40);
}

TEST_F(GraphicsTest, LevelOutsideTheListIsClampedWithAWarning) {
    LogCapture log;
    // With the six built-in levels, 9 becomes 5, and -2 below becomes 0.
    Graphics::SetQuality(9, true);
    EXPECT_EQ(Graphics::quality(), Graphics::qualityCount() - 1);
    EXPECT_TRUE(log.Contains("Quality level 9 does not exist", LogLevel::Warning));
    Graphics::SetQuality(-2, true);
    EXPECT_EQ(Graphics::quality(), 0);
}

TEST_F(GraphicsTest, BadFilesKeepTheBuiltInLevels) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"not json", "{levels: oops"},
        {"no list", R"({"other": 1})"},
        {"empty list", R"({"levels": []})"},
        {"entry without name", R"({"levels": [{"msaa": 2}]})"},
        {"wrong type", R"({"levels": [{"name": "X", "msaa": "lots"}]})"},
    };
    for (const auto& c : cases) {
        // Starting each pass from the built-in levels keeps a list wrongly accepted in one pass
        // from affecting the next.
        Graphics::SetQualityLevels({});
        Write(c.text);
        LogCapture log;
        EXPECT_FALSE(Graphics::LoadQualityLevels(path)) << c.name;
        // Exactly one warning per file; the capture is new in each pass, so earlier ones do not
        // add up.
        EXPECT_EQ(log.Count(LogLevel::Warning), 1) << c.name;
        EXPECT_EQ(Graphics::qualityCount(), 6) << c.name;
    }
    LogCapture log;
    EXPECT_FALSE(Graphics::LoadQualityLevels(path + ".missing"));
    EXPECT_TRUE(log.Contains("cannot open"));
}

TEST_F(GraphicsTest, OutOfRangeSettingsAreClamped) {
    Write(R"({"levels":[{"name":"X","renderScale":7,"msaa":0,"shadowResolution":-5,"particleBudget":-1}]})");
    ASSERT_TRUE(Graphics::LoadQualityLevels(path));
    // Each number moves to the nearest allowed value: render scale 7 to 1, samples 0 to 1, and the
    // negative shadow resolution and particle budget to 0.
    const QualityLevel& l = Graphics::levels()[0];
    EXPECT_FLOAT_EQ(l.renderScale, 1);
    EXPECT_EQ(l.msaa, 1);
    EXPECT_EQ(l.shadowResolution, 0);
    EXPECT_EQ(l.particleBudget, 0);
}

} // namespace
} // namespace qv
