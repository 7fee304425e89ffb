#include "platform/Window.h"

#include "engine/Log.h"
#include "render/DriverLeakGuard.h"
#include "render/Gl.h"

#include <SDL2/SDL.h>
#ifndef __EMSCRIPTEN__
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <system_error>

namespace tb {

namespace {
void* GetProc(const char* name) { return SDL_GL_GetProcAddress(name); }

std::future<void>& OffscreenPreparation() {
  static std::future<void> preparation;
  return preparation;
}

#ifndef __EMSCRIPTEN__
// Opens the display SDL's offscreen driver will open (the first EGL device), which loads the
// driver and its code generator. The display is left initialised: SDL gets the same one back,
// already set up, and terminates it when its video stops.
void OpenOffscreenDisplay() {
  const DriverLeakGuard guard;
  const auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  const auto platformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!queryDevices || !platformDisplay) return;
  EGLDeviceEXT device = nullptr;
  EGLint count = 0;
  if (!queryDevices(1, &device, &count) || count < 1) return;
  const EGLDisplay display = platformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
  EGLint major = 0, minor = 0;
  if (display != EGL_NO_DISPLAY) eglInitialize(display, &major, &minor);
}
#endif
}  // namespace

void Window::PrepareOffscreen() {
#ifndef __EMSCRIPTEN__
  std::future<void>& preparation = OffscreenPreparation();
  if (preparation.valid()) return;
  try {
    preparation = std::async(std::launch::async, OpenOffscreenDisplay);
  } catch (const std::system_error&) {
    // No thread: Open loads the driver itself, as it would have without this.
  }
#endif
}

void EnsureRuntimeDir() {
  const char* current = std::getenv("XDG_RUNTIME_DIR");
  if (current && *current) return;
  // The folder made here goes when the process ends.
  struct MadeFolder {
    std::string Path;
    ~MadeFolder() {
      std::error_code ignored;
      if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    }
  };
  static MadeFolder made;
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "tubular-runtime-XXXXXX").string();
  if (ec) pattern = "/tmp/tubular-runtime-XXXXXX";
  if (mkdtemp(pattern.data())) {
    made.Path = pattern;
    setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
  }
}

bool Window::HasDisplay() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#endif
  if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked) return true;
  EnsureRuntimeDir();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool shown = driver && std::string_view(driver) != "offscreen" && std::string_view(driver) != "dummy";
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return shown;
}

std::unique_ptr<Window> Window::Open(const WindowConfig& config) {
  EnsureRuntimeDir();
  const DriverLeakGuard guard;
  // SDL starts EGL itself: the preparation must be over first.
  if (OffscreenPreparation().valid()) OffscreenPreparation().get();
  if (config.Offscreen) {
    // Must be chosen before SDL starts its video.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  // Touches come as finger events; SDL's mouse copies of them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Log::Error("Cannot start the video system{0}: {1}", config.Offscreen ? " (offscreen driver)" : "", SDL_GetError());
    return nullptr;
  }
  auto w = std::make_unique<Window>(Passkey{});
#ifdef __EMSCRIPTEN__
  // The page's canvas: WebGL 2, which is OpenGL ES 3.0.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (config.Offscreen ? 0u : static_cast<Uint32>(SDL_WINDOW_SHOWN));
  w->_window = SDL_CreateWindow(config.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.Width, config.Height, flags);
  if (!w->_window) {
    Log::Error("Cannot open a {0}x{1} window: {2}", config.Width, config.Height, SDL_GetError());
    return nullptr;
  }
  w->_context = SDL_GL_CreateContext(w->_window);
  if (!w->_context) {
    Log::Error("Cannot make an OpenGL 3.3 core context: {0}", SDL_GetError());
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->_window, w->_context);
  if (!gl::Load(&GetProc)) return nullptr;
  return w;
}

Window::~Window() {
  const DriverLeakGuard guard;
  // The context frees its objects with it; nothing may call into it afterwards.
  gl::Unload();
  if (_context) SDL_GL_DeleteContext(_context);
  if (_window) SDL_DestroyWindow(_window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::Swap() { SDL_GL_SwapWindow(_window); }

void Window::SetVsync(bool on) { SDL_GL_SetSwapInterval(on ? 1 : 0); }

void Window::DrawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(_window, &width, &height); }

void Window::WindowSize(int& width, int& height) const { SDL_GetWindowSize(_window, &width, &height); }

std::string Window::Description() const {
  const auto text = [](GLenum name) {
    const GLubyte* s = gl::GetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return "OpenGL " + text(GL_VERSION) + " on " + text(GL_RENDERER);
}

}  // namespace tb
