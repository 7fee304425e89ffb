/*
 * Turns the command line into an options record, or into one error text for the user. A single
 * table pairs each flag's name, value placeholder and help line with a function that checks the
 * value and stores it. The argument loop and the help text both walk that table, so a new entry
 * reaches both. Arguments are read left to right, the first bad one ends the reading, and only
 * then are the flags checked against each other. After an error the options are half filled, so
 * look at the error first.
 */
#include "app/AppOptions.h"

#include "game/flow/GameSetup.h"
#include "render/QualitySettings.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace tb {

namespace {

// Each parser returns an error text ("" when the value is good).
using Apply = std::function<std::string(AppOptions&, const std::string& value)>;

// One row of the flag table. Value does double duty: besides its place in the help, whether it is
// null decides if the argument loop takes a value for the flag or refuses one.
struct Flag {
  const char* Name;
  const char* Value;  ///< name of its value in the help; null for a switch
  const char* Help;
  Apply Set;
};

// Both bounds are inclusive, and `out` is written only on success. A minus sign passes the
// character check, so "-5" is refused by the range instead, and an exponent is read as well: "1e3"
// gives 1000.
std::string ParseNumber(const std::string& text, double& out, double min, double max) {
  // Plain decimal only (no spaces, sign '+' or hex), read in the C locale the game runs in;
  // strtod rather than from_chars, which the browser build's library lacks for doubles.
  if (text.empty() || text.find_first_of(" \t\n\r\f\v+xX") != std::string::npos) return "is not a number";
  // strtod sets errno on a range error but never clears it, so an ERANGE left by an earlier call
  // would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Three different failures meet here: "1e999" overflows, "12abc" stops before the end of the
  // text, and "inf" or "nan" is read in full yet is not finite.
  if (errno == ERANGE || end != text.c_str() + text.size() || !std::isfinite(v)) return "is not a number";
  if (v < min || v > max) return fmt::format("must be between {0} and {1}", min, max);
  out = v;
  return "";
}

// from_chars skips no spaces and takes no '+', reports empty text as an error, and reports a
// number too big for an int instead of wrapping it. Comparing `end` with the end of the text
// refuses "12px", which would otherwise read as 12.
std::string ParseInt(const std::string& text, int& out, int min, int max) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return "is not a whole number";
  if (v < min || v > max) return fmt::format("must be between {0} and {1}", min, max);
  out = v;
  return "";
}

// Reading into an unsigned type makes from_chars refuse a minus sign, so "-1" is an error and does
// not wrap to 4294967295; 4294967296 is out of range.
std::string ParseSeed(const std::string& text, uint32_t& out) {
  uint32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return "must be a whole number from 0 to 4294967295";
  out = v;
  return "";
}

// Only the levels the renderer has: "0 (Low) or 1 (High)".
std::string ParseQuality(const std::string& text, int& out) {
  std::string levels;
  const int count = QualitySettings::LevelCount();
  for (int i = 0; i < count; ++i) {
    // The separator goes before each entry: none for the first, " or " for the last, a comma for
    // those between. Three levels would read "0 (A), 1 (B) or 2 (C)".
    levels += fmt::format("{0}{1} ({2})", i == 0 ? "" : i + 1 == count ? " or " : ", ", i, QualitySettings::Levels()[static_cast<size_t>(i)].Name);
  }
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < 0 || v >= count) {
    return fmt::format("must be a quality level: {0}", levels);
  }
  out = v;
  return "";
}

// The picture is always written as a PNG; another ending would make a file that lies.
std::string ParsePngName(const std::string& text, std::string& out) {
  if (text.empty()) return "needs a file name";
  // The length test keeps size() - 4 from wrapping round on a shorter text, which would make
  // substr throw.
  std::string ending = text.size() >= 4 ? text.substr(text.size() - 4) : text;
  // Lower-casing only this copy lets "Shot.PNG" pass while the name is stored as typed. The
  // unsigned char cast is needed because tolower is undefined for negative values other than EOF.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending != ".png" || text.size() == 4 || text.back() == '/') return "must be a file name ending in .png (the picture is written as a PNG)";
  out = text;
  return "";
}

// "W x H" as "540x1170".
std::string ParseSize(const std::string& text, int& w, int& h) {
  // Splits at the first 'x', so "540x1170x2" leaves "1170x2" for the height, which ParseInt
  // refuses. The width is stored before the height is checked: after an error neither may be
  // relied on.
  const size_t x = text.find('x');
  if (x == std::string::npos) return "must be WIDTHxHEIGHT, for example 540x1170";
  if (!ParseInt(text.substr(0, x), w, 16, 16384).empty() || !ParseInt(text.substr(x + 1), h, 16, 16384).empty()) {
    return "must be WIDTHxHEIGHT with each between 16 and 16384";
  }
  return "";
}

