#pragma once
// An analytics back end that keeps the reports in memory: the default until the app installs
// another, and what tests read.

#include "game/flow/AnalyticsSdk.h"

#include <string>
#include <vector>

namespace tb {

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

}  // namespace tb
