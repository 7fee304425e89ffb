/*
 * Drives the whole GL binding from one X-macro list, TB_GL_FUNCTIONS, whose rows give a return
 * type, a name without its gl prefix and a parenthesised parameter list. The expansion here turns
 * each row into a pointer type and an extern variable. Gl.cpp expands the same list twice more,
 * once to define the variables and once to look them up by name. A function added as a row is
 * therefore declared, defined and loaded together, and it also becomes a requirement, since Load
 * fails without it. Types and GL_ constants come from glcorearb.h, while the callable names live
 * in tb::gl.
 */
#pragma once
// The OpenGL 3.3 core (and GLES 3.0) entry points the renderer uses, loaded at run time through
// the platform's lookup function, so that the render layer links no GL library and no window
// system. Shaders are written as GLES 3.0 bodies; GlslHeader() gives the #version line.

#include <GL/glcorearb.h>

namespace tb::gl {

using GetProcFn = void* (*)(const char* name);

/// Loads every entry point through `getProc` for the current context. False (and one error line
/// naming the first missing function) when the context lacks one.
bool Load(GetProcFn getProc);
/// True once Load has succeeded, until Unload.
bool Loaded();
/// Forgets the entry points (the context is going away): GL objects are then left to it.
void Unload();
/// The first lines of every shader on this platform (#version and precision).
const char* GlslHeader();

// X-macro list: return type, name, parameters.
#define TB_GL_FUNCTIONS(X)                                                                         \
  X(const GLubyte*, GetString, (GLenum name))                                                     \
  X(void, GetIntegerv, (GLenum pname, GLint * data))                                              \
  X(GLenum, GetError, (void))                                                                     \
  X(void, Enable, (GLenum cap))                                                                   \
  X(void, Disable, (GLenum cap))                                                                  \
  X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h))                                     \
  X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h))                                      \
  X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                               \
  X(void, Clear, (GLbitfield mask))                                                               \
  X(void, DepthFunc, (GLenum func))                                                               \
  X(void, DepthMask, (GLboolean flag))                                                            \
  X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a))                        \
  X(void, BlendFunc, (GLenum s, GLenum d))                                                        \
  X(void, BlendFuncSeparate, (GLenum sc, GLenum dc, GLenum sa, GLenum da))                        \
  X(void, CullFace, (GLenum mode))                                                                \
  X(void, FrontFace, (GLenum mode))                                                               \
  X(void, PolygonOffset, (GLfloat factor, GLfloat units))                                         \
  X(void, Finish, (void))                                                                         \
  X(void, GenBuffers, (GLsizei n, GLuint * buffers))                                              \
  X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers))                                      \
  X(void, BindBuffer, (GLenum target, GLuint buffer))                                             \
  X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))           \
  X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))     \
  X(void, GenVertexArrays, (GLsizei n, GLuint * arrays))                                          \
  X(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays))                                  \
  X(void, BindVertexArray, (GLuint array))                                                        \
  X(void, EnableVertexAttribArray, (GLuint index))                                                \
  X(void, DisableVertexAttribArray, (GLuint index))                                               \
  X(void, VertexAttribPointer, (GLuint i, GLint size, GLenum type, GLboolean norm, GLsizei stride, \
                                const void* pointer))                                             \
  X(void, VertexAttribDivisor, (GLuint index, GLuint divisor))                                    \
  X(void, VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w))             \
  X(GLuint, CreateShader, (GLenum type))                                                          \
  X(void, ShaderSource, (GLuint s, GLsizei count, const GLchar* const* string, const GLint* len)) \
  X(void, CompileShader, (GLuint shader))                                                         \
  X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params))                             \
  X(void, GetShaderInfoLog, (GLuint shader, GLsizei max, GLsizei * length, GLchar * log))         \
  X(void, DeleteShader, (GLuint shader))                                                          \
  X(GLuint, CreateProgram, (void))                                                                \
  X(void, AttachShader, (GLuint program, GLuint shader))                                          \
  X(void, LinkProgram, (GLuint program))                                                          \
  X(void, GetProgramiv, (GLuint program, GLenum pname, GLint * params))                           \
  X(void, GetProgramInfoLog, (GLuint program, GLsizei max, GLsizei * length, GLchar * log))       \
  X(void, DeleteProgram, (GLuint program))                                                        \
  X(void, UseProgram, (GLuint program))                                                           \
  X(GLint, GetUniformLocation, (GLuint program, const GLchar* name))                              \
  X(void, Uniform1i, (GLint loc, GLint v))                                                        \
  X(void, Uniform1f, (GLint loc, GLfloat v))                                                      \
  X(void, Uniform2f, (GLint loc, GLfloat x, GLfloat y))                                           \
  X(void, Uniform3f, (GLint loc, GLfloat x, GLfloat y, GLfloat z))                                \
  X(void, Uniform4f, (GLint loc, GLfloat x, GLfloat y, GLfloat z, GLfloat w))                     \
  X(void, UniformMatrix4fv, (GLint loc, GLsizei count, GLboolean transpose, const GLfloat* v))    \
  X(void, GenTextures, (GLsizei n, GLuint * textures))                                            \
  X(void, DeleteTextures, (GLsizei n, const GLuint* textures))                                    \
  X(void, BindTexture, (GLenum target, GLuint texture))                                           \
  X(void, ActiveTexture, (GLenum texture))                                                        \
  X(void, TexImage2D, (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h,          \
                       GLint border, GLenum format, GLenum type, const void* pixels))             \
  X(void, TexParameteri, (GLenum target, GLenum pname, GLint param))                              \
  X(void, GenerateMipmap, (GLenum target))                                                        \
  X(void, PixelStorei, (GLenum pname, GLint param))                                               \
  X(void, GenFramebuffers, (GLsizei n, GLuint * ids))                                             \
  X(void, DeleteFramebuffers, (GLsizei n, const GLuint* ids))                                     \
  X(void, BindFramebuffer, (GLenum target, GLuint framebuffer))                                   \
  X(void, FramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget,              \
                                 GLuint texture, GLint level))                                    \
  X(GLenum, CheckFramebufferStatus, (GLenum target))                                              \
  X(void, BlitFramebuffer, (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0,     \
                            GLint dx1, GLint dy1, GLbitfield mask, GLenum filter))                \
  X(void, GenRenderbuffers, (GLsizei n, GLuint * ids))                                            \
  X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* ids))                                    \
  X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer))                                 \
  X(void, RenderbufferStorageMultisample, (GLenum target, GLsizei samples, GLenum internal,       \
                                           GLsizei w, GLsizei h))                                 \
  X(void, FramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rbtarget,            \
                                    GLuint renderbuffer))                                         \
  X(void, DrawBuffers, (GLsizei n, const GLenum* bufs))                                           \
  X(void, ReadBuffer, (GLenum src))                                                               \
  X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,        \
                       void* pixels))                                                             \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                                  \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices))           \
  X(void, DrawElementsInstanced, (GLenum mode, GLsizei count, GLenum type, const void* indices,   \
                                  GLsizei instances))

// Makes two declarations from one row. For example, X(void, Enable, (GLenum cap)) becomes the type
// EnableFn, a pointer to a function taking a GLenum and returning void, and the variable extern
// EnableFn Enable. A call written gl::Enable(cap) is thus a call through that pointer. The
// parameter list arrives with its own parentheses, which keeps its commas from splitting it into
// several macro arguments and lets it be pasted straight after the pointer type. APIENTRY carries
// the platform's calling convention, which has to match the driver's functions.
#define TB_GL_DECLARE(ret, name, params) \
  using name##Fn = ret(APIENTRY*) params; \
  extern name##Fn name;
// Expanded inside tb::gl, so that short names such as Enable or Clear stay out of the global
// namespace. Each extern needs exactly one definition, which Gl.cpp supplies from the same list,
// so the two cannot drift apart. The helper macro is dropped afterwards, but TB_GL_FUNCTIONS has
// to stay defined for the expansions in Gl.cpp. Row order matters only for which missing function
// Load reports, as it stops at the first one.
TB_GL_FUNCTIONS(TB_GL_DECLARE)
#undef TB_GL_DECLARE

}  // namespace tb::gl
