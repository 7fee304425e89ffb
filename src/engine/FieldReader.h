#pragma once
// Reads the fields of a component (or of a nested record) from the members of a JSON object,
// through the component's one field description (VisitFields). Values are set at once;
// references are only noted, because the objects they name may come later in the file.

#include "engine/ContentError.h"
#include "engine/ContentJson.h"
#include "engine/Fields.h"

#include <string>
#include <string_view>
#include <vector>

namespace tb {

class Component;

/// A reference field read from content, set once every object of the file exists.
struct PendingReference {
  HandleBase* Target = nullptr;  ///< the handle inside the component (stays put: lists are sized once)
  RefDescription Description;
  const Json* Value = nullptr;   ///< "A/B" path, {"template": "Name"} or null; inside the file's JSON
  std::string Path;              ///< JSON path of the value, for messages
  Component* Owner = nullptr;    ///< the component whose field it is (null outside components)
};

class FieldReader final : public FieldVisitor {
 public:
  /// Reads the members of `object` (which sits at `path`) into the fields visited. Members
  /// named in `reserved` are not fields and are left alone.
  FieldReader(const Json& object, std::string path, const ContentErrorSink& errors, std::vector<PendingReference>& references,
              std::vector<std::string> reserved = {});

  /// Reports every member that no visited field took, listing the fields of `owner`.
  void ReportUnknownMembers(std::string_view owner) const;

  void OnValue(const char* name, ValueRef value) override;
  void OnEnum(const char* name, int& value, const std::vector<std::string>& names) override;
  void OnReference(const char* name, HandleBase& handle, const RefDescription& desc) override;
  void OnAsset(const char* name, HandleBase& handle, const AssetDescription& desc) override;
  void OnList(const char* name, ListAccess& list) override;
  void OnRecord(const char* name, RecordAccess& record) override;

  /// Reads one plain value; on a mismatch reports what was expected at `path` (or below it)
  /// and leaves `value` as it was.
  static bool ReadValue(const Json& json, ValueRef value, const std::string& path, const ContentErrorSink& errors);
  /// ReadValue without a report: false, leaving `value` alone, on a mismatch or for a kind
  /// whose reading reports as it goes (gradients, layer masks), so that the caller can make
  /// the path and read again only then.
  static bool TryReadValue(const Json& json, ValueRef value);

 private:
  // One-value form: the next field visited takes `value` whatever its name (list elements).
  FieldReader(const Json* value, std::string path, const ContentErrorSink& errors, std::vector<PendingReference>& references);
  /// The member for field `name` (or the one value), with its path; null when absent.
  const Json* Take(const char* name, std::string& path);
  /// Take for a member of the object, without its path.
  const Json* Find(const char* name);

  const Json* _object = nullptr;
  const Json* _single = nullptr;
  std::string _path;
  const ContentErrorSink& _errors;
  std::vector<PendingReference>& _references;
  std::vector<std::string> _reserved;
  // Every field visited, for "expected one of": the names are the components' own literals.
  std::vector<std::string_view> _fieldNames;
};

}  // namespace tb
