#pragma once
// The start-up scene "Logo": the logo fades in on a flash of black and opens the menu after 3.5 s.

namespace qv::game {

void RegisterLogoScene();

} // namespace qv::game
