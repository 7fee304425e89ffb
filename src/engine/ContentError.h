#pragma once
// A problem found in a content file (a scene or a template), as the log, the loader's result
// and the level checker show it: the file, the JSON path inside it, and what was expected.
//
//   content/levels/level1.json: objects[2].components[0].ForwardSpeed: expected a number, got "fast"

#include <string>
#include <vector>

namespace tb {

struct ContentError {
  std::string File;     ///< as shown to authors, e.g. "content/scenes/Game.json"
  std::string Path;     ///< JSON path ("objects[2].tag"), "line 3, column 7" for syntax errors, "" for the file
  std::string Message;  ///< what was expected and what was found
  bool Fatal = false;   ///< the file could not be used at all (missing, not JSON, wrong shape)

  /// "file: path: message" (the path part left out when empty).
  std::string ToString() const;
  friend bool operator==(const ContentError&, const ContentError&) = default;
};

/// Collects the errors of one file into a shared list.
struct ContentErrorSink {
  std::string File;
  std::vector<ContentError>* Out = nullptr;

  /// Adds a recoverable error: loading goes on with a safe default.
  void Add(std::string path, std::string message) const { Out->push_back({File, std::move(path), std::move(message), false}); }
  /// Adds an error that makes the file unusable.
  void AddFatal(std::string path, std::string message) const { Out->push_back({File, std::move(path), std::move(message), true}); }
};

/// True when some error of `errors` is fatal.
bool HasFatal(const std::vector<ContentError>& errors);

}  // namespace tb
