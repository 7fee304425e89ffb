#pragma once

#include <filesystem>
#include <string>

namespace tb {

/// What a number given to an authoring command may be.
enum class NumberRange { NotNegative, Positive };

/// Reads an authoring command's arguments in order (flags, the values that follow them, plain
/// arguments) and words every tool's mistakes the same way. The first mistake ends the reading.
class ToolArguments {
 public:
  ToolArguments(int argc, char** argv) : _argc(argc), _argv(argv) {}

  /// Moves to the next argument; false when none is left or a mistake was made.
  bool Next();
  /// The argument Next() moved to.
  const std::string& Arg() const { return _arg; }
  /// True for a flag ("-o", "--content") rather than a file name.
  bool IsFlag() const { return _arg.size() > 1 && _arg[0] == '-'; }

  /// The current flag's value: "<flag> needs a value" when nothing, an empty word or another
  /// "--" flag follows ("-1" is a value, so that a negative number can be refused by its range).
  bool Text(std::string& into);
  bool Path(std::filesystem::path& into);
  /// The current flag's value as a finite number in `range`.
  bool Number(float& into, NumberRange range);

  /// Records a mistake (the first one wins); always false, to return from a check.
  bool Fail(std::string message);
  bool UnknownFlag() { return Fail("unknown flag " + _arg); }
  /// Fails with "<dir> is not a folder" unless `dir` is one.
  bool RequireFolder(const std::filesystem::path& dir);

  bool Failed() const { return !_error.empty(); }
  const std::string& Error() const { return _error; }

 private:
  int _argc;
  char** _argv;
  int _next = 1;
  std::string _arg;
  std::string _error;
};

/// Prints "<tool>: <error>" and the usage to stderr; returns the bad-arguments exit code, 2.
int ReportBadArguments(const char* tool, const std::string& error, const char* usage);

}  // namespace tb
