// difficulty: plays every shipped level headless with the bot over a few seeds, and once with
// nobody touching the screen, each run in a process of its own (several at once), and prints
// how hard each level is: how often the bot completes it, its mean and worst time, what the
// rider carried at the end, his closest call to a fail volume, and what a rider who is never
// steered meets.
//
//   difficulty [--seeds K] [--jobs N] [--json] [--levels LIST] [--timeout S] [--binary PATH]
//
// Exit status: 0 when every run ran, 1 when a run of the game itself went wrong (a crash, no
// summary line), 2 for bad arguments or a game that cannot be started.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// Handed to each spawned process, so the game inherits this tool's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Values as parsed from the command line. Main replaces the default for Jobs with half the cores
// before parsing and fills an empty Binary afterwards; an empty Timeout leaves the limit to the
// game.
struct Options {
  int Seeds = 5;
  int Jobs = 4;
  bool AsJson = false;
  std::optional<double> Timeout;
  fs::path Binary;
  std::vector<std::string> Levels;  // indexes or template names; empty: all
};

struct Level {
  int Index = 0;
  std::string Name, Mode;
};

/// One run of the game: a level, with the bot on a seed or with no input (seed 0).
struct Run {
  int Level = 0;
  int Seed = 0;
  fs::path DataDir, Out, Err;
  // Stays -1 until the process has been started.
  pid_t Pid = -1;
  // Set by RunAll only for a clean exit whose last output line is a JSON object with an outcome.
  std::optional<Json> Summary;  // the game's summary line
  std::string Problem;          // why there is none
};

void Usage(std::FILE* to, const char* program) {
  std::fprintf(to,
               "Usage: %s [--seeds K] [--jobs N] [--json] [--levels LIST] [--timeout S] [--binary PATH]\n\n"
               "Plays every shipped level headless: with the bot on seeds 1..K (default 5) and once with\n"
               "no input, N runs at a time (default: half the cores), and prints a table per level: the\n"
               "bot's completion rate, mean and worst time, what the rider carried at the end, his closest\n"
               "call (least margin to a fail volume), and the no-input outcome.\n"
               "  --json         one JSON object instead of the table\n"
               "  --levels LIST  only these levels: indexes or template names, comma-separated\n"
               "  --timeout S    game seconds after which a run ends as a time-out (the game's default: 300)\n"
               "  --binary PATH  the game to run (default: the tubular built beside this tool)\n"
               "Exit status: 0 every run ran, 1 a run of the game went wrong, 2 bad arguments.\n",
               program);
}

