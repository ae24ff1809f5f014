#pragma once
// The menu scene "Menu": the showroom's cars on a lit, turning podium under a swaying camera, and the
// menu's screens: profile, coins, car buttons, performance bars and the panels (settings, other
// games, mode chooser with career and quick race, name entry, rate prompt, gift, exit).

namespace qv::game {

void RegisterMenuScene();

} // namespace qv::game
