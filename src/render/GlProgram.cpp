/*
 * Builds a linked GL program from a vertex and a fragment body and remembers its uniform
 * locations. Build compiles both stages through Compile, links them, and stores the program only
 * once everything has succeeded, so a failed build leaves the object as it was. Uniform then
 * answers from a map that belongs to the program currently held. Everything here but the
 * destructor relies on gl::Load having succeeded.
 */
#include "render/GlProgram.h"

#include "engine/Log.h"

#include <vector>

namespace tb {

namespace {
// Returns the shader object, which the caller must delete, or 0 after logging the driver's
// message. Zero can stand for failure because GL does not use it as the name of a shader.
GLuint Compile(const std::string& name, GLenum type, const char* body) {
  const GLuint shader = gl::CreateShader(type);
  // The header and the body go in as two strings that GL joins; the null length array tells it
  // that both are null-terminated.
  const char* parts[2] = {gl::GlslHeader(), body};
  gl::ShaderSource(shader, 2, parts, nullptr);
  gl::CompileShader(shader);
  GLint ok = 0;
  gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    gl::GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminator and is 0 when there is no log. Keeping at least
    // one zeroed char means log.data() is still a valid empty string then.
    std::vector<char> log(static_cast<size_t>(std::max(length, 1)));
    gl::GetShaderInfoLog(shader, length, nullptr, log.data());
    Log::Error("Shader {0} ({1}) does not compile: {2}", name, type == GL_VERTEX_SHADER ? "vertex" : "fragment", log.data());
    gl::DeleteShader(shader);
    return 0;
  }
  return shader;
}
}  // namespace

GlProgram::~GlProgram() {
  // Once the context has been unloaded, its objects go with it and no GL call may be made.
  if (_program && gl::Loaded()) gl::DeleteProgram(_program);
}

bool GlProgram::Build(const std::string& name, const char* vertexBody, const char* fragmentBody) {
  const GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexBody);
  // The fragment stage is skipped when the vertex stage failed, so one bad build logs one error.
  const GLuint fs = vs ? Compile(name, GL_FRAGMENT_SHADER, fragmentBody) : 0;
  if (!vs || !fs) {
    if (vs) gl::DeleteShader(vs);
    return false;
  }
  const GLuint program = gl::CreateProgram();
  gl::AttachShader(program, vs);
  gl::AttachShader(program, fs);
  gl::LinkProgram(program);
  // Deleting an attached shader only marks it; GL frees it when the program goes. Doing it here,
  // before the status check, covers both the success and the failure path.
  gl::DeleteShader(vs);
  gl::DeleteShader(fs);
  GLint ok = 0;
  gl::GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    gl::GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(std::max(length, 1)));
    gl::GetProgramInfoLog(program, length, nullptr, log.data());
    Log::Error("Shader {0} does not link: {1}", name, log.data());
    gl::DeleteProgram(program);
    return false;
  }
  _program = program;
  // Locations are valid only for the program they were queried from, so a rebuild has to start
  // with an empty map.
  _uniforms.clear();
  return true;
}

// Looks in the map first and asks the driver only on a miss. The map's transparent comparison lets
// the search run on a string_view, so a std::string is built only when a name is first stored. A
// result of -1 is stored too, so an unused uniform is not queried again.
GLint GlProgram::Uniform(const char* name) {
  auto it = _uniforms.find(std::string_view(name));
  if (it != _uniforms.end()) return it->second;
  const GLint location = gl::GetUniformLocation(_program, name);
  _uniforms.emplace(name, location);
  return location;
}

}  // namespace tb
