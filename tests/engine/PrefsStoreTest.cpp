/*
 * Runs the preferences store against real files: values are set in memory, flushed, then checked
 * both as raw bytes and through a second store opened on the same path. The fixture gives each
 * file test its own temporary folder, and a log capture opened before the step under test shows
 * which lines that step wrote. Later tests hand the store damaged files, remove its folder, and
 * kill a writing process at varied moments. Together they hold it to one rule: the file changes
 * only through a whole flush, unless it cannot be read and is moved aside.
 */
#include "engine/DataDir.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tb {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// care check existence separately. Binary mode keeps the bytes exact.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller's next step opens it.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The mask keeps the nine permission bits and drops the file type. If stat fails, the zeroed
// struct makes the result 0, beside the recorded failure.
unsigned Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777u;
}

/// Names in `dir` starting with `prefix`, sorted.
std::vector<std::string> NamesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start. With the prefix
    // "prefs.json." the final dot leaves out prefs.json itself.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  // Directory iteration has no set order, and callers index into the result or compare it with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh private folder per test, removed afterwards; the log stays off the console.
class PrefsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tubular-prefs-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs the string's own writable
    // buffer, and the string then holds the real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    _dir = pattern;
    Log::SetEchoToConsole(false);
  }
  void TearDown() override {
    Log::SetEchoToConsole(true);
    std::error_code ec;
    // The overload with an error code does not throw for a file system error, so a failed clean-up
    // cannot fail a test that has passed.
    fs::remove_all(_dir, ec);
  }
  fs::path Dir() const { return _dir; }
  fs::path File() const { return _dir / "prefs.json"; }

 private:
  fs::path _dir;
};

// ---------------------------------------------------------------------------------------------
// Values and the file

TEST_F(PrefsStoreTest, RoundTripsThroughTheFileInFirstSetOrder) {
  // Capturing starts before the store opens, so the check for no lines near the end covers both
  // opens and both flushes.
  LogCapture log;
  auto store = PrefsStore::OpenFile(File());
  EXPECT_FALSE(store->HasKey("Progression"));
  EXPECT_EQ(store->File(), File());

  store->SetString("Progression", R"({"CurrentLevel":1})");
  store->SetInt("QUALITYLEVEL", 1);
  EXPECT_FALSE(fs::exists(File())) << "nothing is written before a flush";
  ASSERT_TRUE(store->Flush());
  // Text goes out as a JSON string, so JSON held as a value has its quotes escaped, while an int
  // is written as a bare number.
  EXPECT_EQ(ReadBytes(File()), R"({"Progression":"{\"CurrentLevel\":1}","QUALITYLEVEL":1})");

  // Replacing a value keeps its place; new keys go last; text survives quotes, line breaks and UTF-8.
  store->SetInt("QUALITYLEVEL", 0);
  store->SetString("Progression", R"({"CurrentLevel":2})");
  store->SetString("Name", "\xC3\xA9 \"q\"\n");
  // The lowest int is written as a sum because 2147483648 does not fit an int, so negating that
  // literal would give a wider type.
  store->SetInt("Low", -2147483647 - 1);
  store->SetInt("High", 2147483647);
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(ReadBytes(File()),
            "{\"Progression\":\"{\\\"CurrentLevel\\\":2}\",\"QUALITYLEVEL\":0,\"Name\":\"\xC3\xA9 \\\"q\\\"\\n\","
            "\"Low\":-2147483648,\"High\":2147483647}");

  auto reread = PrefsStore::OpenFile(File());
  EXPECT_EQ(reread->GetString("Progression"), R"({"CurrentLevel":2})");
  // The default of 1 differs from the stored 0, so a lost key could not pass for the saved value.
  EXPECT_EQ(reread->GetInt("QUALITYLEVEL", 1), 0);
  EXPECT_EQ(reread->GetString("Name"), "\xC3\xA9 \"q\"\n");
  EXPECT_EQ(reread->GetInt("Low"), -2147483647 - 1);
  EXPECT_EQ(reread->GetInt("High"), 2147483647);
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().Text;
  EXPECT_TRUE(NamesStartingWith(Dir(), "prefs.json.").empty()) << "no temporary left behind";
}

TEST_F(PrefsStoreTest, DeletionsReachTheFileOnlyOnFlush) {
  auto store = PrefsStore::OpenFile(File());
  store->SetInt("A", 1);
  store->SetInt("B", 2);
  ASSERT_TRUE(store->Flush());

  store->DeleteKey("A");
  store->DeleteKey("NeverSet");
  EXPECT_FALSE(store->HasKey("A"));
  // A second store reads what is on disk: A is still there although the first store has already
  // dropped it.
  EXPECT_TRUE(PrefsStore::OpenFile(File())->HasKey("A"));
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(ReadBytes(File()), R"({"B":2})");

  store->DeleteAll();
  EXPECT_FALSE(store->HasKey("B"));
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(ReadBytes(File()), "{}");
}

