#pragma once
// The publisher's analytics SDK as the game uses it: initialise, hear when it is ready, and
// report level progress. Ready arrives asynchronously, at the end of a frame after the one in
// which Initialize was called, as a real SDK's network start would.
//
// Back ends: InMemoryAnalytics (the default until the app installs another) and
// JsonLinesAnalytics (a file in the data folder).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

/// The SDK's API object the game reaches.
namespace Analytics {
/// The installed SDK, or an in-memory one made on first use.
AnalyticsSdk& Api();
/// Installs `sdk` (null puts a fresh in-memory one in its place).
void Use(std::shared_ptr<AnalyticsSdk> sdk);
}  // namespace Analytics

}  // namespace tb
