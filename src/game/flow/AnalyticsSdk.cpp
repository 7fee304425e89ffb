#include "game/flow/AnalyticsSdk.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "engine/WorldService.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace tb {

namespace {

// Tells starting SDKs that they are ready, at the end of the frame after the one in which
// they started.
class AnalyticsReadyService final : public WorldService {
 public:
  explicit AnalyticsReadyService(World& world) : _world(world) {}
  void Queue(std::weak_ptr<AnalyticsSdk> sdk) { _pending.push_back({std::move(sdk), _world.GetClock().FrameCount}); }
  void OnEndOfFrame() override {
    const int64_t frame = _world.GetClock().FrameCount;
    std::vector<Pending> due;
    for (auto it = _pending.begin(); it != _pending.end();) {
      if (frame > it->QueuedFrame) {
        due.push_back(std::move(*it));
        it = _pending.erase(it);
      } else {
        ++it;
      }
    }
    for (const Pending& p : due) {
      if (auto sdk = p.Sdk.lock()) sdk->MarkReady();
    }
  }

 private:
  struct Pending {
    std::weak_ptr<AnalyticsSdk> Sdk;
    int64_t QueuedFrame;
  };
  World& _world;
  std::vector<Pending> _pending;
};

std::shared_ptr<AnalyticsSdk>& Installed() {
  static std::shared_ptr<AnalyticsSdk> sdk;
  return sdk;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

// ============================================================================================
// The SDK
// ============================================================================================

void AnalyticsSdk::Initialize() {
  if (_initializing || _ready) return;
  _initializing = true;
  Start();
  std::weak_ptr<AnalyticsSdk> self = weak_from_this();
  assert(!self.expired() && "an analytics SDK is owned by a shared_ptr (Analytics::Use)");
  if (World::HasCurrent() && !self.expired()) {
    World::Current().Service<AnalyticsReadyService>().Queue(std::move(self));
  } else {
    MarkReady();  // no frames to wait for
  }
}

void AnalyticsSdk::MarkReady() {
  if (_ready) return;
  _initializing = false;
  _ready = true;
  // Copy: the callback may set another one.
  if (std::function<void()> callback = _onReady) callback();
}

AnalyticsSdk& Analytics::Api() {
  auto& sdk = Installed();
  if (!sdk) sdk = std::make_shared<InMemoryAnalytics>();
  return *sdk;
}

void Analytics::Use(std::shared_ptr<AnalyticsSdk> sdk) { Installed() = std::move(sdk); }

// ============================================================================================
// JSON lines back end
// ============================================================================================

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path folder) : _file(std::move(folder) / "analytics.jsonl") {}

JsonLinesAnalytics::~JsonLinesAnalytics() {
  if (_fd >= 0) ::close(_fd);
}

bool JsonLinesAnalytics::Open() {
  if (_fd >= 0) return true;
  if (_failed) return false;
  // Appending keeps the reports of earlier runs; the file is the player's own.
  _fd = ::open(_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (_fd < 0) {
    _failed = true;
    Log::Error("Analytics: cannot open {0}: {1}; level reports are not kept", _file.string(), std::strerror(errno));
    return false;
  }
  return true;
}

void JsonLinesAnalytics::Report(std::string_view report, int64_t level) {
  if (!Open()) return;
  nlohmann::ordered_json line;
  line["report"] = report;
  line["level"] = level;
  line["time"] = UtcNow();
  const std::string bytes = line.dump() + "\n";
  // One write per line with O_APPEND: a line is never split by another writer.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!_failed) Log::Error("Analytics: cannot write to {0}: {1}; level reports are not kept", _file.string(), std::strerror(errno));
      _failed = true;
      ::close(_fd);
      _fd = -1;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace tb
