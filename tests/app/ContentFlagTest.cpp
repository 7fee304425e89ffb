// --content DIR, as an author uses it: the game and every authoring command read the folder
// given instead of the game's own, and a folder that cannot serve is a bad command line
// (exit code 2) that names it.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace tb {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  // Stays -1 when the pipe cannot be opened or the program is ended by a signal, so it cannot be
  // mistaken for a real exit code.
  int Code = -1;
  std::string Out;
  std::string Err;
};

// Goes from this test's executable up past its own folder to the build folder, so the result does
// not depend on the working directory. For example, build/tests/x gives build.
fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

ProgramRun RunProgram(const fs::path& program, const std::string& args, const fs::path& dir) {
  const fs::path err = dir / "stderr.txt";
  // The shell splits this line at blanks, so the paths in it must contain none. Standard error
  // goes to a file, which leaves the pipe to standard output alone.
  const std::string command = program.string() + " " + args + " 2>" + err.string();
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.Out.append(buffer.data(), n);
  // pclose waits for the program to end, so the error file is complete when it is read below.
  const int status = ::pclose(pipe);
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  run.Err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

class ContentFlagTest : public ::testing::Test {
 protected:
  ContentFlagTest() {
    // mkdtemp writes the unique name over the six X characters in place, so it needs a string it
    // may change.
    std::string pattern = (fs::temp_directory_path() / "tubular-content-flag-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir = pattern;
  }
  ~ContentFlagTest() override {
    // With an error code remove_all reports failure without throwing, which matters in a
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

TEST_F(ContentFlagTest, AFolderThatCannotServeIsABadCommandLine) {
  // Two ways to be unusable: a folder that exists but holds nothing, and a path that is never
  // created.
  fs::create_directories(dir / "empty");
  const std::string missing = (dir / "missing").string();
  struct Case {
    fs::path Program;
    std::string Args;
    std::string Says;
  };
  const std::vector<Case> cases = {
      {BuildDir() / "tubular", "--headless --seconds 1 --content " + missing, missing + " does not exist"},
      {BuildDir() / "tubular", "--headless --seconds 1 --content " + (dir / "empty").string(), "it has no scenes/ folder"},
      {BuildDir() / "tools" / "levelcheck", "--content " + missing, missing + " is not a folder"},
      {BuildDir() / "tools" / "levelcheck", "--content", "--content needs a folder"},
      {BuildDir() / "tools" / "place_ai", "level.json --content " + missing, missing + " is not a folder"},
      {BuildDir() / "tools" / "voxelize", "--all --content " + missing, missing + " is not a folder"},
      {BuildDir() / "tools" / "combine_cubes", "piece.json --content " + missing, missing + " is not a folder"},
      {BuildDir() / "tools" / "prepare_voxels", "piece.json --content " + missing, missing + " is not a folder"},
  };
  for (const Case& c : cases) {
    // Each run truncates the same stderr.txt, so Err holds just the current program's messages.
    const ProgramRun run = RunProgram(c.Program, c.Args, dir);
    EXPECT_EQ(run.Code, 2) << c.Program.filename() << " " << c.Args << "\n" << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.Program.filename() << " " << c.Args << "\n" << run.Err;
  }
}

TEST_F(ContentFlagTest, TheGameAndTheCheckerReadTheAuthorsCopy) {
  const fs::path copy = dir / "my-levels";
  fs::copy(TUBULAR_CONTENT_DIR, copy, fs::copy_options::recursive);
  // The author's copy differs from the game's: its first level is cut short.
  const fs::path level = copy / "levels" / "Level1.json";
  // Cutting the last 40 bytes leaves the JSON unclosed. The file must be longer than that, because
  // the subtraction is unsigned.
  fs::resize_file(level, fs::file_size(level) - 40);

  const ProgramRun check = RunProgram(BuildDir() / "tools" / "levelcheck", "--content " + copy.string(), dir);
  // Code 1 means that the content has errors; code 2 is kept for a bad command line.
  EXPECT_EQ(check.Code, 1) << check.Out << check.Err;
  EXPECT_NE(check.Out.find("my-levels/levels/Level1.json: line "), std::string::npos) << check.Out;
  const ProgramRun bare = RunProgram(BuildDir() / "tools" / "levelcheck", copy.string(), dir);
  EXPECT_EQ(bare.Out, check.Out) << "the folder without the flag, as before";

  const ProgramRun game = RunProgram(BuildDir() / "tubular",
                                     "--headless --bot --level 0 --data-dir " + (dir / "data").string() + " --content " + copy.string(), dir);
  // A broken level does not fail the game's run: it is listed as skipped in the output, and the
  // reason with its line goes to standard error.
  EXPECT_EQ(game.Code, 0) << game.Err;
  EXPECT_NE(game.Out.find(R"("skipped":[{"index":0,"template":"Level1"}])"), std::string::npos) << game.Out;
  EXPECT_NE(game.Err.find("my-levels/levels/Level1.json: line "), std::string::npos) << game.Err;
}

}  // namespace
}  // namespace tb
