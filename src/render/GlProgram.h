#pragma once
// One linked shader program built from GLES 3.0 shader bodies, with its uniforms looked up
// by name once.

#include "render/Gl.h"

#include <map>
#include <string>

namespace tb {

class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  /// Compiles and links; false (with one error line holding the driver's log) on failure.
  bool Build(const std::string& name, const char* vertexBody, const char* fragmentBody);
  bool Valid() const { return _program != 0; }
  void Use() const { gl::UseProgram(_program); }
  /// The location of uniform `name` (-1 when the program does not use it).
  GLint Uniform(const char* name);

 private:
  GLuint _program = 0;
  std::map<std::string, GLint, std::less<>> _uniforms;
};

}  // namespace tb
