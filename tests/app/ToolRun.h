#pragma once
// Runs an authoring command the way an author's shell does and keeps what it printed, for the
// tests of the commands in tools/.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tb {

struct ToolRun {
  int Code = -1;    ///< the exit code (-1: it did not exit by itself)
  std::string Out;  ///< all of stdout
  std::string Err;  ///< all of stderr
};

/// The command beside this test program's build folder: build/<preset>/tools/<name>.
inline std::filesystem::path BuiltTool(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / name;
}

/// Runs `command` (a shell line, its own quoting done) with stderr going to `errFile`.
inline ToolRun RunTool(const std::string& command, const std::filesystem::path& errFile) {
  ToolRun r;
  FILE* pipe = ::popen((command + " 2>'" + errFile.string() + "'").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) r.Out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  r.Err = text.str();
  return r;
}

}  // namespace tb