TEST(PrefsStoreMemory, AKeyOfTheOtherKindReadsAsTheDefault) {
  auto store = PrefsStore::InMemory();
  EXPECT_EQ(store->GetInt("QUALITYLEVEL", 1), 1);
  EXPECT_EQ(store->GetString("Progression", "none"), "none");

  store->SetString("Key", "12");
  // The text "12" is not converted to a number: asking for an int gives the caller's 7. Setting
  // the key as an int then replaces the text, so a key holds one kind at a time.
  EXPECT_EQ(store->GetInt("Key", 7), 7);
  store->SetInt("Key", 12);
  EXPECT_EQ(store->GetString("Key", "d"), "d");
  EXPECT_EQ(store->GetInt("Key"), 12);

  EXPECT_TRUE(store->File().empty());
  // With no file behind it, a flush has nothing to write and still counts as a success.
  EXPECT_TRUE(store->Flush());
}

TEST_F(PrefsStoreTest, CurrentStoreIsInMemoryUntilTheAppInstallsOne) {
  // The current store is shared by the whole process, so the test first resets it rather than rely
  // on what ran before.
  Prefs::Use(nullptr);
  EXPECT_TRUE(Prefs::Current().File().empty());
  Prefs::Current().SetInt("QUALITYLEVEL", 0);
  EXPECT_EQ(Prefs::Current().GetInt("QUALITYLEVEL", 1), 0);

  Prefs::Use(PrefsStore::OpenFile(File()));
  EXPECT_EQ(Prefs::Current().File(), File());
  // Installing a store carries nothing over: the value set in memory above does not appear in the
  // new one.
  EXPECT_FALSE(Prefs::Current().HasKey("QUALITYLEVEL"));

  // Going back to memory starts empty too, and leaves no current store tied to the folder that
  // TearDown removes.
  Prefs::Use(nullptr);
  EXPECT_TRUE(Prefs::Current().File().empty());
  EXPECT_FALSE(Prefs::Current().HasKey("QUALITYLEVEL"));
}

// ---------------------------------------------------------------------------------------------
// Privacy and the data folder

// Sets the umask to 0 for the test, so that only the game's own modes can explain the result.
class OpenUmask {
 public:
  // umask returns the mask it replaces, which the destructor puts back because the mask belongs to
  // the whole process. With a mask of 077, a folder requested as 0777 would come out as 0700 and
  // hide a missing mode.
  OpenUmask() : _old(::umask(0)) {}
  ~OpenUmask() { ::umask(_old); }

 private:
  mode_t _old;
};

TEST_F(PrefsStoreTest, FoldersAndFilesAreTheUsersOnly) {
  OpenUmask umask;
  DataDirResult data = ResolveDataDir((Dir() / "saves" / "nested").string());
  ASSERT_TRUE(data.Error.empty()) << data.Error;
  EXPECT_EQ(data.Path, Dir() / "saves" / "nested");
  // Both levels were created by the call, so the parent must be as private as the folder asked
  // for.
  EXPECT_EQ(Mode(Dir() / "saves"), 0700u);
  EXPECT_EQ(Mode(data.Path), 0700u);

  fs::path file = data.Path / "prefs.json";
  WriteBytes(file, "{}");
  ::chmod(file.c_str(), 0644);
  auto store = PrefsStore::OpenFile(file);
  store->SetInt("QUALITYLEVEL", 1);
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(Mode(file), 0600u) << "a flush replaces an open file with a private one";
}

// Sets (or, with nullopt, unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : _name(name) {
    // The old value is copied because the pointer from getenv may stop being valid once the
    // variable changes. The name is kept only as a pointer, so it must outlive the object, as a
    // string literal does.
    if (const char* old = std::getenv(name)) _old = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (_old) ::setenv(_name, _old->c_str(), 1);
    else ::unsetenv(_name);
  }

 private:
  const char* _name;
  std::optional<std::string> _old;
};