// The whole text must be the number: an empty string, "12x", "+3", a leading space or a value too
// large for an int all give nothing. The level selection relies on this to tell an index from a
// name.
std::optional<int> ParseInt(const std::string& s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty items are dropped, so "1,,3," gives "1" and "3", and a lone comma gives an empty list,
// which main rejects.
std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Processes
// ---------------------------------------------------------------------------------------------

/// Starts `args` with stdout and stderr in the files given; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input comes from the null device so that a game never waits on, or takes keys from, the
  // terminal this tool runs in.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  // The pointers borrow the caller's strings, which outlive the call; the cast is there because
  // the interface wants non-const pointers.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Takes the program as a path, without a search through PATH.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A file that cannot be opened reads as empty text, which the callers then treat like a game that
// printed nothing.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ignores line ends at the end of the text: for "a\nb\n\n" the last character kept is the b at 2,
// the line break before it is at 1, and the result is "b". Text of line ends only gives an empty
// string.
std::string LastLine(const std::string& text) {
  size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

/// The level list as the game prints it ("index<TAB>name<TAB>mode" a line).
std::optional<std::vector<Level>> ListLevels(const fs::path& binary, const fs::path& scratch, std::string& error) {
  // Failure has two forms, and both set the error: nothing is returned when the process did not
  // exit with 0, and an empty list when no line could be read as a level.
  const fs::path out = scratch / "levels.txt", err = scratch / "levels.err";
  const pid_t pid = Spawn({binary.string(), "--list-levels"}, out, err);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = fmt::format("{0} --list-levels did not run: {1}", binary.string(), LastLine(ReadFile(err)));
    return std::nullopt;
  }
  std::vector<Level> levels;
  std::stringstream in(ReadFile(out));
  for (std::string line; std::getline(in, line);) {
    // For "3\tTube\trun" the tabs are at 1 and 6, giving index 3, name "Tube" and mode "run". A
    // line with fewer than two tabs, or whose first field is not a whole number, is passed over.
    const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    if (const auto index = ParseInt(line.substr(0, a))) levels.push_back({*index, line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  if (levels.empty()) error = fmt::format("{0} --list-levels printed no level", binary.string());
  return levels;
}

// Draws on stderr, so that stdout carries only the table or the JSON and can be piped.
class Progress {
 public:
  explicit Progress(int total) : _total(total), _tty(isatty(STDERR_FILENO) != 0) {}
  // To be called once for each finished run, failed starts included, so that the count reaches the
  // total. Off a terminal, with 48 runs, step 5 prints a line because 50/48 is 1 while 40/48 was
  // 0.
  void Step(const std::string& what) {
    ++_done;
    constexpr int kWidth = 30;
    // Integer division rounds down, so 12 of 48 fills 7 of the 30 places and the bar is full only
    // at the last step. A total of zero counts as full and avoids the division.
    const int filled = _total > 0 ? _done * kWidth / _total : kWidth;
    const std::string bar = std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kWidth - filled), '.');
    if (_tty) {
      // The carriage return redraws the same line, and padding the label to 28 lets a shorter one
      // cover the end of a longer one.
      std::fprintf(stderr, "\r[%s] %d/%d %-28s", bar.c_str(), _done, _total, what.c_str());
      if (_done == _total) std::fprintf(stderr, "\n");
    } else if (_done == _total || _done * 10 / _total != (_done - 1) * 10 / _total) {
      // Not a terminal: a line at each tenth, so that a log shows the way without the noise.
      std::fprintf(stderr, "[%s] %d/%d\n", bar.c_str(), _done, _total);
    }
    std::fflush(stderr);
  }

 private:
  int _total, _done = 0;
  bool _tty;
};

/// Runs everything, `jobs` processes at a time.
void RunAll(std::vector<Run>& runs, const std::vector<Level>& levels, const Options& o) {
  Progress progress(static_cast<int>(runs.size()));
  // Points into the caller's vector, which must not grow or shrink while this function runs.
  std::map<pid_t, Run*> running;
  size_t next = 0;
  // Searches by the level's index, not its position, since the list may hold only selected levels.
  const auto name = [&](const Run& r) {
    for (const Level& l : levels) {
      if (l.Index == r.Level) return r.Seed ? fmt::format("{0} seed {1}", l.Name, r.Seed) : fmt::format("{0} no input", l.Name);
    }
    return std::string("?");
  };
  // Alternates between filling the free slots and waiting for one process to end, until nothing is
  // left to start and nothing is running.
  while (next < runs.size() || !running.empty()) {
    while (next < runs.size() && static_cast<int>(running.size()) < o.Jobs) {
      Run& r = runs[next++];
      std::vector<std::string> args{o.Binary.string(), "--headless", "--level", std::to_string(r.Level), "--data-dir", r.DataDir.string()};
      if (r.Seed) {
        args.insert(args.end(), {"--bot", "--seed", std::to_string(r.Seed)});
      } else {
        args.push_back("--no-input");
      }
      if (o.Timeout) args.insert(args.end(), {"--timeout", fmt::format("{0}", *o.Timeout)});
      r.Pid = Spawn(args, r.Out, r.Err);
      // A failed start takes no slot and still counts as a finished step; the loop goes straight
      // on to the next run.
      if (r.Pid < 0) {
        r.Problem = fmt::format("cannot start {0}: {1}", o.Binary.string(), std::strerror(errno));
        progress.Step(name(r));
        continue;
      }
      running[r.Pid] = &r;
    }
    // Reached with nothing running only when the last starts failed, and then there is no child to
    // wait for and the outer loop ends.
    if (running.empty()) continue;
    int status = 0;
    // Waits for whichever child ends first, so one long run does not keep the other slots idle.
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      // A signal interrupted the wait; no child has been collected, so try again.
      if (errno == EINTR) continue;
      break;
    }
    auto it = running.find(pid);
    if (it == running.end()) continue;
    Run& r = *it->second;
    running.erase(it);
    // Read only after the process has ended, when its output is complete.
    const std::string line = LastLine(ReadFile(r.Out));
    // With exceptions off, a line that is not JSON gives a discarded value, which fails the object
    // test below like any other wrong output.
    Json summary = Json::parse(line, nullptr, false);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && summary.is_object() && summary.contains("outcome")) {
      r.Summary = std::move(summary);
    } else {
      const std::string why = WIFSIGNALED(status) ? fmt::format("killed by signal {0}", WTERMSIG(status))
                                                  : fmt::format("exit status {0}", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      r.Problem = fmt::format("{0}; last words: {1}", why, LastLine(ReadFile(r.Err)));
    }
    progress.Step(name(r));
  }
}

// ---------------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------------

/// What the rider carried at the end of a run, as one short text.
std::string FinalOf(const Json& s) {
  // The first key present decides, in the order number, balls, board; a summary with none of them
  // gives a dash.
  if (s.contains("number")) return fmt::format("{0}", s["number"].get<long>());
  if (s.contains("balls")) return fmt::format("{0} balls", s["balls"].get<long>());
  if (s.contains("board")) return fmt::format("board {0:.1f}", s["board"].get<double>());
  return "-";
}

// Folds a level's runs into one JSON object, which is either printed as it is or turned into a
// table row. Times and final values come from completed runs only, while the closest call counts
// every run that has a summary.
Json LevelResult(const Level& level, const std::vector<const Run*>& bot, const Run* noInput) {
  Json j;
  j["index"] = level.Index;
  j["template"] = level.Name;
  j["mode"] = level.Mode;
  int completed = 0, played = 0;
  double sum = 0.0, worst = 0.0;
  // Optional rather than a large starting value, so the first margin is taken whatever it is. On a
  // tie the earlier run stays.
  std::optional<double> least;
  std::string leastVolume;
  int leastSeed = 0;
  std::vector<std::string> finals;
  Json runs = Json::array();
  for (const Run* r : bot) {
    // A broken run is listed with its error but not counted as played. With 5 seeds, one broken
    // and 3 completed, the rate is 3 of 4, or 0.75.
    if (!r->Summary) {
      runs.push_back({{"seed", r->Seed}, {"error", r->Problem}});
      continue;
    }
    const Json& s = *r->Summary;
    Json entry = s;
    entry["seed"] = r->Seed;
    runs.push_back(entry);
    ++played;
    if (s["outcome"] == "completed") {
      ++completed;
      const double t = s["sim_seconds"].get<double>();
      sum += t;
      worst = std::max(worst, t);
      finals.push_back(FinalOf(s));
    }
    if (s.contains("closest")) {
      const double m = s["closest"]["margin"].get<double>();
      if (!least || m < *least) {
        least = m;
        leastVolume = s["closest"]["volume"].get<std::string>();
        leastSeed = r->Seed;
      }
    }
  }
  j["runs"] = runs;
  j["played"] = played;
  j["completed"] = completed;
  j["completion_rate"] = played ? static_cast<double>(completed) / played : 0.0;
  // Null rather than zero when no run completed, so that a missing time cannot be read as a very
  // fast one; the table shows it as a dash.
  j["mean_seconds"] = completed ? Json(sum / completed) : Json(nullptr);
  j["worst_seconds"] = completed ? Json(worst) : Json(nullptr);
  // Sorting brings equal texts together, which unique needs to drop them. The order is that of
  // text, so "10" comes before "9".
  std::sort(finals.begin(), finals.end());
  finals.erase(std::unique(finals.begin(), finals.end()), finals.end());
  j["final"] = finals;
  j["closest"] = least ? Json{{"margin", *least}, {"volume", leastVolume}, {"seed", leastSeed}} : Json(nullptr);
  // Three cases the table tells apart: a summary, an error entry, or no key at all when there was
  // no such run.
  if (noInput && noInput->Summary) {
    j["no_input"] = *noInput->Summary;
  } else if (noInput) {
    j["no_input"] = {{"error", noInput->Problem}};
  }
  return j;
}

// The format arrives as a parameter and not as a constant, so it has to be marked as checked at
// run time.
std::string Cell(const Json& v, const char* format) {
  if (v.is_null()) return "-";
  return fmt::format(fmt::runtime(format), v.get<double>());
}

// Works in two passes, since a column's width is known only once every row has been built. Each
// row must have as many cells as the head, because the widths are sized by the head and indexed by
// cell.
void PrintTable(const Json& result) {
  struct Row {
    std::vector<std::string> Cells;
  };
  const std::vector<std::string> head{"#", "level", "mode", "bot completes", "mean s", "worst s", "final", "closest call", "no input"};
  std::vector<Row> rows;
  for (const Json& l : result["levels"]) {
    std::string finals;
    for (const Json& f : l["final"]) finals += (finals.empty() ? "" : ", ") + f.get<std::string>();
    // Cutting to 25 and adding three dots gives exactly the 28 allowed.
    if (finals.size() > 28) finals = finals.substr(0, 25) + "...";
    std::string closest = "-";
    if (!l["closest"].is_null()) closest = fmt::format("{0:.2f} {1}", l["closest"]["margin"].get<double>(), l["closest"]["volume"].get<std::string>());
    std::string noInput = "-";
    if (l.contains("no_input")) {
      const Json& n = l["no_input"];
      noInput = n.contains("outcome") ? fmt::format("{0} {1:.1f} s", n["outcome"].get<std::string>(), n["sim_seconds"].get<double>())
                                      : std::string("error");
    }
    rows.push_back({{std::to_string(l["index"].get<int>()), l["template"].get<std::string>(), l["mode"].get<std::string>(),
                     fmt::format("{0}/{1} ({2:.0f}%)", l["completed"].get<int>(), l["played"].get<int>(), 100.0 * l["completion_rate"].get<double>()),
                     Cell(l["mean_seconds"], "{0:.1f}"), Cell(l["worst_seconds"], "{0:.1f}"), finals.empty() ? "-" : finals, closest,
                     noInput}});
  }
  std::vector<size_t> width(head.size());
  for (size_t i = 0; i < head.size(); ++i) width[i] = head[i].size();
  for (const Row& r : rows) {
    for (size_t i = 0; i < r.Cells.size(); ++i) width[i] = std::max(width[i], r.Cells[i].size());
  }
  const auto print = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      line += i == 0 ? "" : "  ";
      // The width is itself an argument: "ab" in a column of 5 becomes "ab" and three spaces. The
      // padding after the last filled cell is trimmed below.
      line += fmt::format("{0:<{1}}", cells[i], width[i]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  };
  print(head);
  std::vector<std::string> rule;
  for (size_t w : width) rule.push_back(std::string(w, '-'));
  print(rule);
  for (const Row& r : rows) print(r.Cells);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "difficulty";
  Options o;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  // The core count can be unknown, reported as -1, and half of a single core rounds to 0; both end
  // up as one job. Six cores give three.
  o.Jobs = std::max(1, static_cast<int>(cores > 0 ? cores / 2 : 1));
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Steps the loop index past the value it takes, so the value is not read again as an option.
    // Gives nothing when the option was the last argument.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    // Returns the exit status, so that a caller can report and leave in one statement.
    const auto bad = [&](const std::string& why) {
      std::fprintf(stderr, "%s: %s\n", program, why.c_str());
      Usage(stderr, program);
      return 2;
    };
    if (arg == "--help" || arg == "-h") {
      Usage(stdout, program);
      return 0;
    } else if (arg == "--json") {
      o.AsJson = true;
    } else if (arg == "--seeds" || arg == "--jobs") {
      const std::optional<std::string> v = value();
      const std::optional<int> n = v ? ParseInt(*v) : std::nullopt;
      // The lower bound also matters for the runs: seed 0 stands for no input, so the bot's seeds
      // start at 1.
      if (!n || *n < 1 || *n > 1000) return bad(fmt::format("{0} needs a whole number from 1 to 1000, got {1}", arg, v.value_or("nothing")));
      (arg == "--seeds" ? o.Seeds : o.Jobs) = *n;
    } else if (arg == "--timeout") {
      const std::optional<std::string> v = value();
      char* end = nullptr;
      const double t = v ? std::strtod(v->c_str(), &end) : 0.0;
      // Catches in turn a missing value, text without a number, trailing text as in "5s", zero,
      // negative or NaN values, and infinity. Writing the comparison as a negation is what catches
      // NaN.
      if (!v || end == v->c_str() || *end != '\0' || !(t > 0.0) || !std::isfinite(t)) {
        return bad(fmt::format("--timeout needs a number of seconds above 0, got {0}", v.value_or("nothing")));
      }
      o.Timeout = t;
    } else if (arg == "--binary") {
      const std::optional<std::string> v = value();
      if (!v || v->empty()) return bad("--binary needs the path of the game");
      o.Binary = *v;
    } else if (arg == "--levels") {
      const std::optional<std::string> v = value();
      if (!v || SplitList(*v).empty()) return bad("--levels needs level indexes or template names, comma-separated");
      o.Levels = SplitList(*v);
    } else {
      return bad(fmt::format("unknown argument {0}", arg));
    }
  }
  if (o.Binary.empty()) {
    // Built beside the game: <build>/tools/difficulty and <build>/tubular.
    std::error_code ec;
    // Follows links to the real executable, so the game is found even when this tool is started
    // through one. If that fails, the game is looked for in the current folder.
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    o.Binary = ec ? fs::path("tubular") : self.parent_path().parent_path() / "tubular";
  }
  // Tested once up front, so that a wrong path gives one message instead of a failure for each
  // run.
  if (::access(o.Binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s: cannot run the game %s: %s (give it with --binary PATH)\n", program, o.Binary.c_str(), std::strerror(errno));
    return 2;
  }

  std::string pattern = (fs::temp_directory_path() / "tubular-difficulty-XXXXXX").string();
  // Replaces the X characters in place, so the string must be writable and afterwards holds the
  // name of the folder created.
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "%s: cannot make a temporary folder: %s\n", program, std::strerror(errno));
    return 2;
  }
  const fs::path scratch = pattern;
  // Deletes the scratch folder on every return from main after this point. The error code overload
  // keeps the destructor from throwing. The runs' output files go with it, so what is needed from
  // them is copied into each Run beforehand.
  struct Cleanup {
    fs::path Dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(Dir, ec);
    }
  } cleanup{scratch};

  std::string error;
  std::optional<std::vector<Level>> all = ListLevels(o.Binary, scratch, error);
  if (!all || all->empty()) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 2;
  }
  std::vector<Level> levels;
  if (o.Levels.empty()) {
    levels = *all;
  } else {
    // Keeps the order asked for, and one unknown entry ends the tool before any level is played.
    // An entry that parses as a whole number is matched only against indexes, never against names.
    for (const std::string& want : o.Levels) {
      const std::optional<int> index = ParseInt(want);
      const auto it = std::find_if(all->begin(), all->end(), [&](const Level& l) { return index ? l.Index == *index : l.Name == want; });
      if (it == all->end()) {
        std::fprintf(stderr, "%s: no level %s among the %zu shipped (see %s --list-levels)\n", program, want.c_str(), all->size(),
                     o.Binary.c_str());
        return 2;
      }
      levels.push_back(*it);
    }
  }

  // Each run on a fresh data folder: every run starts from the same save (a voxel level meets
  // its creature unhurt), and runs at the same time never share a file.
  std::vector<Run> runs;
  for (const Level& l : levels) {
    // Seed 0 is the run without input, so each level gets one run more than there are seeds: 3
    // levels with 5 seeds make 18 runs.
    for (int seed = 0; seed <= o.Seeds; ++seed) {
      Run r;
      r.Level = l.Index;
      r.Seed = seed;
      // Level index and seed together name the folder and both output files, as in "2-0" for level
      // 2 without input.
      const std::string name = fmt::format("{0}-{1}", l.Index, seed);
      r.DataDir = scratch / name;
      r.Out = scratch / (name + ".out");
      r.Err = scratch / (name + ".err");
      fs::create_directories(r.DataDir);
      runs.push_back(std::move(r));
    }
  }
  RunAll(runs, levels, o);

  Json result;
  result["binary"] = o.Binary.string();
  result["seeds"] = o.Seeds;
  if (o.Timeout) result["timeout"] = *o.Timeout;
  result["levels"] = Json::array();
  bool broken = false;
  for (const Level& l : levels) {
    std::vector<const Run*> bot;
    const Run* noInput = nullptr;
    // Goes through the runs in the order they were created, not the order they finished, so the
    // report does not depend on timing.
    for (const Run& r : runs) {
      if (r.Level != l.Index) continue;
      if (r.Seed) {
        bot.push_back(&r);
      } else {
        noInput = &r;
      }
      if (!r.Summary) {
        // Remembered rather than acted on at once, so the report still covers the runs that
        // worked.
        broken = true;
        std::fprintf(stderr, "%s: %s %s: %s\n", program, l.Name.c_str(), r.Seed ? fmt::format("seed {0}", r.Seed).c_str() : "no input",
                     r.Problem.c_str());
      }
    }
    result["levels"].push_back(LevelResult(l, bot, noInput));
  }
  if (o.AsJson) {
    std::printf("%s\n", result.dump().c_str());
  } else {
    PrintTable(result);
  }
  // Reflects only whether the game ran properly; a level the bot never completes still gives 0.
  return broken ? 1 : 0;
}
