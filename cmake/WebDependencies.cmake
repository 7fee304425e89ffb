# The libraries of the browser build, from the prefix that scripts/web-deps fills (SDL2,
# SDL2_mixer, Bullet and Box2D built with emscripten from Debian's sources; GLM, nlohmann-json,
# fmt and stb as Debian ships their headers). The targets carry the names the native build
# finds, so the layers link the same way on both.
set(TUBULAR_WEB_DEPS "$ENV{HOME}/.cache/tubular/web-deps/prefix-v3" CACHE PATH
    "Prefix of the browser build's libraries (scripts/web-deps prints it)")
if(NOT EXISTS "${TUBULAR_WEB_DEPS}/.built")
  message(FATAL_ERROR "The web build's libraries are missing in ${TUBULAR_WEB_DEPS}: run scripts/web-deps "
    "and configure with -DTUBULAR_WEB_DEPS=<the prefix it prints> (scripts/web does both)")
endif()

function(tubular_web_library name)
  cmake_parse_arguments(ARG "" "" "INCLUDES;LIBS;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(_libs "")
  foreach(lib IN LISTS ARG_LIBS)
    list(APPEND _libs "${TUBULAR_WEB_DEPS}/lib/lib${lib}.a")
  endforeach()
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${_libs}"
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}")
endfunction()

set(_inc "${TUBULAR_WEB_DEPS}/include")
tubular_web_library(glm::glm INCLUDES "${_inc}")
tubular_web_library(nlohmann_json::nlohmann_json INCLUDES "${_inc}")
tubular_web_library(fmt::fmt INCLUDES "${_inc}" DEFINES FMT_HEADER_ONLY)
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)  # no threads in the page
tubular_web_library(PkgConfig::BULLET INCLUDES "${_inc}/bullet;${_inc}"
  LIBS BulletSoftBody BulletDynamics BulletCollision LinearMath)
tubular_web_library(box2d::box2d INCLUDES "${_inc}" LIBS box2d)
tubular_web_library(tubular_web_sdl INCLUDES "${_inc};${_inc}/SDL2" LIBS SDL2_mixer SDL2)
tubular_web_library(PkgConfig::SDL2_MIXER INCLUDES "${_inc};${_inc}/SDL2")

# The whole program: exceptions are caught (the content readers report errors by them) with
# the browser's own exception instructions, which cost nothing until one is thrown (the
# emulation in JavaScript sends every call that may throw through a JavaScript wrapper); the
# libraries of scripts/web-deps are built the same way, as they must be. The browser's SIMD
# instructions let the compiler vectorise the maths. The heap grows as levels load; WebGL 2 only.
# (Not a cache setting: the game cannot choose other flags than its libraries were built with.)
set(TUBULAR_WEB_EH "-fwasm-exceptions")
add_compile_options(${TUBULAR_WEB_EH} -msimd128)
add_link_options(${TUBULAR_WEB_EH} -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXIT_RUNTIME=0 -sMINIFY_HTML=0
  # SDL's audio calls these helpers of emscripten's (the sound starts at the first touch, as
  # browsers allow).
  # (a file, so that no shell or build tool reads their '$' names).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/WebLibraryFunctions.json")
