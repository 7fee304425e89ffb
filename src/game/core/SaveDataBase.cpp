/*
 * Carries record text between the preferences store and JSON. A load runs from ReadStored through
 * ParseObject to the record's member reads, which gather faults in one list for ReportDamaged; a
 * save needs only WriteStored.
 */
#include "game/core/SaveDataBase.h"

#include "engine/Log.h"
#include "engine/PrefsStore.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <limits>

namespace tb::SaveDataDetail {

std::string ReadStored(const std::string& key) { return Prefs::Current().GetString(key); }

bool WriteStored(const std::string& key, const std::string& text) {
  PrefsStore& store = Prefs::Current();
  store.SetString(key, text);
  return store.Flush();
}

Json ParseObject(std::string_view text, Problems& problems) {
  // With exceptions off, bad text comes back as a discarded value, tested next.
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    problems.push_back("the text is not JSON");
    return Json::object();
  }
  if (!json.is_object()) {
    problems.push_back(fmt::format("the text is a JSON {0}, not an object", json.type_name()));
    // An empty object lets the record's reads run on and find nothing, so members keep their
    // defaults without adding further faults.
    return Json::object();
  }
  return json;
}

bool ToInt32(const Json& value, int32_t& out) {
  // Unsigned and signed JSON integers are told apart; only 32-bit values fit.
  if (value.is_number_unsigned()) {
    // Unsigned values are tested first because is_number_integer accepts them too, and one above
    // the int64 range would wrap. 2147483648 is refused here, one past the limit.
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    out = static_cast<int32_t>(u);
    return true;
  }
  if (value.is_number_integer()) {
    const auto s = value.get<int64_t>();
    if (s < std::numeric_limits<int32_t>::min() || s > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(s);
    return true;
  }
  // Fractional numbers end here, so 5.0 is refused although its value is whole.
  return false;
}

void ReadInt32(const Json& object, const char* name, int32_t& field, Problems& problems) {
  auto it = object.find(name);
  if (it == object.end()) return;  // a missing member keeps its default
  if (!ToInt32(*it, field)) problems.push_back(fmt::format("{0} is {1}, not a 32-bit integer", name, it->dump()));
}

void ReportDamaged(const std::string& key, const std::string& text, const Problems& problems) {
  PrefsStore& store = Prefs::Current();
  const std::string asideKey = key + ".damaged";
  // Every reader loads the record afresh; say it once per damaged text, not on every load.
  if (store.GetString(asideKey) == text) return;
  // Replaces any damaged text kept earlier under this key, so just the latest one survives.
  store.SetString(asideKey, text);
  Log::Error("Saved {0} is damaged: {1}. What could not be read starts from its defaults; the stored text is kept under {2}",
             key, fmt::join(problems, "; "), asideKey);
}

}  // namespace tb::SaveDataDetail
