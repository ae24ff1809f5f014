// Loading of map files and the start grid: shipped files load, bad files are refused with a message
// that names the problem, and nothing crashes.

#include "game/content/track/TrackData.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::game {
namespace {

// Checks that the shipped maps and the start grid load, and that broken text is refused with a
// useful message and without touching the caller's data. This smallest accepted map serves both as
// the test of defaults and as the base to which WithExtra adds a faulty optional section, while
// WithPoints swaps in a whole list of points. Both refusal tests run tables of BadFile cases
// through a parser and look for a fragment of the error. It must end in its closing brace, since
// WithExtra cuts off the last character.
const char* kMinimalMap = R"({"name": "Test", "listTimeTrial": 100, "listFirstTimeSurvival": 40,
  "listExtraPositionXStart": 1.5,
  "points": [[0,0,0,12,0],[0,0,100,12,0],[80,0,100,12,5],[80,0,0,12,0]]})";

TEST(TrackData, EveryShippedMapLoads) {
    for (int m = 0; m < kMapCount; ++m) {
        TrackData t;
        std::string error;
        ASSERT_TRUE(LoadTrackData(TrackDataPath(m), t, error)) << error;
        // Integer division puts four maps in a group: 0 to 3 in group 0, 4 to 7 in group 1, 8 to
        // 11 in group 2.
        EXPECT_EQ(t.group, m / 4) << "map " << m;
        EXPECT_FALSE(t.name.empty());
    }
    StartGrid g;
    std::string error;
    ASSERT_TRUE(LoadStartGrid(StartGridPath(), g, error)) << error;
    EXPECT_GE(g.StartPositions.size(), 4u);
}

TEST(TrackData, MinimalFileTakesDefaults) {
    TrackData t;
    std::string error;
    ASSERT_TRUE(ParseTrackData(kMinimalMap, "test.json", t, error)) << error;
    EXPECT_EQ(t.points.size(), 4u);
    // Bank is the fifth number of a point, so [80,0,100,12,5] is banked by 5 degrees.
    EXPECT_FLOAT_EQ(t.points[2].bankDegrees, 5);
    EXPECT_FLOAT_EQ(t.listExtraPositionXStart, 1.5f);
    // The two missing sections differ: boost pads default to none, while scenery falls back to a
    // list that is not empty.
    EXPECT_TRUE(t.boostPads.empty());
    EXPECT_FALSE(t.scenery.kinds.empty());
}

// Used for map files and start grids alike.
struct BadFile {
    const char* what;
    std::string text;
    const char* message; // part of the error the designer should see
};

// The other required fields are valid, so only the points can cause the refusal.
std::string WithPoints(const std::string& points) {
    return R"({"name": "T", "listTimeTrial": 100, "listFirstTimeSurvival": 40, "listExtraPositionXStart": 0, "points": )" +
           points + "}";
}
std::string WithExtra(const std::string& extra) {
    std::string s = kMinimalMap;
    // Drops the final brace, appends the extra member and closes the object again.
    return s.substr(0, s.size() - 1) + ", " + extra + "}";
}

