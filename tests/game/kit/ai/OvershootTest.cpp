// A bot with the real drive model that has run wide past its waypoint: the waypoint sits beside it,
// inside its full-lock turning circle, where steering alone never gets within the reach. It must carry
// on along the path instead of circling round the waypoint or braking to back up to it.

#include "game/car/DriveFixture.h"
#include "game/kit/VehicleAI.h"

#include <cmath>
#include <vector>

namespace qv::game::test {
namespace {

class OvershootTest : public DriveFixture {};

TEST_F(OvershootTest, ABotThatRanWidePastItsWaypointCarriesOnAlongThePath) {
    struct Case {
        float speed;    ///< units/s along the car's heading at the start
        float bearing;  ///< degrees right of the heading at which the missed waypoint lies
        float distance; ///< ground-plane distance to it, beyond the reach of 10
    };
    // Each of these circled the waypoint, or stopped and reversed to it, for 5 to 10 s.
    const Case cases[] = {{10, 105, 16}, {20, 95, 18}, {28, 100, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.speed << " u/s, waypoint " << c.bearing << " deg right, " << c.distance << " away");
        Scene::Clear();
        FlatGround();
        CarController& car = SpawnCar(0);
        VehicleAI* ai = car.Get<VehicleAI>();
        ASSERT_NE(ai, nullptr);
        car.EnableControls(-1);
        Seconds(0.3f);

        // A straight path along +z through the missed waypoint, every 8 m, closed far behind the car.
        const float b = glm::radians(c.bearing);
        const Vec3 start = car.transform().position();
        const Vec3 missed = start + Vec3(std::sin(b), 0, std::cos(b)) * c.distance;
        std::vector<Vec3> path;
        for (int i = 0; i < 30; ++i)
            path.push_back(missed + Vec3(0, 0, 8.0f * static_cast<float>(i)));
        for (int i = -3; i < 0; ++i)
            path.push_back(missed + Vec3(0, 0, 8.0f * static_cast<float>(i)));
        ai->SetWaypoints(path);
        car.body()->SetVelocity(car.transform().forward() * c.speed);
        ai->Active = true;

        bool reversed = false;
        for (int f = 0; f < 3 * 60; ++f) {
            FrameLoop::Step(1.0f / 60);
            // Braking for the turn back onto the path is fine; backing up to the waypoint is not.
            reversed = reversed || ForwardSpeed(car) < -0.5f;
        }
        EXPECT_GE(ai->currentWaypoint(), 5) << "on along the path within 3 s";
        EXPECT_LT(ai->currentWaypoint(), 30);
        EXPECT_FALSE(reversed) << "no backing up to the missed waypoint";
        EXPECT_GT(car.transform().position().z - start.z, 40.0f) << "the car itself went on";
    }
}

} // namespace
} // namespace qv::game::test
