#include "game/content/scenes/FlyOverCamera.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "game/race/RaceManager.h"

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
    RaceManager* rm = RaceManager::Instance;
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
    const Vec3 eye = at + kUp * height;
    transform().SetPositionAndRotation(eye, LookRotation(ahead - eye, kUp));
}

} // namespace qv::game
