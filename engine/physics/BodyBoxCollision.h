#pragma once
// Internal to engine/physics: contacts of a body made of one box (every car) with another such body
// or with a standalone box (barriers, obstacles, sensors). Bullet meets a body's compound through two
// levels of its compound algorithm, each with its own bounds tests, wrappers and manifold refresh,
// before the one box-box test that matters. This algorithm does that box-box test directly, with
// the same bounds tests, the same boxes in the same order and the same manifold, so its contacts are
// Bullet's own, point for point.

class btCollisionConfiguration;
class btCollisionDispatcher;

namespace qv::detail {

/// Makes `dispatcher` use the direct box contacts for pairs of a one-box body with a box or another
/// one-box body; any other compound keeps the algorithm `config` gives it.
void UseBodyBoxCollision(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config);

} // namespace qv::detail
