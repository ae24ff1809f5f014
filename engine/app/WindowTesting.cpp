/*
 * Probes for a display by starting SDL video and giving it straight back, and puts hand-made focus
 * and quit events on SDL's own queue.
 */
#include "engine/app/WindowTesting.h"

#include <SDL.h>

namespace qv::WindowTesting {

bool HaveDisplay() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

void PushFocus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

void PushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

} // namespace qv::WindowTesting
