// The desktop (and phone) window: SDL2 with an OpenGL 3.3 core context, or ES 3.0 where desktop GL
// is missing. It owns the renderer, feeds every event to the input layer, and turns window events
// into app events: close quits, focus loss pauses, F11 or Alt+Enter toggles fullscreen.

#include "engine/app/App.h"
#include "engine/core/Check.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#ifdef QV_HAVE_INPUT
#include "engine/input/Input.h"
#endif

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

namespace qv {
namespace {

class WindowPlatform final : public Platform {
public:
    ~WindowPlatform() override { Shutdown(); }

    bool Init(const AppOptions& options) override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            Log::Info("No display: {}", SDL_GetError());
            return false;
        }
        _sdlVideo = true;
        // Game controllers are optional: a failure here only means no gamepads.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
            _sdlPads = true;

        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
#ifdef __EMSCRIPTEN__
        // A page is WebGL 2 (OpenGL ES 3.0) or nothing. The canvas fills the page: the window takes
        // the page's size, and SDL keeps it there (in CSS pixels, times the pixel ratio for drawing).
        AppOptions pageSize = options;
        double cssW = 0, cssH = 0;
        if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) == EMSCRIPTEN_RESULT_SUCCESS &&
            cssW >= 1 && cssH >= 1) {
            pageSize.width = static_cast<int>(cssW);
            pageSize.height = static_cast<int>(cssH);
        }
        if (!CreateWindow(pageSize, flags, true)) {
#else
        // QUORVEL_GLES=1 asks for the phones' OpenGL ES 3.0 on a desktop, to check the shaders there.
        const char* esEnv = SDL_getenv("QUORVEL_GLES");
        const bool esFirst = esEnv && esEnv[0] == '1';
        if (!CreateWindow(options, flags, esFirst) && !CreateWindow(options, flags, !esFirst)) {
#endif
            Log::Warning("No OpenGL 3.3 core or ES 3.0 context: {}", SDL_GetError());
            Shutdown();
            return false;
        }
#ifndef __EMSCRIPTEN__
        // The app paces frames to its own target; waiting for the display would cap it. (A page's
        // frames follow the display's refresh: there is nothing to switch off.)
        SDL_GL_SetSwapInterval(0);
#endif
        _renderer = Renderer::Create();
        if (!_renderer) {
            Shutdown();
            return false;
        }
        UpdateSize();
        FrameLoop::AddSystem(_renderer.get());
        _fullscreen = options.fullscreen;
        return true;
    }

    void PollEvents() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
#ifdef QV_HAVE_INPUT
            Input::HandleSdlEvent(&e);
#endif
            switch (e.type) {
                case SDL_QUIT:
                    App::Quit();
                    break;
                case SDL_APP_WILLENTERBACKGROUND:
                    App::NotifyPause(true);
                    break;
                case SDL_APP_DIDENTERFOREGROUND:
                    App::NotifyPause(false);
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                        e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                        App::NotifyPause(true);
                    else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                             e.window.event == SDL_WINDOWEVENT_RESTORED)
                        App::NotifyPause(false);
                    else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        UpdateSize();
#ifdef __EMSCRIPTEN__
                    // A hidden page (another tab, a phone's home screen) pauses as a focus loss does.
                    else if (e.window.event == SDL_WINDOWEVENT_HIDDEN)
                        App::NotifyPause(true);
                    else if (e.window.event == SDL_WINDOWEVENT_SHOWN)
                        App::NotifyPause(false);
#endif
                    break;
                case SDL_KEYDOWN:
                    if (!e.key.repeat &&
                        (e.key.keysym.sym == SDLK_F11 ||
                         ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
                          (e.key.keysym.mod & KMOD_ALT))))
                        SetFullscreen(!_fullscreen);
                    break;
                default:
                    break;
            }
        }
    }

    void Present() override {
        if (_window)
            SDL_GL_SwapWindow(_window);
    }

    bool Screenshot(const std::string& path) override {
        return _renderer && _renderer->SaveScreenshot(path);
    }

    void OpenLink(const std::string& url) override {
        Log::Info("Open link: {}", url);
        if (SDL_OpenURL(url.c_str()) != 0)
            Log::Warning("Open link failed: {}", SDL_GetError());
    }

    void SetFullscreen(bool on) override {
        if (!_window)
            return;
        QV_CHECK(SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0,
                 "Fullscreen switch failed: {}", SDL_GetError());
        _fullscreen = on;
        UpdateSize();
    }

    bool IsHeadless() const override {
        return false;
    }

    void Shutdown() override {
        if (_renderer) {
            FrameLoop::RemoveSystem(_renderer.get());
            _renderer.reset();
        }
        if (_context) {
            SDL_GL_DeleteContext(_context);
            _context = nullptr;
        }
        if (_window) {
            SDL_DestroyWindow(_window);
            _window = nullptr;
        }
        if (_sdlPads) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
            _sdlPads = false;
        }
        if (_sdlVideo) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            _sdlVideo = false;
        }
    }

private:
    bool CreateWindow(const AppOptions& options, Uint32 flags, bool es) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // The 3D image has its own depth buffer; the window only receives finished pictures.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        const int w = options.width > 0 ? options.width : 1280;
        const int h = options.height > 0 ? options.height : 720;
        _window =
            SDL_CreateWindow("Quorvel Racer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!_window)
            return false;
        _context = SDL_GL_CreateContext(_window);
        if (!_context || SDL_GL_MakeCurrent(_window, _context) != 0) {
            if (_context)
                SDL_GL_DeleteContext(_context);
            _context = nullptr;
            SDL_DestroyWindow(_window);
            _window = nullptr;
            return false;
        }
        return true;
    }

    void UpdateSize() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(_window, &w, &h);
        if (_renderer)
            _renderer->SetWindowSize(w, h);
#ifdef QV_HAVE_INPUT
        Input::SetWindowPixels(w, h);
#endif
    }

    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    std::unique_ptr<Renderer> _renderer;
    bool _fullscreen = false;
    bool _sdlVideo = false;
    bool _sdlPads = false;
};

} // namespace

std::unique_ptr<Platform> CreateWindowPlatform() {
    return std::make_unique<WindowPlatform>();
}

} // namespace qv
