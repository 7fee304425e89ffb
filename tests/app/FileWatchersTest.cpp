// Both file watchers, inotify and the poll, tell the same story of a content folder: a file
// saved, saved over, saved by renaming a temporary over it, removed, or brought in with a new
// folder is reported once; a quiet folder reports nothing.

#include "engine/PollingFileWatcher.h"
#include "platform/InotifyFileWatcher.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

namespace tb {
namespace {

namespace fs = std::filesystem;

enum class Kind { Inotify, Polling };
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the parameter.
void PrintTo(Kind kind, std::ostream* out) { *out << (kind == Kind::Inotify ? "inotify" : "polling"); }

// The temporary stream closes at the end of the statement, so the text is in the file before the
// call returns.
void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }

class FileWatchers : public ::testing::TestWithParam<Kind> {
 protected:
  FileWatchers() {
    std::string pattern = (fs::temp_directory_path() / "tubular-watch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir = pattern;
    fs::create_directories(dir / "levels");
    // Written before the watcher exists, so this file belongs to the starting state and is not a
    // change.
    Write(dir / "levels" / "Level1.json", "{}");
    if (GetParam() == Kind::Inotify) {
      std::string error;
      watcher = InotifyFileWatcher::Open(dir, error);
      // An expectation in a constructor does not stop the test, so a test body has to check for
      // null before it uses the watcher.
      EXPECT_NE(watcher, nullptr) << error;
    } else {
      // An interval of 0 lets each TakeChanges call look at the folder, so the test need not wait
      // for a poll to fall due.
      watcher = std::make_unique<PollingFileWatcher>(dir, 0.0);
    }
  }
  ~FileWatchers() override {
    // The watcher goes first, so that it no longer watches the folder while its files are deleted.
    watcher.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  /// The changes reported within a second (taken until a call comes back empty after some).
  std::vector<fs::path> Changes() {
    std::vector<fs::path> all;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) {
      std::vector<fs::path> got = watcher->TakeChanges();
      // An empty call ends the wait only after something has arrived. At least one more call
      // therefore follows each batch, 20 ms later, and catches a change that is reported twice; if
      // nothing arrives, the full second passes.
      if (got.empty() && !all.empty()) break;
      all.insert(all.end(), got.begin(), got.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return all;
  }

  fs::path dir;
  std::unique_ptr<FileWatcher> watcher;
};

struct Edit {
  const char* Name;
  std::function<void(const fs::path& dir)> Do;
  std::vector<std::string> Reported;  ///< relative to the folder
};

TEST_P(FileWatchers, EachKindOfSaveIsReportedOnce) {
  ASSERT_NE(watcher, nullptr);
  // The edits build on one another and must stay in this order: "removed" deletes the file that
  // "new file" made, and the last edit writes into the folder created just before it. That last
  // one shows that a folder added after the start is watched too.
  const std::vector<Edit> edits = {
      {"saved over", [](const fs::path& d) { Write(d / "levels" / "Level1.json", R"({"template": "Level1"})"); }, {"levels/Level1.json"}},
      {"new file", [](const fs::path& d) { Write(d / "levels" / "Level2.json", "{ }"); }, {"levels/Level2.json"}},
      {"renamed over",
       [](const fs::path& d) {
         Write(d / "levels" / "Level1.json.tmp", R"({"template": "Level1", "root": {}})");
         fs::rename(d / "levels" / "Level1.json.tmp", d / "levels" / "Level1.json");
       },
       {"levels/Level1.json"}},
      {"removed", [](const fs::path& d) { fs::remove(d / "levels" / "Level2.json"); }, {"levels/Level2.json"}},
      {"new folder",
       [](const fs::path& d) {
         fs::create_directories(d / "templates" / "skate");
         Write(d / "templates" / "skate" / "Gate.json", "{}");
       },
       {"templates/skate/Gate.json"}},
      {"inside the new folder", [](const fs::path& d) { Write(d / "templates" / "skate" / "Gate.json", "{ \"a\": 1 }"); },
       {"templates/skate/Gate.json"}},
  };
  // Confirms an empty start, so that the first edit's list cannot contain the fixture's own setup.
  EXPECT_TRUE(watcher->TakeChanges().empty()) << "nothing changed yet";
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.Name);
    // File times move in clock ticks: keep edits of the same file in separate ticks for the poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    edit.Do(dir);
    std::vector<std::string> reported;
    for (const fs::path& p : Changes()) {
      const std::string rel = p.lexically_relative(dir).generic_string();
      // The length check comes first because size() - 4 would wrap around for a shorter name.
      // Temporaries are left out as a watcher may or may not catch them before the rename.
      if (rel.size() < 4 || rel.substr(rel.size() - 4) != ".tmp") reported.push_back(rel);  // the temporary may show too
    }
    // The whole lists are compared, so a repeated or an extra path fails just as a missing one
    // does.
    EXPECT_EQ(reported, edit.Reported);
  }
  EXPECT_TRUE(watcher->TakeChanges().empty()) << "a quiet folder reports nothing";
}

// Runs the same test once for each watcher. The generator's names become part of the test names,
// where GoogleTest allows letters and digits but no blanks.
INSTANTIATE_TEST_SUITE_P(Kinds, FileWatchers, ::testing::Values(Kind::Inotify, Kind::Polling),
                         [](const ::testing::TestParamInfo<Kind>& param) { return param.param == Kind::Inotify ? "Inotify" : "Polling"; });

TEST(PollingFileWatcher, LooksNoMoreOftenThanItsInterval) {
  std::string pattern = (fs::temp_directory_path() / "tubular-poll-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // Built while the folder is empty, so a.json counts as new. With an hour between looks,
  // TakeChanges must hold it back, while LookNow ignores the interval and finds it.
  PollingFileWatcher watcher(dir, 3600.0);
  Write(dir / "a.json", "{}");
  EXPECT_TRUE(watcher.TakeChanges().empty()) << "the next look is an hour away";
  EXPECT_EQ(watcher.LookNow(), std::vector<fs::path>{dir / "a.json"});
  EXPECT_EQ(watcher.Method(), "polling every 3600 s");
  fs::remove_all(dir);
}

TEST(InotifyFileWatcher, AFolderThatIsNotThereIsRefusedWithAReason) {
  std::string error;
  EXPECT_EQ(InotifyFileWatcher::Open("/nonexistent/tubular-content", error), nullptr);
  // The message has to name the folder, since a null result alone does not tell the author which
  // path was wrong.
  EXPECT_NE(error.find("/nonexistent/tubular-content"), std::string::npos) << error;
}

}  // namespace
}  // namespace tb
