#pragma once
// Graphics quality levels, the target frame rate and the rendering interval: what the game's
// frame-rate and quality control sets and the app shell and the renderer honour. Level 0 is
// the lowest. The settings belong to the process, like the device's own.

#include <optional>
#include <string>
#include <vector>

namespace tb {

struct QualityLevel {
  std::string Name;
  bool Shadows = true;
  int ShadowMapSize = 2048;     ///< texels along each side of the shadow map
  float ResolutionScale = 1.0f; ///< the 3D scene is drawn at this fraction of the screen's pixels
  int AntiAliasing = 0;         ///< multisample count (0: off)
};

class QualitySettings {
 public:
  /// The levels, lowest first: "Low" (no shadows, 0.6 resolution) and "High".
  static const std::vector<QualityLevel>& Levels();
  /// Replaces the levels (at least one); the current level is clamped into the new list.
  static void SetLevels(std::vector<QualityLevel> levels);
  static int LevelCount() { return static_cast<int>(Levels().size()); }

  /// The level in force (index into Levels()).
  static int GetQualityLevel();
  /// Switches level at run time; an index outside the list is clamped into it.
  static void SetQualityLevel(int index);
  static const QualityLevel& Current() { return Levels()[static_cast<size_t>(GetQualityLevel())]; }

  /// The level asked for on the command line for this run, if any: it stands over the saved
  /// level and the frame-rate watch, and is never saved. Call before the first scene loads.
  static void SetRunLevel(std::optional<int> index);
  static std::optional<int> RunLevel();

  /// Frames per second the app shell paces to; 0 or less: as fast as it can.
  static int TargetFrameRate();
  static void SetTargetFrameRate(int framesPerSecond);
  /// The renderer draws every Nth frame (1: every frame); the game runs every frame.
  static int RenderingInterval();
  /// Values below 1 count as 1.
  static void SetRenderingInterval(int interval);

  /// Back to the built-in levels, level 1, no run level, 60 frames per second, every frame
  /// drawn (tests).
  static void Reset();
};

}  // namespace tb
