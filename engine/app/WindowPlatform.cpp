#include "engine/app/App.h"

namespace qv {

// Placeholder until the SDL2 window platform lands: windowed runs fall back to headless.
std::unique_ptr<Platform> CreateWindowPlatform() { return nullptr; }

} // namespace qv
