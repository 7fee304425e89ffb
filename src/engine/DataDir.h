#pragma once
// Where the game keeps its saved data: one folder per user, private to that user.

#include <filesystem>
#include <string>

namespace tb {

/// The resolved data folder, or (Path empty) the reason it could not be had.
struct DataDirResult {
  std::filesystem::path Path;
  std::string Error;
};

/// Resolves the data folder: the --data-dir value when given, else $XDG_DATA_HOME/tubular, else
/// $HOME/.local/share/tubular. Creates it (0700) if needed; returns an error text when it cannot.
DataDirResult ResolveDataDir(const std::string& overrideDir);

}  // namespace tb
