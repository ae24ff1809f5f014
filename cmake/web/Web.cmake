# The browser build (Emscripten, WebAssembly, WebGL 2). Included by the top CMakeLists.txt before any
# package is looked for. The libraries Debian ships for the desktop only are built by scripts/web-deps
# into build/web-deps/NAME; the header-only ones are Debian's own, seen through a folder of links so
# that no other desktop header is on the include path. The find modules of cmake/web/find turn both
# into the targets the desktop build gets from find_package, so the engine's folders build unchanged.
set(QV_WEB ON)
set(QV_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH "Libraries built by scripts/web-deps")
if(NOT EXISTS "${QV_WEB_DEPS}/sdl2/include/SDL2/SDL.h")
    message(FATAL_ERROR "The web build needs its libraries: run scripts/web (it builds them into ${QV_WEB_DEPS})")
endif()
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/find")
# Standard headers the browser's C++ library lacks or keeps elsewhere (cmake/web/include).
include_directories(SYSTEM "${CMAKE_CURRENT_LIST_DIR}/include")
add_compile_options(-Wno-deprecated-experimental-coroutine)

set(QV_WEB_HOST_INCLUDE "${CMAKE_BINARY_DIR}/host-include")
file(MAKE_DIRECTORY "${QV_WEB_HOST_INCLUDE}")
foreach(dir glm nlohmann CLI spdlog fmt stb)
    if(NOT EXISTS "/usr/include/${dir}")
        message(FATAL_ERROR "The web build needs Debian's headers in /usr/include/${dir}")
    endif()
    file(CREATE_LINK "/usr/include/${dir}" "${QV_WEB_HOST_INCLUDE}/${dir}" SYMBOLIC)
endforeach()

function(qv_web_interface name)
    cmake_parse_arguments(ARG "" "" "INCLUDE;DEFINE;LINK" ${ARGN})
    if(NOT TARGET ${name})
        add_library(${name} INTERFACE IMPORTED GLOBAL)
        set_target_properties(${name} PROPERTIES
            INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDE}"
            INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINE}"
            INTERFACE_LINK_LIBRARIES "${ARG_LINK}")
    endif()
endfunction()

# Bullet is looked for through pkg-config, as on the desktop: a .pc file of the built one.
set(_bullet "${QV_WEB_DEPS}/bullet")
file(WRITE "${CMAKE_BINARY_DIR}/pkgconfig/bullet.pc"
"Name: bullet
Description: Bullet collision, dynamics and linear maths (browser build)
Version: 3.24
Cflags: -I${_bullet}/include/bullet
Libs: -L${_bullet}/lib -lBulletDynamics -lBulletCollision -lLinearMath
")
# pkg-config's library search stays inside Emscripten's own folders, so it leaves plain -l names.
link_directories("${_bullet}/lib")
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_BINARY_DIR}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The browser has no threads here (no shared memory without cross-origin isolation).
set(THREADS_PREFER_PTHREAD_FLAG OFF)

# The files that catch C++ exceptions (the command line, the data files, the quality levels) are
# compiled with exception support; the rest throw nothing that is caught, and stay lean and fast.
# Each entry: the folder that builds the file, then the file.
set(QV_WEB_EXCEPTION_SOURCES game:main.cpp game:content/track/DataFileReader.cpp engine/render:Graphics.cpp)

# The page's program: the .js and .wasm beside the data package (data/ at /data, the fonts at their
# desktop path), WebGL 2, the browser's IndexedDB behind the saved-progress folder, and a main loop
# that the page's own script starts with the arguments it reads from the address.
function(qv_web_page target)
    foreach(entry ${QV_WEB_EXCEPTION_SOURCES})
        string(REPLACE ":" ";" parts "${entry}")
        list(GET parts 0 dir)
        list(GET parts 1 file)
        set_source_files_properties("${CMAKE_SOURCE_DIR}/${dir}/${file}" DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}"
                                    PROPERTIES COMPILE_OPTIONS "-fexceptions")
    endforeach()
    # The same faces as the desktop, at the same paths: DejaVu, and FreeSans for the scripts DejaVu
    # lacks (Devanagari, Thai and more), so a name the desktop draws and takes is taken here too.
    set(fonts /usr/share/fonts/truetype/dejavu)
    set(fallback_fonts /usr/share/fonts/truetype/freefont)
    target_link_options(${target} PRIVATE
        -fexceptions
        -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
        -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB
        -sENVIRONMENT=web -sEXIT_RUNTIME=0
        -sEXPORTED_RUNTIME_METHODS=FS,callMain,ccall
        # What the page calls: main, and the on-screen keyboard's text (engine/input/BrowserTextEntry.cpp).
        -sEXPORTED_FUNCTIONS=_main,_quorvel_enter_text,_quorvel_erase_text -sINVOKE_RUN=0
        -lidbfs.js
        "--preload-file=${CMAKE_SOURCE_DIR}/data@/data"
        "--preload-file=${fonts}/DejaVuSans.ttf@${fonts}/DejaVuSans.ttf"
        "--preload-file=${fonts}/DejaVuSans-Bold.ttf@${fonts}/DejaVuSans-Bold.ttf"
        "--preload-file=${fallback_fonts}/FreeSans.ttf@${fallback_fonts}/FreeSans.ttf"
        "--preload-file=${fallback_fonts}/FreeSansBold.ttf@${fallback_fonts}/FreeSansBold.ttf")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/data")
endfunction()