TEST(TrackData, BadFilesAreRefusedWithClearErrors) {
    // Some cases lack more than one thing, so they also fix which problem is reported first: "no
    // name" has an empty point list too, and "no time trial" has no points at all. Indices in
    // messages count from zero. The circuit is closed, so a last point equal to the first is
    // refused like any other repeated neighbour.
    const BadFile cases[] = {
        {"not json", "{\"name\": ", "not valid JSON"},
        {"top level array", "[1, 2]", "top level must be an object"},
        {"no name",
         R"({"listTimeTrial": 1, "listFirstTimeSurvival": 1, "listExtraPositionXStart": 0, "points": []})",
         "name: missing"},
        {"no time trial", R"({"name": "T", "listFirstTimeSurvival": 1, "listExtraPositionXStart": 0})",
         "listTimeTrial: missing"},
        {"time as text",
         R"({"name": "T", "listTimeTrial": "fast", "listFirstTimeSurvival": 1, "listExtraPositionXStart": 0})",
         "listTimeTrial: must be a number"},
        {"no points",
         R"({"name": "T", "listTimeTrial": 1, "listFirstTimeSurvival": 1, "listExtraPositionXStart": 0})",
         "points: missing"},
        {"three points", WithPoints("[[0,0,0,12,0],[0,0,50,12,0],[50,0,0,12,0]]"),
         "at least 4 control points, got 3"},
        {"zero width", WithPoints("[[0,0,0,12,0],[0,0,50,0,0],[50,0,50,12,0],[50,0,0,12,0]]"),
         "points[1]: width must be positive"},
        {"negative width", WithPoints("[[0,0,0,-3,0],[0,0,50,12,0],[50,0,50,12,0],[50,0,0,12,0]]"),
         "points[0]: width must be positive"},
        {"short point", WithPoints("[[0,0,0,12],[0,0,50,12,0],[50,0,50,12,0],[50,0,0,12,0]]"),
         "points[0]: must be [x, y, z, width, bank]"},
        {"text coordinate", WithPoints("[[0,0,0,12,0],[0,\"up\",50,12,0],[50,0,50,12,0],[50,0,0,12,0]]"),
         "points[1][1]: must be a number"},
        {"bank too steep", WithPoints("[[0,0,0,12,0],[0,0,50,12,60],[50,0,50,12,0],[50,0,0,12,0]]"),
         "bank must lie within"},
        {"repeated point", WithPoints("[[0,0,0,12,0],[0,0,50,12,0],[0,0,50,12,0],[50,0,0,12,0]]"),
         "points[2]: lies on the point before it"},
        {"closing point repeated", WithPoints("[[0,0,0,12,0],[0,0,50,12,0],[50,0,50,12,0],[0,0,0,12,0]]"),
         "last point repeats the first"},
        {"pad without distance", WithExtra(R"("boostPads": [{"offset": 1}])"),
         "boostPads[0].distance: missing"},
        {"negative ramp", WithExtra(R"("jumpRamps": [{"distance": -5}])"),
         "jumpRamps[0]: distance must not be negative"},
        {"loop backwards", WithExtra(R"("loopZones": [{"start": 50, "end": 20}])"),
         "loopZones[0]: needs 0 <= start < end"},
        {"unknown scenery", WithExtra(R"("scenery": {"kinds": ["pine", "volcano"]})"),
         "scenery.kinds[1]: unknown kind"},
        {"colour of two", WithExtra(R"("palette": {"skyTop": [1, 0]})"),
         "palette.skyTop: must be an array of 3 numbers"},
        {"zero sun", WithExtra(R"("palette": {"sunDirection": [0, 0, 0]})"),
         "palette.sunDirection: must not be zero"},
        {"bad group", WithExtra(R"("group": 7)"), "group: must be 0, 1 or 2"},
    };
    for (const BadFile& c : cases) {
        TrackData t;
        // A marker value: if the parser wrote to its output before refusing the file, the check at
        // the end of the loop would see it change.
        t.name = "untouched";
        std::string error;
        EXPECT_FALSE(ParseTrackData(c.text, "bad.json", t, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // Searching backwards from position 0 can match only at the very start, so this demands
        // that the message begins with the file name.
        EXPECT_EQ(error.rfind("bad.json: ", 0), 0u) << c.what << ": " << error;
        EXPECT_EQ(t.name, "untouched") << c.what << ": a refused file must leave the output alone";
    }
}

TEST(TrackData, MissingFileIsAnError) {
    TrackData t;
    std::string error;
    EXPECT_FALSE(LoadTrackData("/nonexistent/map99.json", t, error));
    // The message must come from opening the file, not from parsing empty text as broken JSON.
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(StartGrid, BadGridsAreRefused) {
    const BadFile cases[] = {
        {"no angle", R"({"StartPositions": [[0,0,0]]})", "StartAngleDegree: missing"},
        {"angle as float", R"({"StartAngleDegree": 1.5, "StartPositions": [[0,0,0]]})",
         "StartAngleDegree: must be a whole number"},
        {"no slots", R"({"StartAngleDegree": 0, "StartPositions": []})",
         "StartPositions: must be a non-empty array"},
        {"slot of two", R"({"StartAngleDegree": 0, "StartPositions": [[0,0,0],[1,2]]})", "StartPositions[1]"},
    };
    // Unlike the map cases, these check only the return value and the message, not the state of
    // the grid.
    for (const BadFile& c : cases) {
        StartGrid g;
        std::string error;
        EXPECT_FALSE(ParseStartGrid(c.text, "grid.json", g, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace
} // namespace qv::game
