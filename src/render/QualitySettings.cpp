/*
 * Holds one process-wide State behind static accessors, created on first use. Each path that sets
 * the level index clamps it into the current list, and the list is never left empty, so Current()
 * can index it without a check.
 */
#include "render/QualitySettings.h"

#include <algorithm>

namespace tb {

namespace {
struct State {
  std::vector<QualityLevel> Levels;
  int Level = 1;
  std::optional<int> RunLevel;
  int TargetFrameRate = 60;
  int RenderingInterval = 1;
};

std::vector<QualityLevel> BuiltinLevels() {
  return {
      {"Low", false, 1024, 0.6f, 0},
      {"High", true, 2048, 1.0f, 4},
  };
}

State Fresh() {
  State state;
  state.Levels = BuiltinLevels();
  return state;
}

State& Get() {
  static State state = Fresh();
  return state;
}
}  // namespace

const std::vector<QualityLevel>& QualitySettings::Levels() { return Get().Levels; }

void QualitySettings::SetLevels(std::vector<QualityLevel> levels) {
  // An empty list is ignored, because the clamp below and Current() need at least one level. Going
  // from two levels to one while Level is 1 moves it to 0.
  if (levels.empty()) return;
  State& s = Get();
  s.Levels = std::move(levels);
  s.Level = std::clamp(s.Level, 0, static_cast<int>(s.Levels.size()) - 1);
}

int QualitySettings::GetQualityLevel() { return Get().Level; }

void QualitySettings::SetQualityLevel(int index) {
  State& s = Get();
  s.Level = std::clamp(index, 0, static_cast<int>(s.Levels.size()) - 1);
}

void QualitySettings::SetRunLevel(std::optional<int> index) {
  State& s = Get();
  s.RunLevel = index ? std::optional<int>(std::clamp(*index, 0, static_cast<int>(s.Levels.size()) - 1)) : std::nullopt;
  // A run level takes effect at once; clearing it with nullopt leaves Level where it was.
  if (s.RunLevel) s.Level = *s.RunLevel;
}

std::optional<int> QualitySettings::RunLevel() { return Get().RunLevel; }

int QualitySettings::TargetFrameRate() { return Get().TargetFrameRate; }
void QualitySettings::SetTargetFrameRate(int framesPerSecond) { Get().TargetFrameRate = framesPerSecond; }
int QualitySettings::RenderingInterval() { return Get().RenderingInterval; }
void QualitySettings::SetRenderingInterval(int interval) { Get().RenderingInterval = std::max(1, interval); }

void QualitySettings::Reset() { Get() = Fresh(); }

}  // namespace tb
