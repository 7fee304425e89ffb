#include "engine/PrefsStore.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

namespace tb {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// ---------------------------------------------------------------------------------------------
// Plain POSIX file work: the flush needs fsync and rename, and the errors need errno's words.

std::string ErrnoText(int error) { return std::strerror(error); }

/// Writes all of `bytes` to `fd`; 0 or the errno of the failure.
int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

enum class ReadResult { Ok, Missing, Failed };

/// Reads the whole of `file` into `bytes`; on Failed, `error` holds the errno.
ReadResult ReadAll(const fs::path& file, std::string& bytes, int& error) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return error == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  }
  bytes.clear();
  char chunk[16384];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return ReadResult::Failed;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

fs::path FolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

/// Makes the folder's entries (a rename, a new file) durable; 0 or the errno of the failure.
int SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot sync a folder at all; the rename is then as durable as it gets.
  return error == EINVAL || error == ENOTSUP ? 0 : error;
}

// ---------------------------------------------------------------------------------------------
// Setting damaged files aside.

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

struct KeptCopy {
  fs::path Path;      ///< where the bytes now are; empty when they could not be kept
  std::string Error;  ///< why not
};

/// Writes `bytes` (a damaged file's content) to <file>.damaged-<time>, adding -2, -3 ... so that
/// an earlier copy from the same second is never overwritten.
KeptCopy KeepCopy(const fs::path& file, const std::string& bytes) {
  const std::string base = file.string() + ".damaged-" + TimeStamp();
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    fs::path name = attempt == 1 ? base : fmt::format("{}-{}", base, attempt);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {{}, fmt::format("cannot create {}: {}", name.string(), ErrnoText(errno))};
    }
    int error = WriteAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) error = SyncFolder(FolderOf(file));
    if (error != 0) {
      ::unlink(name.c_str());
      return {{}, fmt::format("cannot write {}: {}", name.string(), ErrnoText(error))};
    }
    return {name, {}};
  }
  return {{}, fmt::format("too many copies named {}-*", base)};
}

/// The JSON text after nlohmann's "[json.exception.parse_error.101] " prefix.
std::string ParseErrorText(const std::exception& e) {
  std::string text = e.what();
  size_t end = text.find("] ");
  return text.substr(0, 1) == "[" && end != std::string::npos ? text.substr(end + 2) : text;
}

bool IsStoredKind(const Json& value) {
  if (value.is_string()) return true;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<int>::max();
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
  }
  return false;  // fractions (even 1.0), bools, null, arrays, objects
}

/// A short form of a value for a log line.
std::string Describe(const Json& value) {
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  constexpr size_t Longest = 60;
  return text.size() <= Longest ? text : text.substr(0, Longest) + "...";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The store.

PrefsStore::PrefsStore(Passkey, fs::path file) : _file(std::move(file)), _values(std::make_unique<Json>(Json::object())) {}
PrefsStore::~PrefsStore() = default;

std::unique_ptr<PrefsStore> PrefsStore::InMemory() { return std::make_unique<PrefsStore>(Passkey{}, fs::path()); }

std::unique_ptr<PrefsStore> PrefsStore::OpenFile(fs::path file) {
  auto store = std::make_unique<PrefsStore>(Passkey{}, std::move(file));
  store->RemoveStaleTemporaries();
  store->Load();
  return store;
}

void PrefsStore::RemoveStaleTemporaries() {
  // A save killed between writing its temporary file and renaming it leaves the temporary
  // behind (the old save is whole). Only old ones go: a fresh one may belong to a save that
  // another copy of the game is making right now.
  const std::string prefix = _file.filename().string() + ".tmp-";
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(_file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0) continue;
    std::error_code timeError;
    const auto written = fs::last_write_time(it->path(), timeError);
    if (timeError || now - written < kStaleTemporaryAge) continue;
    std::error_code removeError;
    fs::remove(it->path(), removeError);
  }
}

