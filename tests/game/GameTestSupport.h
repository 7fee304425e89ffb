#pragma once
// What the game's tests share: a private temp folder, an in-memory (or file) preferences
// store, the game's tags, a haptics device that records what it plays, and a quiet log.

#include "engine/Haptics.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
class GameTest : public ::testing::Test {
 protected:
  GameTest();
  ~GameTest() override;

  RecordingHaptics haptics;
  LogCapture log;
};

}  // namespace tb::test
