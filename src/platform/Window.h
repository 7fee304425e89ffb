#pragma once
// The game's SDL window with its OpenGL 3.3 core context: on screen, or off screen through
// SDL's "offscreen" video driver (EGL and Mesa, no display server) for screenshots and tests.

#include <SDL2/SDL_video.h>

#include <memory>
#include <string>

namespace tb {

struct WindowConfig {
  std::string Title = "Tubular";
  int Width = 540;   ///< in the display's units
  int Height = 1170;
  bool Offscreen = false;
};

class Window {
 public:
  /// Starts SDL's video, opens the window and makes its GL context current with GL loaded.
  /// Null and one error line saying what failed when it cannot.
  static std::unique_ptr<Window> Open(const WindowConfig& config);
  /// True when a window would be seen: SDL's video starts on a driver that shows windows
  /// (not its offscreen or dummy ones, which it falls back to where no display server
  /// answers). A driver named in SDL_VIDEODRIVER is the user's choice and counts as shown.
  static bool HasDisplay();
  /// Starts loading the offscreen driver (EGL and Mesa's software rasteriser, some tens of
  /// milliseconds of library loading) on a worker thread, so that a later offscreen Open
  /// finds it loaded. Call it as early as the program knows it will draw off screen; Open
  /// waits for it. Does nothing where there are no threads.
  static void PrepareOffscreen();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Shows the frame drawn since the last swap.
  void Swap();
  /// Waits for the display's refresh on swap (true) or not.
  void SetVsync(bool on);
  /// Size of the drawable surface in pixels.
  void DrawableSize(int& width, int& height) const;
  /// Size of the window in SDL's mouse units.
  void WindowSize(int& width, int& height) const;
  /// "OpenGL 4.5 (Core Profile) Mesa ... on llvmpipe ...".
  std::string Description() const;

 private:
  struct Passkey {};

 public:
  explicit Window(Passkey) {}

 private:
  SDL_Window* _window = nullptr;
  SDL_GLContext _context = nullptr;
};

/// Makes sure SDL has a private runtime folder (XDG_RUNTIME_DIR) so it does not complain;
/// the folder is made once per process under the system's temporary folder when none is set.
void EnsureRuntimeDir();

}  // namespace tb