std::string ParseRect(const std::string& text, Rect& r) {
  const char* form = "must be X,Y,WIDTH,HEIGHT in pixels from the bottom-left corner";
  std::vector<std::string> parts;
  // Empty parts are kept, so a stray comma is caught: "1,,3,4" has four parts with an empty one
  // that ParseNumber refuses, and "1,2,3,4," has five.
  for (size_t at = 0;;) {
    const size_t comma = text.find(',', at);
    parts.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (parts.size() != 4) return form;
  double v[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!ParseNumber(parts[i], v[i], 0.0, 16384.0).empty()) return form;
  }
  // Reached only when all four numbers are good. Whether the rectangle fits the screen is left to
  // ParseAppOptions, since a --size may still follow.
  r = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3])};
  return "";
}

// Built on the first call and kept for the whole run, so the pointer ParseAppOptions takes to a
// row stays valid. The order of the rows is the order of the help.
const std::vector<Flag>& Flags() {
  static const std::vector<Flag> flags = {
      {"--help", nullptr, "show this help and exit", [](AppOptions& o, const std::string&) { o.Help = true; return std::string(); }},
      {"--headless", nullptr, "run without a window or GPU, nothing drawn (without --bot, --no-input or --seconds it runs until stopped)",
       [](AppOptions& o, const std::string&) { o.Headless = true; return std::string(); }},
      {"--screenshot", "FILE.png", "draw off screen (no display needed) and write the picture to FILE.png, then exit",
       [](AppOptions& o, const std::string& v) { return ParsePngName(v, o.Screenshot); }},
      {"--at", "SECONDS", "take the --screenshot after SECONDS of game time from the start (default 1)",
       [](AppOptions& o, const std::string& v) { double s = 0; auto e = ParseNumber(v, s, 0.0, 3600.0); if (e.empty()) o.At = s; return e; }},
      {"--scene", "NAME", "start in content/scenes/NAME.json instead of the boot scene (for example demo)",
       [](AppOptions& o, const std::string& v) { o.Scene = v; return v.empty() ? std::string("needs a scene name") : std::string(); }},
      {"--seconds", "SECONDS", "stop after SECONDS of game time (headless: as fast as the machine allows)",
       [](AppOptions& o, const std::string& v) { std::string e; o.Seconds = ParseSecondsValue(v, e).value_or(0.0); return e; }},
      {"--size", "WxH", "screen size in pixels (default 540x1170, a phone in portrait)",
       [](AppOptions& o, const std::string& v) { return ParseSize(v, o.Width, o.Height); }},
      {"--safe-area", "X,Y,W,H", "the screen's safe area in pixels from the bottom-left corner",
       [](AppOptions& o, const std::string& v) { Rect r; auto e = ParseRect(v, r); if (e.empty()) o.SafeArea = r; return e; }},
      {"--quality", "N", "graphics quality for this run, over the saved one (not saved): 0 (no shadows, lower resolution) or 1 (shadows, full)",
       [](AppOptions& o, const std::string& v) { int q = 0; auto e = ParseQuality(v, q); if (e.empty()) o.Quality = q; return e; }},
      {"--level", "N", "play from level N (0 is the first); it becomes the saved level",
       [](AppOptions& o, const std::string& v) { std::string e; o.Level = ParseLevelValue(v, e); return e; }},
      {"--data-dir", "DIR", "keep saves, settings and reports in DIR (default $XDG_DATA_HOME/tubular, or ~/.local/share/tubular)",
       [](AppOptions& o, const std::string& v) { o.DataDir = v; return v.empty() ? std::string("needs a folder") : std::string(); }},
      {"--reset-progress", nullptr, "forget the saved level and creature damage before playing",
       [](AppOptions& o, const std::string&) { o.ResetProgress = true; return std::string(); }},
      {"--list-levels", nullptr, "print the level templates in playing order (index, name, mode) and exit",
       [](AppOptions& o, const std::string&) { o.ListLevels = true; return std::string(); }},
      {"--bot", nullptr, "the autopilot plays (in a window level after level; with --headless one level to its end, then a summary line)",
       [](AppOptions& o, const std::string&) { o.Bot = true; return std::string(); }},
      {"--no-input", nullptr, "with --headless: play one level to its end, tapping only to start; with --screenshot: the same up to the picture",
       [](AppOptions& o, const std::string&) { o.NoInput = true; return std::string(); }},
      {"--timeout", "SECONDS", "a headless level run ends as a time-out after SECONDS of game time (default 300)",
       [](AppOptions& o, const std::string& v) { double t = 0; auto e = ParseNumber(v, t, 1.0, 86400.0); if (e.empty()) o.Timeout = t; return e; }},
      {"--seed", "N", "seed of the random numbers: rivals' lanes and sizes, colours, flying pieces, effects (default 1; a seed replays its run)",
       [](AppOptions& o, const std::string& v) { uint32_t n = 0; auto e = ParseSeed(v, n); if (e.empty()) o.Seed = n; return e; }},
      {"--content", "DIR", "play the content folder DIR (an author's copy) instead of the installed one",
       [](AppOptions& o, const std::string& v) { o.Content = v; return v.empty() ? std::string("needs a folder") : std::string(); }},
      {"--watch", nullptr, "reload a level or piece template within a second of its file being saved (level authors)",
       [](AppOptions& o, const std::string&) { o.Watch = true; return std::string(); }},
      {"--soak", "MINUTES", "with --headless --bot: play level after level for MINUTES of real time, printing memory, frame time and object counts every 5 s",
       [](AppOptions& o, const std::string& v) { double m = 0; auto e = ParseNumber(v, m, 0.01, 10080.0); if (e.empty()) o.SoakMinutes = m; return e; }},
  };
  return flags;
}

}  // namespace

