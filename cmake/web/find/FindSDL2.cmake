# SDL2 built by scripts/web-deps from Debian's source package, on its browser back end.
qv_web_interface(SDL2::SDL2 INCLUDE "${QV_WEB_DEPS}/sdl2/include/SDL2" LINK "${QV_WEB_DEPS}/sdl2/lib/libSDL2.a")
set(SDL2_INCLUDE_DIRS "${QV_WEB_DEPS}/sdl2/include/SDL2")
set(SDL2_FOUND TRUE)
