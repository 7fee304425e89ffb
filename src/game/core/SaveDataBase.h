#pragma once
// Saved records: each is stored as compact JSON text in the preferences store, under the
// record type's own name, members in declared order. Nothing is cached: every Load reads the
// store again and gives the caller its own copy; a change reaches others only through Save.
//
// A stored text that is not what the record writes never stops the game. Load keeps every
// member it can read, gives each unreadable one (or the whole record, when the text is not a
// JSON object) its default, reports the fault on one error line, and keeps the damaged text in
// the store under "<Name>.damaged" so that the next Save does not destroy the only copy.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tb {

namespace SaveDataDetail {
using Json = nlohmann::ordered_json;
/// Faults found while reading a record, in words ("CurrentLevel is not a 32-bit integer").
using Problems = std::vector<std::string>;

/// The text stored under `key` ("" when absent).
std::string ReadStored(const std::string& key);
/// Stores `text` under `key` and flushes the store; false when the flush failed.
bool WriteStored(const std::string& key, const std::string& text);
/// Parses `text` as a JSON object; on failure adds a problem and returns an empty object.
Json ParseObject(std::string_view text, Problems& problems);
/// Reports a damaged stored text once and keeps a copy of it beside the record.
void ReportDamaged(const std::string& key, const std::string& text, const Problems& problems);

/// `value` as a 32-bit integer; false when it is not a JSON integer within 32 bits.
bool ToInt32(const Json& value, int32_t& out);
/// Reads member `name` into `field` when it is a JSON integer within 32 bits.
void ReadInt32(const Json& object, const char* name, int32_t& field, Problems& problems);
}  // namespace SaveDataDetail

/// Load and Save for the record type T, which derives from SaveDataBase<T> and provides
/// `static constexpr const char* TypeName`, `void WriteJson(Json&) const` and
/// `void ReadJson(const Json&, Problems&)`.
template <typename T>
class SaveDataBase {
 public:
  /// The record as stored; defaults for a record never stored (see above for damaged ones).
  static T Load() {
    const std::string key = T::TypeName;
    const std::string text = SaveDataDetail::ReadStored(key);
    if (text.empty()) return T{};
    SaveDataDetail::Problems problems;
    T record = FromJson(text, problems);
    if (!problems.empty()) SaveDataDetail::ReportDamaged(key, text, problems);
    return record;
  }

  /// Stores `data` and flushes the store at once; false when the store could not be written
  /// (the store's error line says why; the value stays in memory).
  static bool Save(const T& data) { return SaveDataDetail::WriteStored(T::TypeName, ToJson(data)); }

  /// The stored form of `data`: compact JSON, members in declared order.
  static std::string ToJson(const T& data) {
    SaveDataDetail::Json json = SaveDataDetail::Json::object();
    data.WriteJson(json);
    return json.dump();
  }

  /// Reads a stored text; what cannot be read keeps its default and is added to `problems`.
  static T FromJson(std::string_view text, SaveDataDetail::Problems& problems) {
    T record{};
    const SaveDataDetail::Json json = SaveDataDetail::ParseObject(text, problems);
    record.ReadJson(json, problems);
    return record;
  }

 protected:
  SaveDataBase() = default;
};

}  // namespace tb