TEST_F(PrefsStoreTest, DataFolderComesFromTheFlagThenXdgThenHome) {
  const std::string root = Dir().string();
  struct Case {
    const char* What;
    std::string Flag;
    std::optional<std::string> Xdg, Home;
    std::string Expected;  // empty: an error
  };
  // The flag's folder is used as given, less its trailing slash, while the XDG and home choices
  // get a tubular folder of their own. The slash matters to the check, since paths are compared
  // element by element and "given/" has an extra empty one.
  const Case cases[] = {
      {"flag wins", root + "/given/", root + "/xdg", root + "/home", root + "/given"},
      {"xdg", "", root + "/xdg", root + "/home", root + "/xdg/tubular"},
      {"relative xdg is ignored", "", std::string("relative"), root + "/home", root + "/home/.local/share/tubular"},
      {"empty xdg is ignored", "", std::string(), root + "/home", root + "/home/.local/share/tubular"},
      {"home", "", std::nullopt, root + "/home", root + "/home/.local/share/tubular"},
      {"nothing to go by", "", std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Both variables are set or unset for each case and restored at the end of the pass, also when
    // it leaves through continue, so no case sees another's environment.
    ScopedEnv xdg("XDG_DATA_HOME", c.Xdg);
    ScopedEnv home("HOME", c.Home);
    DataDirResult data = ResolveDataDir(c.Flag);
    if (c.Expected.empty()) {
      EXPECT_TRUE(data.Path.empty());
      EXPECT_NE(data.Error.find("--data-dir"), std::string::npos) << data.Error;
      continue;
    }
    EXPECT_TRUE(data.Error.empty()) << data.Error;
    EXPECT_EQ(data.Path, fs::path(c.Expected));
    // Resolving also creates the folder, with any missing parents.
    EXPECT_TRUE(fs::is_directory(c.Expected));
  }
}

TEST_F(PrefsStoreTest, DataFolderThatIsAFileIsAnError) {
  // The file stands where a parent folder is needed, and the error must name that file, not the
  // deeper path that was asked for.
  WriteBytes(Dir() / "taken", "");
  DataDirResult data = ResolveDataDir((Dir() / "taken" / "sub").string());
  EXPECT_TRUE(data.Path.empty());
  EXPECT_NE(data.Error.find((Dir() / "taken").string() + " is not a folder"), std::string::npos) << data.Error;
}

// ---------------------------------------------------------------------------------------------
// Damaged files

TEST_F(PrefsStoreTest, UnreadableFileIsSetAsideAndPlayStartsFromDefaults) {
  struct Case {
    const char* What;
    std::string Bytes;
    const char* Fault;
  };
  // Each fault is only the start of the expected reason, so the parser's own wording stays free,
  // except for the overflow: 43e343 is valid JSON, but a double ends near 1.8e308.
  const Case cases[] = {
      {"not JSON", "QUALITYLEVEL=1", "(not JSON: "},
      {"an array", "[1,2]", "(it holds a JSON array, not an object)"},
      {"truncated", R"({"Progression":"{\"CurrentLevel\":3}","QUALI)", "(not JSON: "},
      {"empty", "", "(not JSON: "},
      {"a number beyond a double", R"({"QUALITYLEVEL":43e343})", "(not JSON: number overflow parsing '43e343')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Emptying the folder for each case makes the later count of exactly two damaged copies hold
    // for that case alone.
    fs::remove_all(Dir());
    fs::create_directory(Dir());
    // Twice, with different bytes: the second copy must not replace the first (same second).
    const std::string contents[] = {c.Bytes, c.Bytes + "  "};
    for (const std::string& bytes : contents) {
      WriteBytes(File(), bytes);
      LogCapture log;
      auto store = PrefsStore::OpenFile(File());
      EXPECT_FALSE(store->HasKey("Progression"));
      EXPECT_FALSE(fs::exists(File()));
      ASSERT_EQ(log.Lines().size(), 1u);
      const LogLine& line = log.Lines()[0];
      EXPECT_EQ(line.Level, LogLevel::Error);
      EXPECT_EQ(line.Text.rfind("Preferences file " + File().string() + " is damaged " + c.Fault, 0), 0u) << line.Text;
      EXPECT_NE(line.Text.find("; moved it to " + File().string() + ".damaged-"), std::string::npos) << line.Text;
      EXPECT_NE(line.Text.find("started from the defaults"), std::string::npos) << line.Text;
    }
    std::vector<std::string> copies = NamesStartingWith(Dir(), "prefs.json.damaged-");
    ASSERT_EQ(copies.size(), 2u);
    std::vector<std::string> kept = {ReadBytes(Dir() / copies[0]), ReadBytes(Dir() / copies[1])};
    // The copies' names need not sort in the order they were made, so contents are sorted instead.
    // The shorter text is a prefix of the longer one and sorts first, which matches the order of
    // contents.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept[0], contents[0]);
    EXPECT_EQ(kept[1], contents[1]);
    EXPECT_EQ(Mode(Dir() / copies[0]), 0600u);
  }
  // The store that started over saves normally.
  auto store = PrefsStore::OpenFile(File());
  store->SetInt("QUALITYLEVEL", 1);
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(ReadBytes(File()), R"({"QUALITYLEVEL":1})");
}

TEST_F(PrefsStoreTest, ValuesOfTheWrongKindAreDroppedOneByOneAndTheFileKept) {
  // Big and Small lie one step outside the int range, Max and Min exactly on its ends. Whole is
  // dropped too: 2.0 is a fraction type in JSON terms, and its value being whole does not make it
  // an int.
  const std::string bytes =
      R"({"Progression":"{}","Fraction":1.5,"Whole":2.0,"Big":2147483648,"Small":-2147483649,)"
      R"("Flag":true,"Nothing":null,"List":[1],"Max":2147483647,"Min":-2147483648})";
  WriteBytes(File(), bytes);
  LogCapture log;
  auto store = PrefsStore::OpenFile(File());

  std::vector<std::string> copies = NamesStartingWith(Dir(), "prefs.json.damaged-");
  ASSERT_EQ(copies.size(), 1u);
  // The copy holds the complete original, so the dropped values can still be recovered after a
  // flush has rewritten the file without them.
  EXPECT_EQ(ReadBytes(Dir() / copies[0]), bytes);
  const std::string dropped[] = {"Fraction", "Whole", "Big", "Small", "Flag", "Nothing", "List"};
  // Each dropped key gets one line, in the order of the file, and all the lines name the same
  // single copy.
  ASSERT_EQ(log.Lines().size(), std::size(dropped));
  for (size_t i = 0; i < std::size(dropped); ++i) {
    const LogLine& line = log.Lines()[i];
    EXPECT_EQ(line.Level, LogLevel::Error);
    EXPECT_EQ(line.Text.rfind("Preferences file " + File().string() + ": key \"" + dropped[i] + "\" holds ", 0), 0u)
        << line.Text;
    EXPECT_NE(line.Text.find("the file is kept as " + (Dir() / copies[0]).string()), std::string::npos) << line.Text;
    EXPECT_FALSE(store->HasKey(dropped[i]));
  }
  EXPECT_EQ(store->GetString("Progression"), "{}");
  EXPECT_EQ(store->GetInt("Max"), 2147483647);
  EXPECT_EQ(store->GetInt("Min"), -2147483647 - 1);
  EXPECT_EQ(ReadBytes(File()), bytes) << "the file itself changes only on a flush";

  ASSERT_TRUE(store->Flush());
  // The keys that survive keep their order from the original file.
  EXPECT_EQ(ReadBytes(File()), R"({"Progression":"{}","Max":2147483647,"Min":-2147483648})");
}

// ---------------------------------------------------------------------------------------------
// Flush failures and crashes

TEST_F(PrefsStoreTest, FlushIntoAVanishedFolderFailsWithOneErrorLine) {
  fs::path folder = ResolveDataDir((Dir() / "data").string()).Path;
  ASSERT_FALSE(folder.empty());
  auto store = PrefsStore::OpenFile(folder / "prefs.json");
  store->SetInt("QUALITYLEVEL", 0);
  ASSERT_TRUE(store->Flush());

  fs::remove_all(folder);
  store->SetInt("QUALITYLEVEL", 1);
  LogCapture log;
  // Starting from true means the check below passes only if Flush really returned false; a throw
  // would leave the value as it was.
  bool saved = true;
  EXPECT_NO_THROW(saved = store->Flush());
  EXPECT_FALSE(saved);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].Level, LogLevel::Error);
  // The text is matched only up to the colon, as the cause that follows comes from the system.
  EXPECT_EQ(log.Lines()[0].Text.rfind("Could not save preferences to " + (folder / "prefs.json").string() + ": ", 0),
            0u)
      << log.Lines()[0].Text;

  // The values are still held: once the folder is back, the next flush saves them.
  ASSERT_FALSE(ResolveDataDir(folder.string()).Path.empty());
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(ReadBytes(folder / "prefs.json"), R"({"QUALITYLEVEL":1})");
}

// One state of the crash test: a number and a long text derived from it, so that a file mixing
// two states, or a half-written one, cannot pass for a state. Lengths vary from state to state.
std::string Filler(int n) {
  std::string text;
  const std::string digits = std::to_string(n);
  // The repeat count runs from 300 to 11100 and then starts again: state 36 has 11100 copies of
  // two digits, 22200 characters, and state 37 only 300 copies, 600 characters. A save that wrote
  // over the old file without shortening it would leave a visible tail.
  for (int i = 0; i < (1 + n % 37) * 300; ++i) text += digits;
  return text;
}

/// The state held by the file: its number, or a description of what is wrong with it.
std::optional<int> StateInFile(const fs::path& file, std::string& problem) {
  // The last argument turns parse errors into a discarded value instead of an exception. The
  // ordered type keeps the file's key order, so the first key can be checked.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(ReadBytes(file), nullptr, false);
  // The order of the tests matters: indexing with a key is valid only once the value is known to
  // be an object. If "s" is absent, indexing adds it as null, which then fails the string test.
  if (json.is_discarded() || !json.is_object() || json.size() != 2 || json.begin().key() != "n" ||
      !json["n"].is_number_integer() || !json["s"].is_string()) {
    problem = "not a state: " + ReadBytes(file).substr(0, 80);
    return std::nullopt;
  }
  int n = json["n"].get<int>();
  if (json["s"].get<std::string>() != Filler(n)) {
    problem = "text does not belong to state " + std::to_string(n);
    return std::nullopt;
  }
  return n;
}

TEST_F(PrefsStoreTest, TemporariesOfKilledSavesAreClearedWhenTheyAreOld) {
  {
    auto store = PrefsStore::OpenFile(File());
    store->SetInt("n", 7);
    ASSERT_TRUE(store->Flush());
  }
  // What a save killed before its rename leaves, long ago and just now; and a stranger's file.
  WriteBytes(Dir() / "prefs.json.tmp-AbC123", "{\"n\":8");
  WriteBytes(Dir() / "prefs.json.tmp-XyZ789", "{\"n\":9");
  // This name shares the prefix but not the six-character ending of the other two. It is made an
  // hour old as well, so its age cannot be what spares it.
  WriteBytes(Dir() / "prefs.json.tmp-notes.txt", "mine");
  fs::last_write_time(Dir() / "prefs.json.tmp-AbC123", fs::file_time_type::clock::now() - std::chrono::hours(1));
  fs::last_write_time(Dir() / "prefs.json.tmp-notes.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));

  LogCapture log;
  auto store = PrefsStore::OpenFile(File());
  EXPECT_EQ(store->GetInt("n", -1), 7) << "the last whole save is what loads";
  EXPECT_EQ(NamesStartingWith(Dir(), "prefs.json.tmp-"), (std::vector<std::string>{"prefs.json.tmp-XyZ789", "prefs.json.tmp-notes.txt"}))
      << "only the old temporary goes: a fresh one may be another copy's save in progress";
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PrefsStoreTest, KilledMidFlushLeavesTheOldOrTheNewState) {
  {
    // State 0 is saved first so that a child killed before its first flush still leaves a valid
    // file to check.
    auto store = PrefsStore::OpenFile(File());
    store->SetInt("n", 0);
    store->SetString("s", Filler(0));
    ASSERT_TRUE(store->Flush());
  }
  // The fixed seed repeats the same delays from run to run, from 0 to 15 ms, though where in a
  // save each kill lands still depends on scheduling.
  std::mt19937 random(20240611u);
  std::uniform_int_distribution<int> delayMicroseconds(0, 15000);
  int last = 0;
  for (int round = 0; round < 40; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Carries on from the state on disk, flushing new states until it is killed.
      auto store = PrefsStore::OpenFile(File());
      // If the saved number could not be read, the count would restart at -999999, far below the
      // last state seen, and the check on older states in the parent would catch it.
      for (int n = store->GetInt("n", -1000000) + 1;; ++n) {
        store->SetInt("n", n);
        store->SetString("s", Filler(n));
        // _exit ends the child at once, without running the test framework's or the fixture's
        // clean-up, which belong to the parent. Code 3 shows up below as a writer that was not
        // killed.
        if (!store->Flush()) ::_exit(3);
      }
    }
    ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // The file is read only after the child has been reaped, so nothing can still be writing to
    // it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself: " << status;

    std::string problem;
    std::optional<int> state = StateInFile(File(), problem);
    ASSERT_TRUE(state) << "after round " << round << ": " << problem;
    // Equal is allowed, since the child may die before it completes even one flush.
    EXPECT_GE(*state, last) << "the file went back to an older state";
    last = *state;
  }
  EXPECT_GT(last, 0) << "the writer never completed a flush; the test proved nothing";

  // After forty kills an ordinary open must load the last state seen, log nothing and set no
  // damaged copy aside.
  LogCapture log;
  auto store = PrefsStore::OpenFile(File());
  EXPECT_EQ(store->GetInt("n", -1), last);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(NamesStartingWith(Dir(), "prefs.json.damaged-").empty());
}

}  // namespace
}  // namespace tb
