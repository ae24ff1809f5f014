#pragma once
// "Demo": a small scene that shows the engine working end to end until the game's own scenes exist:
// a lit ground with shadows, a spinning car-shaped mesh, sky and fog, a label and a button that clicks.

namespace qv::game {

void RegisterDemoScene();

} // namespace qv::game
