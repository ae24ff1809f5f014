// Every car of the catalogue lands on the road at every jump of every map: driven at its top speed
// into the ramp and on along the AI's waypoints, it comes down on the road or its kerbs, never on the
// run-off or the terrain beside or below it. The table of landings is printed.

#include "DriveFixture.h"

#include "engine/physics/Physics.h"
#include "game/kit/VehicleAI.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qv::game::test {
namespace {

class JumpTest : public DriveFixture {
protected:
    /// What lies under `p`, looking down from 2 m above it: the road part's name, or "" for nothing.
    static std::string Under(Vec3 p) {
        const auto hit = Physics::CastRay(p + kUp * 2.0f, -kUp, 6, Layers::Bit(Layers::Ground));
        return hit && hit->object ? hit->object->name : std::string();
    }
};

TEST_F(JumpTest, EveryCarLandsOnTheRoadAtEveryJumpOfEveryMap) {
    int jumps = 0, landings = 0;
    for (int m = 0; m < 12; ++m) {
        SceneObject* map = FreshMap(m);
        ASSERT_NE(map, nullptr);
        const std::vector<Vec3> path = Waypoints(*map);
        std::vector<std::pair<Vec3, Quat>> ramps;
        for (const Transform* t : map->FindChild("JumpRamps")->transform().children())
            if (t->object().CompareTag("JumpBoost"))
                ramps.emplace_back(t->position(), t->rotation());
        for (size_t r = 0; r < ramps.size(); ++r) {
            ++jumps;
            std::string row;
            for (int c = 0; c < static_cast<int>(Content::Cars().size()); ++c) {
                SCOPED_TRACE(testing::Message() << "map " << m << " jump " << r << " car " << c);
                const Vec3 fwd = ramps[r].second * kForward;
                const Vec3 start = ramps[r].first - fwd * 40.0f + kUp * 0.8f;
                BaseController& car = SpawnRacer(c, start, glm::degrees(std::atan2(fwd.x, fwd.z)));
                auto* ai = car.Get<VehicleAI>();
                ai->SetWaypoints(path);
                ai->ResetAIWaypointToClosest();
                ai->Active = true;
                ai->CornerMargin = 0; // flat out: the fastest way into the ramp
                car.EnableControls(-1);
                Frames(2);
                car.body()->SetVelocity(fwd * car.TopSpeed());
                bool flew = false, landed = false, onRoad = true;
                float air = 0;
                std::string where;
                for (int f = 0; f < 6 * 60 && !(landed && air > 1); ++f) {
                    Frames(1);
                    const bool grounded = car.IsGrounded();
                    if (!grounded && glm::dot(car.transform().position() - ramps[r].first, fwd) > 0)
                        flew = true;
                    if (flew && grounded)
                        landed = true;
                    if (landed) {
                        air += 1.0f / 60;
                        where = Under(car.transform().position());
                        if (where != "Road" && where != "Kerbs" && where != "JumpRamps")
                            onRoad = false;
                    }
                }
                EXPECT_TRUE(flew) << "took off";
                EXPECT_TRUE(landed && onRoad) << "came down on \"" << where << "\"";
                landings += landed && onRoad;
                row += landed && onRoad ? " ." : " X";
                Remove(&car.object());
                Frames(1);
            }
            std::printf("jumps: map %2d jump %zu:%s\n", m, r, row.c_str());
        }
    }
    std::printf("jumps: %d landings on the road of %d\n", landings,
                jumps * static_cast<int>(Content::Cars().size()));
}

} // namespace
} // namespace qv::game::test
