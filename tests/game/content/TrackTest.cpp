#include "game/content/track/TrackLayout.h"
#include "game/content/track/TrackMeshes.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) {
    qv::game::TrackData d; qv::game::StartGrid g; std::string e;
    ASSERT_TRUE(qv::game::LoadTrackData(qv::game::TrackDataPath(0), d, e)) << e;
    ASSERT_TRUE(qv::game::LoadStartGrid(qv::game::StartGridPath(), g, e)) << e;
    auto L = qv::game::BuildTrackLayout(d, g);
    auto M = qv::game::BuildTrackMeshes(L, d);
    printf("len %f samples %zu tris %zu\n", L.length, L.samples.size(), M.TriangleCount());
}
