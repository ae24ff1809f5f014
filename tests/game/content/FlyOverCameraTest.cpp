// The map fly-over on every map: once round the whole racing line, the camera never dips under a
// bridge or into a hill, never sinks below the barriers beside the road, and always sees open air
// or the road ahead rather than a wall in its face.

#include "game/content/scenes/FlyOverCamera.h"

#include "support/RaceScene.h"

#include "engine/core/Layers.h"
#include "engine/physics/Physics.h"
#include "game/content/scenes/RaceOfflineScene.h"

namespace qv::game::test {
namespace {

class FlyOverCameraTest : public qv::test::RaceScene {};

TEST_F(FlyOverCameraTest, FliesOverEveryMapClearOfWhatItPasses) {
    RaceOptions().flyCamera = true;
    const LayerBits world = Layers::kAll & ~Layers::Bit(Layers::Actors);
    for (int map = 0; map < 12; ++map) {
        SCOPED_TRACE(testing::Message() << "map " << map);
        Reset();
        RaceManager& rm = Quick(map, 1);
        auto* fly = Scene::FindFirst<FlyOverCamera>();
        ASSERT_NE(fly, nullptr);
        float length = 0;
        const auto& pts = rm.AIWaypoints->transform().children();
        for (size_t i = 0; i < pts.size(); ++i)
            length += glm::length(pts[(i + 1) % pts.size()]->position() - pts[i]->position());
        int covered = 0, blocked = 0, low = 0;
        for (int f = 0; f * fly->speed / 60 < length; f += 10) {
            Step(10);
            const Transform& t = fly->transform();
            const Vec3 eye = t.position();
            ++covered;
            if (Physics::CastRay(eye, kUp, 40, world))
                ++low; // under a deck or inside a hill
            if (const auto hit = Physics::CastRay(eye, -kUp, 100, world); hit && hit->distance < 3)
                ++low;
            if (const auto ahead = Physics::CastRay(eye, t.forward(), 12, world))
                ++blocked;
        }
        EXPECT_GT(covered, 20);
        EXPECT_EQ(low, 0) << "frames too low";
        EXPECT_EQ(blocked, 0) << "frames facing something within 12 m";
    }
    RaceOptions().flyCamera = false;
}

} // namespace
} // namespace qv::game::test
