#pragma once
// The player's preferences: a small store of integer and string values by key, kept in one
// JSON file (see DataDir for where). Changes stay in memory until Flush, which replaces the
// file atomically, so a crash leaves either the old or the new content.
//
// File form: one compact JSON object, members in the order the keys were first set, e.g.
//   {"Progression":"{\"CurrentLevel\":1}","QUALITYLEVEL":1}
//
// Reading a file that is not what the game wrote:
// - missing: an empty store, nothing reported;
// - not JSON, or JSON but not an object: the file is moved aside to
//   <file>.damaged-YYYYMMDD-HHMMSS (never over an earlier copy), one error line names the file
//   and the fault, and the store starts empty;
// - an object in which some values are neither a string nor an integer within 32 bits (a
//   fraction, a bool, null, an array, 3000000000 ...): only those keys are dropped, one error
//   line each, and a copy of the whole file is kept aside the same way before the next flush
//   can overwrite it. The good keys are kept, so one stray value does not cost the player's
//   progress.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace tb {

class PrefsStore {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  /// A store with nothing on disk (tests, headless defaults); Flush does nothing.
  static std::unique_ptr<PrefsStore> InMemory();
  /// Loads `file` (or sets aside a damaged one, see above); a missing file gives an empty store.
  static std::unique_ptr<PrefsStore> OpenFile(std::filesystem::path file);

  PrefsStore(Passkey, std::filesystem::path file);
  ~PrefsStore();
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  /// The integer under `key`; `defaultValue` when absent or a string.
  int GetInt(const std::string& key, int defaultValue = 0) const;
  /// The string under `key`; `defaultValue` when absent or an integer.
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  /// Stores `value` under `key`, replacing any value of either kind (in memory until Flush).
  void SetInt(const std::string& key, int value);
  /// Stores `value` under `key`, replacing any value of either kind (in memory until Flush).
  void SetString(const std::string& key, const std::string& value);
  /// True when `key` holds a value of either kind.
  bool HasKey(const std::string& key) const;
  /// Removes `key` (in memory until Flush); absent keys are fine.
  void DeleteKey(const std::string& key);
  /// Removes every key (in memory until Flush).
  void DeleteAll();

  /// Writes the store to its file now (atomic replace); false and one error line when it
  /// cannot (disk full, folder gone). In memory: does nothing and returns true.
  bool Flush();
  /// The file this store loads from and flushes to; empty for an in-memory store.
  const std::filesystem::path& File() const { return _file; }

 private:
  void Load();
  /// Removes temporaries of saves that were killed before their rename (older than a minute).
  void RemoveStaleTemporaries();
  static constexpr std::chrono::seconds kStaleTemporaryAge{60};

  std::filesystem::path _file;
  std::unique_ptr<nlohmann::ordered_json> _values;
};

/// The store the game's code reaches (the game asks "the preferences store" without holding
/// one). The app installs the real one; until then an in-memory store serves.
namespace Prefs {
/// The installed store, or an in-memory one made on first use.
PrefsStore& Current();
/// Installs `store` as the current one (null puts a fresh in-memory store in its place).
void Use(std::unique_ptr<PrefsStore> store);
}  // namespace Prefs

}  // namespace tb
