#pragma once
// The command line of the game. Every flag is one row of the table in AppOptions.cpp (its
// name, its value's name, its help text and how it sets AppOptions), so adding a flag is one
// line there and one field here.

#include "engine/Input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tb {

struct AppOptions {
  bool Help = false;
  bool Headless = false;
  std::string Screenshot;            ///< PNG to write; empty: no picture
  std::optional<double> At;          ///< seconds of play before the picture
  std::string Scene;                 ///< scene to start with; empty: the game's first scene
  double Seconds = 0.0;              ///< stop after this much game time (0: play until quit)
  int Width = 540;                   ///< screen (window) size in pixels
  int Height = 1170;
  std::optional<Rect> SafeArea;
  std::optional<int> Quality;        ///< graphics quality for this run, over the saved level
  std::optional<int> Level;          ///< play from this saved level (0 is the first)
  std::string DataDir;               ///< where saves live; empty: the default folder
  bool ResetProgress = false;        ///< forget progress and creature damage first
  bool ListLevels = false;           ///< print the level templates in playing order and exit
  bool Bot = false;                  ///< the autopilot drives the finger
  bool NoInput = false;              ///< headless play with no finger at all
  std::optional<double> Timeout;     ///< a headless level run that lasts this long ends as a time-out
  std::optional<uint32_t> Seed;      ///< seed of the game's random numbers (default kDefaultSeed)
  std::string Content;               ///< the content folder to play; empty: the installed (or built) one
  bool Watch = false;                ///< reload level and piece templates when their files are saved
  std::optional<double> SoakMinutes; ///< with --headless --bot: play the level loop this long, sampling

  static constexpr double kDefaultTimeout = 300.0;  ///< five simulated minutes
  static constexpr uint32_t kDefaultSeed = 1;

  /// Headless with the bot or with no input: one level is played to its end and summed up.
  bool LevelRun() const { return Headless && (Bot || NoInput); }
};

/// The outcome of reading the command line: the options, or the message for a bad one.
struct AppOptionsResult {
  AppOptions Options;
  std::string Error;  ///< empty when the line was good
  bool Ok() const { return Error.empty(); }
};

/// Reads `args` (without the program name). Flags take their value as the next word or after
/// '='. Unknown flags, missing or malformed values and contradicting flags give an error.
AppOptionsResult ParseAppOptions(const std::vector<std::string>& args);

/// The help text listing every flag.
std::string AppOptionsHelp(const std::string& program);

/// The exit code for a bad command line.
inline constexpr int kBadFlagsExitCode = 2;

}  // namespace tb
