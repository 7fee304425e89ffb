#pragma once
// What the game's tests share: a private temp folder, an in-memory (or file) preferences
// store, the game's tags, a haptics device that records what it plays, and a quiet log.

#include "engine/Component.h"
#include "engine/Haptics.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tb::test {

/// Records every preset played on it.
class RecordingHaptics final : public HapticsDevice {
 public:
  void Play(const HapticPreset& preset) override { Played.push_back(preset); }
  std::vector<HapticPreset> Played;
};

/// A fresh folder under the temp directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tubular-game-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    _path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// Base fixture: fresh in-memory prefs, the game's tags, a recording haptics device and a
/// log capture that keeps the console quiet.
/// Registers every component, tag and painted asset the game's content files name.
void RegisterGameContentTypes();

/// Copies the shipped boot and game scenes into `contentDir`/scenes, with the game scene's
/// level loader listing `levels` (the fixture levels) instead of the shipped ones and no shared
/// marble templates.
void CopyShippedScenes(const std::filesystem::path& contentDir, const std::vector<std::string>& levels);

class GameTest : public ::testing::Test {
 protected:
  GameTest();
  ~GameTest() override;

  RecordingHaptics haptics;
  LogCapture log;
};

/// A component of the fixture levels: notes, in one journal for the whole test, the events it
/// hears ("loaded <level> <has level component>", "start <level>").
class LevelProbe : public Component {
 public:
  TB_COMPONENT(LevelProbe)
  static std::vector<std::string>& Journal();
  void OnCreate() override;
  void OnDestroyed() override;
  void OnLevelLoaded(GameEvents::LevelLoaded message);
  void OnStart(GameEvents::Start message);
};

/// The real boot and game scenes with the fixture levels, a private data folder (prefs file
/// and analytics file) and the registrations the app makes.
class GameContentTest : public GameTest {
 protected:
  GameContentTest();
  ~GameContentTest() override;

  /// Runs frames until `done` or `seconds` of game time pass; true when `done` was met.
  bool RunUntil(const std::function<bool()>& done, float seconds = 5.0f);
  /// Presses and releases the finger at the middle of the object's rectangle at `path`.
  void Tap(const std::string& path);
  /// The object at `path` ("UI/SafeArea/FailureScreen"), or null.
  GameObject* At(const std::string& path) const;
  /// A touch in the middle of the screen, down for a frame: the start screen's start of play.
  void TouchToStart();
  /// The text of the level label.
  std::string LevelText() const;

  TempDir data;
  TempDir content;
  std::unique_ptr<World> world;
  float frameTime = 1.0f / 60.0f;
};

}  // namespace tb::test
