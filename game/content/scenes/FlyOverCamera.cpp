#include "game/content/scenes/FlyOverCamera.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/race/RaceManager.h"

#include <algorithm>

#include <cmath>

namespace qv::game {

namespace {
// Point at `distance` metres along a closed polyline.
Vec3 AlongLoop(const std::vector<Vec3>& pts, const std::vector<float>& cum, float distance) {
    const float total = cum.back();
    float d = std::fmod(distance, total);
    if (d < 0)
        d += total;
    size_t i = 0;
    while (i + 1 < cum.size() && cum[i + 1] < d)
        ++i;
    const size_t j = (i + 1) % pts.size();
    const float seg = cum[i + 1] - cum[i];
    const float t = seg > 1e-6f ? (d - cum[i]) / seg : 0;
    return glm::mix(pts[i], pts[j], t);
}
} // namespace

void FlyOverCamera::OnLateFrame() {
    RaceManager* rm = RaceManager::Instance.get();
    if (!rm || !rm->AIWaypoints)
        return;
    std::vector<Vec3> pts;
    for (Transform* t : rm->AIWaypoints->transform().children())
        pts.push_back(t->position());
    if (pts.size() < 2)
        return;
    std::vector<float> cum{0};
    for (size_t i = 0; i < pts.size(); ++i)
        cum.push_back(cum.back() + glm::length(pts[(i + 1) % pts.size()] - pts[i]));
    if (!_started) {
        _travelled = startDistance;
        _started = true;
    }
    _travelled += speed * Time::realFrameDelta;
    const Vec3 at = AlongLoop(pts, cum, _travelled);
    const Vec3 ahead = AlongLoop(pts, cum, _travelled + lookAhead);
    // Over bridges, hills and barriers, not through them: the eye keeps its height above the highest
    // thing under it, here and a little further on, rising quickly and settling back slowly.
    const float wanted = std::max({ClearHeight(at), ClearHeight(AlongLoop(pts, cum, _travelled + kLookOver)),
                                   ClearHeight(AlongLoop(pts, cum, _travelled + 2 * kLookOver))});
    if (!_heightKnown) {
        _eyeHeight = wanted;
        _heightKnown = true;
    }
    const float rate = wanted > _eyeHeight ? kRise : kSettle;
    _eyeHeight += (wanted - _eyeHeight) * (1.0f - std::exp(-rate * Time::realFrameDelta));
    _eyeHeight = std::max(_eyeHeight, ClearHeight(at));
    const Vec3 eye(at.x, _eyeHeight, at.z);
    const Vec3 target(ahead.x, std::max(ahead.y, ClearHeight(ahead) - height) + 1.0f, ahead.z);
    transform().SetPositionAndRotation(eye, LookRotation(target - eye, kUp));
}

float FlyOverCamera::ClearHeight(Vec3 p) const {
    // The first thing a ray from high above meets is the top of whatever lies under the line.
    constexpr LayerBits world = Layers::kAll & ~Layers::Bit(Layers::Actors);
    float top = p.y;
    if (const auto hit = Physics::CastRay(p + kUp * kProbeHeight, -kUp, kProbeHeight + height, world))
        top = std::max(top, hit->point.y);
    return top + height;
}

} // namespace qv::game
