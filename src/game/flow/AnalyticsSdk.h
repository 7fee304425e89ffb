#pragma once
// The publisher's analytics SDK as the game uses it: initialise, hear when it is ready, and
// report level progress. Ready arrives asynchronously, at the end of a frame after the one in
// which Initialize was called, as a real SDK's network start would.
//
// Back ends: InMemoryAnalytics (the default until the app installs another; keeps the reports
// for tests) and JsonLinesAnalytics, which appends one JSON line per report to
// analytics.jsonl in the data folder:
//   {"report":"started","level":0,"time":"2025-06-01T10:00:00Z"}

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class AnalyticsSdk : public std::enable_shared_from_this<AnalyticsSdk> {
 public:
  virtual ~AnalyticsSdk() = default;

  /// Sets the function called once the SDK is ready (replacing an earlier one).
  void SetOnReady(std::function<void()> callback) { _onReady = std::move(callback); }
  /// Starts the SDK (no parameters). Ready follows at the end of a later frame of the current
  /// World; a second call while starting or ready changes nothing.
  void Initialize();
  bool IsReady() const { return _ready; }

  void ReportLevelStarted(int64_t level) { Report("started", level); }
  void ReportLevelCompleted(int64_t level) { Report("completed", level); }
  void ReportLevelFailed(int64_t level) { Report("failed", level); }
  void ReportLevelRevived(int64_t level) { Report("revived", level); }

  /// Called by the SDK's frame hook when starting is over.
  void MarkReady();

 protected:
  /// The back end's own start (open its file ...), at Initialize.
  virtual void Start() {}
  /// Passes one report on ("started", "completed", "failed" or "revived").
  virtual void Report(std::string_view report, int64_t level) = 0;

 private:
  std::function<void()> _onReady;
  bool _initializing = false;
  bool _ready = false;
};

/// Keeps the reports in memory.
class InMemoryAnalytics final : public AnalyticsSdk {
 public:
  struct Entry {
    std::string Report;
    int64_t Level;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  const std::vector<Entry>& Reports() const { return _reports; }

 protected:
  void Report(std::string_view report, int64_t level) override { _reports.push_back({std::string(report), level}); }

 private:
  std::vector<Entry> _reports;
};

/// Appends one JSON line per report to `<folder>/analytics.jsonl` (created private to the user).
class JsonLinesAnalytics final : public AnalyticsSdk {
 public:
  explicit JsonLinesAnalytics(std::filesystem::path folder);
  ~JsonLinesAnalytics() override;
  JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
  JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;
  const std::filesystem::path& File() const { return _file; }

 protected:
  void Start() override { Open(); }
  void Report(std::string_view report, int64_t level) override;

 private:
  bool Open();
  std::filesystem::path _file;
  int _fd = -1;
  bool _failed = false;  // reported once; later reports are dropped quietly
};

/// The SDK's API object the game reaches.
namespace Analytics {
/// The installed SDK, or an in-memory one made on first use.
AnalyticsSdk& Api();
/// Installs `sdk` (null puts a fresh in-memory one in its place).
void Use(std::shared_ptr<AnalyticsSdk> sdk);
}  // namespace Analytics

}  // namespace tb
