#pragma once
// The run-wide services every scene of the game holds: the user-interface sound service and the
// rewarded-video controller. The first scene that builds them keeps them; later scenes' copies remove
// themselves, so building them in every scene makes any scene a valid first one (`--scene`, `race`).
// Every scene's build also sets up the racing world's physics (its gravity) here, once.

namespace qv::game {

void BuildSceneServices();

} // namespace qv::game