// `args` must not include the program's name, which would be refused as an unexpected argument.
// When a flag is repeated with good values, the later one replaces the earlier.
AppOptionsResult ParseAppOptions(const std::vector<std::string>& args) {
  AppOptionsResult result;
  AppOptions& o = result.Options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool hasValue = false;
    // Splits at the first '=' only, so "--data-dir=/a=b" keeps "/a=b" as its value. The value has
    // to be copied out before the name is cut short.
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      // Kept apart from `value` because "--scene=" gives an empty value: it must reach the flag's
      // own check and not swallow the next argument.
      hasValue = true;
    }
    const Flag* flag = nullptr;
    for (const Flag& f : Flags()) {
      if (name == f.Name) flag = &f;
    }
    if (!flag) {
      result.Error = name.rfind("-", 0) == 0 ? fmt::format("unknown flag {0}", name) : fmt::format("unexpected argument {0}", name);
      return result;
    }
    if (flag->Value && !hasValue) {
      if (i + 1 >= args.size()) {
        result.Error = fmt::format("{0} needs a value ({1})", flag->Name, flag->Value);
        return result;
      }
      // The next argument is taken whatever it looks like: "--scene --bot" asks for a scene called
      // "--bot". Advancing `i` keeps the loop from reading it again as a flag.
      value = args[++i];
    } else if (!flag->Value && hasValue) {
      result.Error = fmt::format("{0} takes no value", flag->Name);
      return result;
    }
    if (std::string e = flag->Set(o, value); !e.empty()) {
      // The game's own checks name the flag themselves.
      result.Error = e.rfind("--", 0) == 0 ? e : fmt::format("{0} {1}: {2}", flag->Name, value, e);
      return result;
    }
  }
  // Help skips the checks of combinations below, but not the errors above: "--help" with an
  // unknown flag still ends in an error.
  if (o.Help) return result;
  // These checks wait until every argument is read, so the order of the flags does not matter.
  // Only the first clash found is reported.
  if (o.Headless && !o.Screenshot.empty()) {
    result.Error = "--headless draws nothing, so it cannot take a --screenshot";
  } else if (o.At && o.Screenshot.empty()) {
    result.Error = "--at needs --screenshot";
  } else if (o.SafeArea && (o.SafeArea->X + o.SafeArea->Width > static_cast<float>(o.Width) + 0.5f ||
                            o.SafeArea->Y + o.SafeArea->Height > static_cast<float>(o.Height) + 0.5f)) {
    // Only the far edges need a check, as ParseRect refuses negative numbers. The half pixel
    // leaves room for fractions: on a screen 540 wide, an edge at 540.4 passes and one at 541 does
    // not.
    result.Error = fmt::format("--safe-area must lie inside the {0}x{1} screen", o.Width, o.Height);
  } else if (o.Bot && o.NoInput) {
    result.Error = "--bot and --no-input contradict each other: choose one";
  } else if (o.NoInput && !o.Headless && o.Screenshot.empty()) {
    result.Error = "--no-input needs --headless or --screenshot (in a window the finger is yours)";
  } else if (o.Timeout && !o.LevelRun()) {
    result.Error = "--timeout needs --headless with --bot or --no-input";
  } else if (o.Watch && o.ListLevels) {
    result.Error = "--watch reloads content while the game runs: it cannot go with --list-levels";
  } else if (o.SoakMinutes && !(o.Headless && o.Bot)) {
    result.Error = "--soak needs --headless and --bot";
  } else if (o.LevelRun() && (!o.Scene.empty() || o.ListLevels)) {
    result.Error = "a headless level run plays the game's own scenes: leave out --scene and --list-levels";
  }
  return result;
}

std::string AppOptionsHelp(const std::string& program) {
  std::string text = fmt::format("Usage: {0} [flags]\n\nTubular: ride the tube with one finger.\n\nFlags:\n", program);
  for (const Flag& f : Flags()) {
    const std::string left = f.Value ? fmt::format("{0} {1}", f.Name, f.Value) : std::string(f.Name);
    // 24 is a minimum width: "--help" gets 18 spaces after it, while a longer entry would push its
    // help text to the right and not be cut.
    text += fmt::format("  {0:<24} {1}\n", left, f.Help);
  }
  return text;
}

}  // namespace tb
