// Where the game finds its content: a folder given by the app, else the copy installed beside
// the program (<prefix>/share/tubular), else the source tree's; and why a folder cannot serve.

#include "engine/ContentPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace tb {
namespace {

namespace fs = std::filesystem;

TEST(ContentPathsTest, AnInstalledProgramLooksBesideItselfAndABuiltOneInItsSourceTree) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(ContentPaths::InstalledDir(), self.parent_path().parent_path() / "share" / "tubular");
  // This test program runs from its build tree, where nothing is installed beside it.
  ASSERT_FALSE(fs::exists(ContentPaths::InstalledDir()));
  EXPECT_EQ(ContentPaths::DefaultDir(), fs::path(TUBULAR_CONTENT_DIR));
  EXPECT_EQ(ContentPaths::Dir(), ContentPaths::DefaultDir());
}

TEST(ContentPathsTest, AFolderThatCannotServeAsContentSaysWhy) {
  std::string pattern = (fs::temp_directory_path() / "tubular-content-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::create_directories(dir / "good" / "scenes");
  fs::create_directories(dir / "no-scenes" / "levels");
  std::ofstream(dir / "a-file") << "x";
  struct Case {
    fs::path Dir;
    std::string Problem;
  };
  const std::vector<Case> cases = {
      {dir / "good", ""},
      {TUBULAR_CONTENT_DIR, ""},
      {dir / "missing", (dir / "missing").string() + " does not exist"},
      {dir / "a-file", (dir / "a-file").string() + " is not a folder"},
      {dir / "no-scenes", (dir / "no-scenes").string() +
                              " is not a content folder: it has no scenes/ folder (expected scenes/, levels/ and templates/)"},
      {"", "needs a folder"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentPaths::CheckDir(c.Dir), c.Problem) << c.Dir;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tb
