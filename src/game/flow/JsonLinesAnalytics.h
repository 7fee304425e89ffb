#pragma once
// The analytics back end of the desktop game: one JSON line per report, appended to
// analytics.jsonl in the data folder, for example
//   {"report":"started","level":0,"time":"2025-06-01T10:00:00Z"}
// A file that cannot be opened or written costs the reports (one error line), never the game.

#include "game/flow/AnalyticsSdk.h"

#include <filesystem>

namespace tb {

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

}  // namespace tb
