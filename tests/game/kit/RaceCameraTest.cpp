// The bumper camera in a pack: with another car right on the nose it stays out of that car, a little
// short of its back, and with the road clear ahead it sits just ahead of its own nose.

#include "game/kit/RaceCamera.h"

#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "game/car/DriveFixture.h"

namespace qv::game::test {
namespace {

class RaceCameraTest : public DriveFixture {};

TEST_F(RaceCameraTest, TheBumperCameraStaysOutOfTheCarAhead) {
    const struct {
        const char* name;
        float gap; // metres from this car's nose to the back of the car ahead; < 0 none ahead
    } cases[] = {{"nothing ahead", -1}, {"a car 1 m ahead", 1.0f}, {"a car touching the nose", 0.05f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene::Clear();
        Physics::Reset();
        kitdrive::SetUpWorldPhysics();
        FlatGround();
        BaseController& car = SpawnRacer(0, Vec3(0, 0.6f, 0));
        const BoxCollider* box = car.Get<BoxCollider>();
        ASSERT_NE(box, nullptr);
        const float nose = box->center.z + box->size.z * 0.5f;
        const BoxCollider* other = nullptr;
        if (c.gap >= 0) {
            BaseController& ahead = SpawnRacer(3, Vec3(0, 0.6f, 0));
            const BoxCollider* b = ahead.Get<BoxCollider>();
            ahead.transform().SetPosition(Vec3(0, 0.6f, nose + c.gap + b->size.z * 0.5f - b->center.z));
            other = b;
        }
        Frames(2);
        RaceCamera* cam = Scene::Create("Camera")->Add<RaceCamera>();
        cam->kind = RaceCameraKind::Bumper;
        cam->HumanPlayers = {&car.object()};
        cam->RefreshTargets();
        Frames(1);
        const Vec3 p = cam->transform().position();
        const float z = p.z - car.transform().position().z;
        if (!other) {
            EXPECT_NEAR(z, nose + 0.25f, 0.05f) << "just ahead of the nose";
            continue;
        }
        const Bounds ahead = other->bounds();
        EXPECT_LT(p.z, ahead.center.z - ahead.extents.z - 0.2f) << "short of the car ahead's back";
        EXPECT_GT(z, nose - 0.6f) << "still at the front of its own car";
    }
}

} // namespace
} // namespace qv::game::test
