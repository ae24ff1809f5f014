#pragma once
// Registers every scene of the game by name, so `Scenes::Load` and `--scene` can find them.

namespace qv::game {

/// The scene the program opens when --scene is not given.
inline constexpr const char* kStartScene = "Logo";

void RegisterGameScenes();

} // namespace qv::game
