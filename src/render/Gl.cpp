/*
 * Defines one function pointer for each entry of TB_GL_FUNCTIONS and fills them through the lookup
 * function that the caller hands in. The pointers start out null, so Load has to succeed before
 * anything in tb::gl is called. A single flag records that success, and destructors such as those
 * of GlProgram and GpuCache read it through Loaded() to decide whether their GL objects can still
 * be deleted.
 */
#include "render/Gl.h"

#include "engine/Log.h"

namespace tb::gl {

#define TB_GL_DEFINE(ret, name, params) name##Fn name = nullptr;
TB_GL_FUNCTIONS(TB_GL_DEFINE)
#undef TB_GL_DEFINE

namespace {
bool g_loaded = false;
}

bool Load(GetProcFn getProc) {
  // Cleared first, so that a reload failing halfway leaves Loaded() false even if an earlier Load
  // had succeeded.
  g_loaded = false;
  if (!getProc) return false;
  // Function pointers come back as void*; converting through memcpy keeps the cast well defined.
#define TB_GL_LOAD(ret, name, params)                                       \
  {                                                                         \
    void* p = getProc("gl" #name);                                          \
    if (!p) {                                                               \
      Log::Error("OpenGL function gl{0} is missing: cannot draw", #name);   \
      return false;                                                         \
    }                                                                       \
    static_assert(sizeof(p) == sizeof(name));                               \
    __builtin_memcpy(&name, &p, sizeof(p));                                 \
  }
  // Expands to one lookup block per entry; the return inside the macro leaves Load at the first
  // missing function, with the earlier pointers already filled in.
  TB_GL_FUNCTIONS(TB_GL_LOAD)
#undef TB_GL_LOAD
  GLint major = 0, minor = 0;
  // These queries go through a pointer filled just above, so the version check has to follow the
  // lookups.
  GetIntegerv(GL_MAJOR_VERSION, &major);
  GetIntegerv(GL_MINOR_VERSION, &minor);
#ifdef __EMSCRIPTEN__
  const int needed = 30;  // WebGL 2 is GLES 3.0
#else
  const int needed = 33;
#endif
  // Major and minor are folded into one number: 3.2 gives 32 and is refused against 33, while 4.1
  // gives 41 and passes.
  if (major * 10 + minor < needed) {
    Log::Error("OpenGL {0}.{1} found; the game needs {2}.{3} or later", major, minor, needed / 10, needed % 10);
    return false;
  }
  g_loaded = true;
  return true;
}

bool Loaded() { return g_loaded; }

// Only the flag changes; the pointers keep their old values, so callers have to test Loaded() and
// not the pointers.
void Unload() { g_loaded = false; }

// GLSL wants #version ahead of all other code, so this text goes in as the first source string,
// before the shader body.
const char* GlslHeader() {
#ifdef __EMSCRIPTEN__
  return "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n";
#else
  return "#version 330 core\n";
#endif
}

}  // namespace tb::gl
