// The SDL2 functions the engine calls, opened from the shared library the first time a window, a
// game controller or the clipboard needs them. Linking SDL2 directly would load it and the fifty-odd
// libraries it pulls in (display servers, sound servers, their codecs) at every start, which is half
// the start-up of a headless race that never opens any of them. Until SDL2 is loaded nothing of it
// has been initialised, so SDL_WasInit answers 0 without loading it; the error text, the
// environment and freeing fall back to the C library. When the library cannot be opened every call
// fails the way SDL reports a failure (-1, null) and SDL_GetError says why.

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

void* gLibrary = nullptr;
bool gTried = false;
std::string gLoadError;

void* Library() {
    if (!gTried) {
        gTried = true;
        for (const char* name : {"libSDL2-2.0.so.0", "libSDL2-2.0.so", "libSDL2.so"}) {
            gLibrary = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (gLibrary)
                break;
        }
        if (!gLibrary) {
            const char* why = dlerror();
            gLoadError = std::string("cannot load SDL2: ") + (why ? why : "not found");
        }
    }
    return gLibrary;
}

void* Resolve(const char* name) {
    void* lib = Library();
    return lib ? dlsym(lib, name) : nullptr;
}

} // namespace

// Each forward resolves its function once; `failed` is what SDL itself returns on a failure.
// R, name and params are a type, a name and a parameter list, which parentheses would break.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QV_SDL_FORWARD(R, name, params, args, failed)                                                        \
    R name params {                                                                                          \
        static const auto fn = reinterpret_cast<decltype(&name)>(Resolve(#name));                            \
        if (!fn)                                                                                             \
            return failed;                                                                                   \
        return fn args;                                                                                      \
    }
// NOLINTEND(bugprone-macro-parentheses)

extern "C" {

Uint32 SDL_WasInit(Uint32 flags) {
    if (!gLibrary)
        return 0; // never loaded: nothing of it is initialised
    static const auto fn = reinterpret_cast<decltype(&SDL_WasInit)>(Resolve("SDL_WasInit"));
    return fn ? fn(flags) : 0;
}

const char* SDL_GetError(void) {
    if (!gLibrary)
        return gLoadError.c_str();
    static const auto fn = reinterpret_cast<decltype(&SDL_GetError)>(Resolve("SDL_GetError"));
    return fn ? fn() : "";
}

char* SDL_getenv(const char* name) {
    if (!gLibrary)
        return std::getenv(name);
    static const auto fn = reinterpret_cast<decltype(&SDL_getenv)>(Resolve("SDL_getenv"));
    return fn ? fn(name) : std::getenv(name);
}

void SDL_free(void* mem) {
    // Only SDL's own allocations come here, and there are none before it is loaded.
    if (!gLibrary) {
        std::free(mem);
        return;
    }
    static const auto fn = reinterpret_cast<decltype(&SDL_free)>(Resolve("SDL_free"));
    if (fn)
        fn(mem);
}

void* SDL_memset(void* dst, int c, size_t len) {
    return std::memset(dst, c, len);
}

QV_SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
QV_SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags), void())
QV_SDL_FORWARD(int, SDL_PollEvent, (SDL_Event * event), (event), 0)
QV_SDL_FORWARD(int, SDL_PushEvent, (SDL_Event * event), (event), -1)
QV_SDL_FORWARD(int, SDL_OpenURL, (const char* url), (url), -1)
QV_SDL_FORWARD(void, SDL_StartTextInput, (void), (), void())
QV_SDL_FORWARD(void, SDL_StopTextInput, (void), (), void())
QV_SDL_FORWARD(char*, SDL_GetClipboardText, (void), (), nullptr)
QV_SDL_FORWARD(int, SDL_SetClipboardText, (const char* text), (text), -1)
QV_SDL_FORWARD(int, SDL_GetNumTouchDevices, (void), (), 0)

QV_SDL_FORWARD(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
               (title, x, y, w, h, flags), nullptr)
QV_SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window * window), (window), void())
QV_SDL_FORWARD(SDL_Window*, SDL_GetWindowFromID, (Uint32 id), (id), nullptr)
QV_SDL_FORWARD(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h), void())
QV_SDL_FORWARD(void, SDL_GetWindowSizeInPixels, (SDL_Window * window, int* w, int* h), (window, w, h), void())
QV_SDL_FORWARD(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)

QV_SDL_FORWARD(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window), nullptr)
QV_SDL_FORWARD(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context), void())
QV_SDL_FORWARD(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context), -1)
QV_SDL_FORWARD(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value), -1)
QV_SDL_FORWARD(void, SDL_GL_ResetAttributes, (void), (), void())
QV_SDL_FORWARD(int, SDL_GL_SetSwapInterval, (int interval), (interval), -1)
QV_SDL_FORWARD(void, SDL_GL_SwapWindow, (SDL_Window * window), (window), void())
QV_SDL_FORWARD(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h), void())

QV_SDL_FORWARD(int, SDL_NumJoysticks, (void), (), 0)
QV_SDL_FORWARD(SDL_Joystick*, SDL_JoystickOpen, (int device_index), (device_index), nullptr)
QV_SDL_FORWARD(void, SDL_JoystickClose, (SDL_Joystick * joystick), (joystick), void())
QV_SDL_FORWARD(void, SDL_JoystickUpdate, (void), (), void())
QV_SDL_FORWARD(SDL_JoystickID, SDL_JoystickInstanceID, (SDL_Joystick * joystick), (joystick), -1)
QV_SDL_FORWARD(SDL_JoystickID, SDL_JoystickGetDeviceInstanceID, (int device_index), (device_index), -1)
QV_SDL_FORWARD(int, SDL_JoystickAttachVirtualEx, (const SDL_VirtualJoystickDesc* desc), (desc), -1)
QV_SDL_FORWARD(int, SDL_JoystickDetachVirtual, (int device_index), (device_index), -1)
QV_SDL_FORWARD(int, SDL_JoystickSetVirtualAxis, (SDL_Joystick * joystick, int axis, Sint16 value),
               (joystick, axis, value), -1)
QV_SDL_FORWARD(int, SDL_JoystickSetVirtualButton, (SDL_Joystick * joystick, int button, Uint8 value),
               (joystick, button, value), -1)
QV_SDL_FORWARD(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index), nullptr)
QV_SDL_FORWARD(void, SDL_GameControllerClose, (SDL_GameController * gamecontroller), (gamecontroller), void())
QV_SDL_FORWARD(const char*, SDL_GameControllerName, (SDL_GameController * gamecontroller), (gamecontroller),
               nullptr)
QV_SDL_FORWARD(SDL_Joystick*, SDL_GameControllerGetJoystick, (SDL_GameController * gamecontroller),
               (gamecontroller), nullptr)

} // extern "C"