void PrefsStore::Load() {
  std::string bytes;
  int error = 0;
  switch (ReadAll(_file, bytes, error)) {
    case ReadResult::Missing: return;  // first run
    case ReadResult::Failed:
      Log::Error("Cannot read preferences file {}: {}; started from the defaults", _file.string(), ErrnoText(error));
      return;
    case ReadResult::Ok: break;
  }

  std::string fault;
  Json parsed;
  try {
    parsed = Json::parse(bytes);
    if (!parsed.is_object()) fault = fmt::format("it holds a JSON {}, not an object", parsed.type_name());
  } catch (const Json::exception& e) {
    // A syntax error, and also a number too big for a double ("1e999"), which the parser
    // reports as out of range rather than as a parse error.
    fault = fmt::format("not JSON: {}", ParseErrorText(e));
  }
  if (!fault.empty()) {
    KeptCopy copy = KeepCopy(_file, bytes);
    if (copy.Path.empty()) {
      Log::Error("Preferences file {} is damaged ({}) and could not be set aside ({}); started from the defaults",
                 _file.string(), fault, copy.Error);
      return;
    }
    ::unlink(_file.c_str());
    Log::Error("Preferences file {} is damaged ({}); moved it to {} and started from the defaults", _file.string(),
               fault, copy.Path.string());
    return;
  }

  std::vector<std::string> badKeys;
  for (const auto& [key, value] : parsed.items())
    if (!IsStoredKind(value)) badKeys.push_back(key);
  if (!badKeys.empty()) {
    KeptCopy copy = KeepCopy(_file, bytes);
    std::string kept = copy.Path.empty() ? fmt::format("the file could not be kept: {}", copy.Error)
                                         : fmt::format("the file is kept as {}", copy.Path.string());
    for (const std::string& key : badKeys) {
      Log::Error("Preferences file {}: key \"{}\" holds {}, not a string or a 32-bit integer; ignored it ({})",
                 _file.string(), key, Describe(parsed[key]), kept);
      parsed.erase(key);
    }
  }
  *_values = std::move(parsed);
}

int PrefsStore::GetInt(const std::string& key, int defaultValue) const {
  auto it = _values->find(key);
  return it != _values->end() && it->is_number_integer() ? it->get<int>() : defaultValue;
}

std::string PrefsStore::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = _values->find(key);
  return it != _values->end() && it->is_string() ? it->get<std::string>() : defaultValue;
}

void PrefsStore::SetInt(const std::string& key, int value) { (*_values)[key] = value; }
void PrefsStore::SetString(const std::string& key, const std::string& value) { (*_values)[key] = value; }
bool PrefsStore::HasKey(const std::string& key) const { return _values->contains(key); }
void PrefsStore::DeleteKey(const std::string& key) { _values->erase(key); }
void PrefsStore::DeleteAll() { *_values = Json::object(); }

bool PrefsStore::Flush() {
  if (_file.empty()) return true;
  // Bytes that are not UTF-8 cannot be JSON text; they are written as U+FFFD rather than
  // failing the whole save.
  const std::string text = _values->dump(-1, ' ', false, Json::error_handler_t::replace);

  // A fresh uniquely named temporary beside the file (so the rename stays on one file system,
  // and two runs sharing a folder never write into each other's temporary). mkstemp makes it 0600.
  std::string temp = _file.string() + ".tmp-XXXXXX";
  auto fail = [&](const char* step, int error) {
    Log::Error("Could not save preferences to {}: {}: {}", _file.string(), step, ErrnoText(error));
    return false;
  };
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a temporary file", errno);
  int error = WriteAll(fd, text);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return fail("cannot write the temporary file", error);
  }
  if (::rename(temp.c_str(), _file.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return fail("cannot replace the file", error);
  }
  if (int syncError = SyncFolder(FolderOf(_file)); syncError != 0) return fail("cannot sync its folder", syncError);
#ifdef __EMSCRIPTEN__
  // In the browser the folder lives in memory over IndexedDB: the new file goes to the
  // browser's storage now, so that a closed tab keeps the save.
  // One copy at a time: a save made while one is under way is copied once that one ends.
  EM_ASM({
    if (Module.savesCopying) { Module.savesWaiting = true; return; }
    var copy = function() {
      Module.savesCopying = true;
      FS.syncfs(false, function(err) {
        Module.savesCopying = false;
        if (err) console.error("Could not keep the save in the browser's storage: " + err);
        if (Module.savesWaiting) { Module.savesWaiting = false; copy(); }
      });
    };
    copy();
  });
#endif
  return true;
}

// ---------------------------------------------------------------------------------------------
// The current store.

namespace {
std::unique_ptr<PrefsStore>& CurrentSlot() {
  static std::unique_ptr<PrefsStore> store;
  return store;
}
}  // namespace

PrefsStore& Prefs::Current() {
  auto& store = CurrentSlot();
  if (!store) store = PrefsStore::InMemory();
  return *store;
}

void Prefs::Use(std::unique_ptr<PrefsStore> store) {
  CurrentSlot() = store ? std::move(store) : PrefsStore::InMemory();
}

}  // namespace tb
