#include "game/menus/ShowFPS.h"

#include "engine/app/App.h"
#include "engine/ui/Label.h"

#include <cmath>
#include <string>

namespace qv::game {

void ShowFPS::OnFrame() {
    // How fast frames really come: unscaled (also while the game is paused), and the wall time in a
    // window even when frames advance by a fixed delta.
    deltaTime += (App::measuredFrameDelta() - deltaTime) * 0.1f;
    // Until a frame has taken time there is no rate to show (1 / 0).
    if (!(deltaTime > 0))
        return;
    if (Label* l = fpsText.get())
        // A hair under the rate, so a smoothed 1/60 s that stalls just below it still reads 60.
        l->text = "FPS: " + std::to_string(static_cast<long>(std::ceil(1.0f / deltaTime - 1e-3f)));
}

} // namespace qv::game
