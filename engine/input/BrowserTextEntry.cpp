// Text from a phone's on-screen keyboard, in the browser build. SDL's browser back end reads text from
// keypress events, which on-screen keyboards do not send: while the game takes text, the page keeps a
// hidden text field focused (that is what raises the keyboard), and hands what is typed into it to
// these two functions, which post it as the same SDL events a hardware keyboard makes.

#include <SDL.h>

#include <cstring>
#include <emscripten/emscripten.h>
#include <string_view>

extern "C" {

/// Text typed on an on-screen keyboard (UTF-8).
EMSCRIPTEN_KEEPALIVE void quorvel_enter_text(const char* utf8) {
    std::string_view text = utf8 ? utf8 : "";
    // An SDL text event holds a few bytes: longer text goes in pieces, never splitting a character.
    constexpr size_t kRoom = sizeof(SDL_TextInputEvent::text) - 1;
    while (!text.empty()) {
        size_t n = std::min(text.size(), kRoom);
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        if (n == 0)
            break;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::memcpy(e.text.text, text.data(), n);
        e.text.text[n] = '\0';
        SDL_PushEvent(&e);
        text.remove_prefix(n);
    }
}

/// The on-screen keyboard's delete key.
EMSCRIPTEN_KEEPALIVE void quorvel_erase_text() {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
        e.key.keysym.sym = SDLK_BACKSPACE;
        SDL_PushEvent(&e);
    }
}

} // extern "C"
