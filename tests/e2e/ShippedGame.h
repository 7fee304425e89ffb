#pragma once
// The shipped game, played headless in the test's own process: the registrations the app
// makes, a private data folder with the saved level set, the real boot and game scenes.

#include "app/HeadlessLevelRun.h"
#include "engine/World.h"
#include "game/flow/LevelList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tb {
/// How a level shows in test names and failure messages.
inline void PrintTo(const LevelListEntry& level, std::ostream* out) { *out << level.Index << " " << level.Name << " (" << level.Mode << ")"; }
}  // namespace tb

namespace tb::e2e {

/// The shipped levels in playing order (the app's registrations are made on the first call).
const std::vector<LevelListEntry>& ShippedLevels();

/// A test name for a level: "L0_Level1".
std::string LevelTestName(const LevelListEntry& level);

/// A fresh data folder, saves pointing at it, and the saved level set to `level`.
class ShippedGame {
 public:
  explicit ShippedGame(int level);
  ~ShippedGame();
  ShippedGame(const ShippedGame&) = delete;
  ShippedGame& operator=(const ShippedGame&) = delete;

  /// Plays the level to its end (the bot, or no finger) and returns the summary.
  HeadlessLevelRun::Summary Play(bool bot, double timeout = 300.0);

  /// Loads the boot scene, plays frames until the level's start screen waits, touches the
  /// screen once and plays until the level has started.
  bool StartLevel();
  /// Runs frames until `done` or `seconds` of game time pass; true when `done` was met.
  bool RunUntil(const std::function<bool()>& done, float seconds);
  /// The object at `path` ("UI/SafeArea/FailureScreen"), or null.
  GameObject* At(const std::string& path) const;

  World& GetWorld() { return *_world; }
  const std::filesystem::path& DataDir() const { return _dir; }
  float FrameTime() const { return 1.0f / 60.0f; }

 private:
  std::filesystem::path _dir;
  std::unique_ptr<World> _world;
};

}  // namespace tb::e2e
