/*
 * Copies JSON values into typed fields and reports what does not fit under the JSON path of the
 * value at fault. A reader stands either on an object, whose members are looked up by field name,
 * or on one value, such as a list element, which the first lookup consumes. Lists and records are
 * read through nested readers that share the error sink and the pending references. References are
 * only collected here, so the JSON and the target handles must stay in place until they are
 * resolved. Unknown members can be told apart only after the fields have been visited, because
 * each lookup records its name.
 */
#include "engine/FieldReader.h"

#include "engine/Tags.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tb {

using ContentJson::Describe;
using ContentJson::Element;
using ContentJson::Member;

namespace {

void Expected(const ContentErrorSink& errors, const std::string& path, std::string_view what, const Json& got) {
  errors.Add(path, fmt::format("expected {0}, got {1}", what, Describe(got)));
}

// Goes through double so that the range can be checked before narrowing: 1e39 is a fine double but
// above the largest float (about 3.4e38), and is refused instead of becoming infinity. `out` is
// written only on success.
bool ReadFloat(const Json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

// The parser keeps negative and non-negative integers as different JSON types, and
// is_number_integer() is true for both. Each is therefore compared in its own 64-bit type: a huge
// unsigned value read as int64_t could turn negative and pass for a small number.
bool ReadInt(const Json& j, int& out) {
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    const int64_t v = j.get<int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
  }
  if (j.is_number_unsigned()) {
    const uint64_t v = j.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(v);
    return true;
  }
  if (j.is_number_float()) {
    // 3.0 is an integer as far as an author is concerned.
    const double d = j.get<double>();
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. Both int limits are exact as doubles: 2147483647.0 passes, 2147483648.0 does not,
    // and 2.5 fails against its floor of 2.
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(d);
    return true;
  }
  return false;
}

// Reads into a local array first, so a bad third element does not leave `out` with two new values
// and one old one. The length must be exactly N.
template <int N>
bool ReadFloats(const Json& j, float* out) {
  if (!j.is_array() || j.size() != N) return false;
  float v[N];
  for (int i = 0; i < N; ++i) {
    if (!ReadFloat(j[static_cast<size_t>(i)], v[i])) return false;
  }
  std::copy(v, v + N, out);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadColor(const Json& j, Color& out) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Takes two digits per step, starting after the '#'. "#FF8000" has size 7, so i runs 0, 2, 4
    // and gives 255/255, 128/255 and 0/255; alpha keeps its 1. The size check above ensures that
    // s[i + 2] exists on the last step.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
      const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = Color(c[0], c[1], c[2], c[3]);
    return true;
  }
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
  float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (size_t i = 0; i < j.size(); ++i) {
    // Components are fractions: [255, 0, 0] is a mistake worth naming.
    if (!ReadFloat(j[i], c[i]) || c[i] < 0.0f || c[i] > 1.0f) return false;
  }
  out = Color(c[0], c[1], c[2], c[3]);
  return true;
}

constexpr const char* kColorExpected = "a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)] in 0..1";

// Indexes key[0] without a check: the caller must have made sure that the key is a non-empty
// array.
bool ReadKeyTime(const Json& key, float& time) { return ReadFloat(key[0], time) && time >= 0.0f && time <= 1.0f; }

// Goes on after a bad key or member, so one pass reports the faults of the whole gradient. Keys
// are gathered in `g` in file order, with no sorting here, and `out` is replaced only when nothing
// was wrong. A member left out does not keep the keys `out` had before.
bool ReadGradient(const Json& j, Gradient& out, const std::string& path, const ContentErrorSink& errors) {
  if (!j.is_object()) {
    Expected(errors, path, "a gradient {\"colors\": [[t, colour] ...], \"alphas\": [[t, alpha] ...]}", j);
    return false;
  }
  Gradient g;
  bool ok = true;
  for (const auto& [key, value] : j.items()) {
    const std::string at = Member(path, key);
    if (key != "colors" && key != "alphas") {
      errors.Add(at, "unknown member of a gradient; expected \"colors\" or \"alphas\"");
      ok = false;
      continue;
    }
    const bool colors = key == "colors";
    if (!value.is_array()) {
      Expected(errors, at, colors ? "an array of [t, colour] keys" : "an array of [t, alpha] keys", value);
      ok = false;
      continue;
    }
    for (size_t i = 0; i < value.size(); ++i) {
      const Json& k = value[i];
      const std::string kat = Element(at, i);
      if (!k.is_array() || k.size() != 2) {
        Expected(errors, kat, colors ? "a key [t, colour]" : "a key [t, alpha]", k);
        ok = false;
        continue;
      }
      float time = 0.0f;
      if (!ReadKeyTime(k, time)) {
        Expected(errors, Element(kat, 0), "a time in 0..1", k[0]);
        ok = false;
        continue;
      }
      if (colors) {
        Color c;
        if (!ReadColor(k[1], c)) {
          Expected(errors, Element(kat, 1), kColorExpected, k[1]);
          ok = false;
          continue;
        }
        g.ColorKeys.push_back({time, c});
      } else {
        float a = 1.0f;
        if (!ReadFloat(k[1], a) || a < 0.0f || a > 1.0f) {
          Expected(errors, Element(kat, 1), "an alpha in 0..1", k[1]);
          ok = false;
          continue;
        }
        g.AlphaKeys.push_back({time, a});
      }
    }
  }
  if (ok) out = std::move(g);
  return ok;
}

// A bare number is the mask itself, while a number inside a list is a layer index: 5 means layers
// 0 and 2 (binary 101), but [5] means layer 5 alone (mask 32). A bare number that is negative or
// wider than 32 bits falls through to the error. An empty list gives an empty mask.
bool ReadLayerMask(const Json& j, LayerMask& out, const std::string& path, const ContentErrorSink& errors) {
  if (j.is_number_unsigned() || (j.is_number_integer() && j.get<int64_t>() >= 0)) {
    const uint64_t v = j.get<uint64_t>();
    if (v <= 0xFFFFFFFFull) {
      out = LayerMask(static_cast<uint32_t>(v));
      return true;
    }
  }
  if (!j.is_array()) {
    Expected(errors, path, "a list of layer names or numbers, or a 32-bit mask", j);
    return false;
  }
  uint32_t mask = 0;
  bool ok = true;
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& e = j[i];
    int layer = -1;
    if (e.is_string()) {
      layer = LayerNames::ByName(e.get_ref<const std::string&>());
    } else if (!ReadInt(e, layer)) {
      layer = -1;
    }
    // Catches unreadable entries and negative lookup results, and also keeps the shift below
    // within the 32 bits of the mask. Naming a layer twice does no harm, as its bit is simply set
    // again.
    if (layer < 0 || layer > 31) {
      Expected(errors, Element(path, i), "a layer name or a number 0..31", e);
      ok = false;
      continue;
    }
    mask |= 1u << layer;
  }
  if (ok) out = LayerMask(mask);
  return ok;
}

template <typename Name>
std::string JoinNames(const std::vector<Name>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

// ============================================================================================
// Plain values
// ============================================================================================

namespace {
// Without a sink (TryReadValue) a mismatch is only answered, not reported.
struct ValueReader {
  const Json& j;
  const std::string* path;
  const ContentErrorSink* errors;
  // Returns false in every case, so `Read...(...) || Fail(...)` yields the result of the read and
  // reports only when it failed.
  bool Fail(std::string_view what) const {
    if (errors) Expected(*errors, *path, what, j);
    return false;
  }
  bool operator()(bool* v) const {
    if (!j.is_boolean()) return Fail("true or false");
    *v = j.get<bool>();
    return true;
  }
  bool operator()(int* v) const { return ReadInt(j, *v) || Fail("an integer"); }
  bool operator()(float* v) const { return ReadFloat(j, *v) || Fail("a number"); }
  bool operator()(std::string* v) const {
    if (!j.is_string()) return Fail("a string");
    *v = j.get<std::string>();
    return true;
  }
  // This overload and the next two let ReadFloats write consecutive floats from the address of x,
  // so the vectors must hold their components side by side in x, y, z, w order.
  bool operator()(Vec2* v) const { return ReadFloats<2>(j, &v->x) || Fail("[x, y]"); }
  bool operator()(Vec3* v) const { return ReadFloats<3>(j, &v->x) || Fail("[x, y, z]"); }
  bool operator()(Vec4* v) const { return ReadFloats<4>(j, &v->x) || Fail("[x, y, z, w]"); }
  // A rotation is written as three angles and converted; a four-number quaternion is refused by
  // the length check.
  bool operator()(Quat* v) const {
    Vec3 e;
    if (!ReadFloats<3>(j, &e.x)) return Fail("euler angles [x, y, z] in degrees");
    *v = Euler(e);
    return true;
  }
  bool operator()(Color* v) const { return ReadColor(j, *v) || Fail(kColorExpected); }
  // Gradients and layer masks report faults inside themselves, so this overload and the next
  // dereference the path and the sink without a null check. They may be reached only through
  // ReadValue.
  bool operator()(Gradient* v) const { return ReadGradient(j, *v, *path, *errors); }
  bool operator()(LayerMask* v) const { return ReadLayerMask(j, *v, *path, *errors); }
};
}  // namespace

// The pointer type held in `value` picks the ValueReader overload, which writes through it. On a
// mismatch the field keeps the value it had.
bool FieldReader::ReadValue(const Json& j, ValueRef value, const std::string& path, const ContentErrorSink& errors) {
  return std::visit(ValueReader{j, &path, &errors}, value);
}

// False means either a mismatch or a kind that cannot be read without a sink; the caller then
// turns to ReadValue for the answer and the messages.
bool FieldReader::TryReadValue(const Json& j, ValueRef value) {
  if (std::holds_alternative<Gradient*>(value) || std::holds_alternative<LayerMask*>(value)) return false;
  return std::visit(ValueReader{j, nullptr, nullptr}, value);
}

// ============================================================================================
// Fields
// ============================================================================================

FieldReader::FieldReader(const Json& object, std::string path, const ContentErrorSink& errors,
                         std::vector<PendingReference>& references, std::vector<std::string> reserved)
    : _object(&object), _path(std::move(path)), _errors(errors), _references(references), _reserved(std::move(reserved)) {}

// For a value that has no member name of its own, such as a list element; `path` already names the
// value itself.
FieldReader::FieldReader(const Json* value, std::string path, const ContentErrorSink& errors, std::vector<PendingReference>& references)
    : _single(value), _path(std::move(path)), _errors(errors), _references(references) {}

// A single value is handed out once, whatever name is asked for. On an object the name is recorded
// even when the member is missing, so that ReportUnknownMembers can list it as expected. `path` is
// set only when a value is returned.
const Json* FieldReader::Take(const char* name, std::string& path) {
  if (_single) {
    const Json* v = _single;
    _single = nullptr;
    path = _path;
    return v;
  }
  _fieldNames.emplace_back(name);
  if (!_object) return nullptr;
  auto it = _object->find(name);
  if (it == _object->end()) return nullptr;
  path = Member(_path, name);
  return &*it;
}

// Call after the fields have been visited; before that, every member that is not reserved would
// count as unknown. Reserved names are passed over but not offered in the message: with fields
// Speed and Size, a member "Sped" gives "unknown field; expected one of Speed, Size".
void FieldReader::ReportUnknownMembers(std::string_view owner) const {
  if (!_object || !_object->is_object()) return;
  for (const auto& [key, value] : _object->items()) {
    if (std::find(_reserved.begin(), _reserved.end(), key) != _reserved.end()) continue;
    if (std::find(_fieldNames.begin(), _fieldNames.end(), key) != _fieldNames.end()) continue;
    std::string message = owner.empty() ? std::string("unknown field") : fmt::format("unknown field of {0}", owner);
    message += _fieldNames.empty() ? "; it has no fields" : "; expected one of " + JoinNames(_fieldNames);
    _errors.Add(Member(_path, key), message);
  }
}

void FieldReader::OnValue(const char* name, ValueRef value) {
  // The path is made only for a message: thousands of voxels each set a field or two.
  const bool single = _single != nullptr;
  std::string unused;
  // Take clears _single, which is why `single` was noted beforehand: the error path below still
  // depends on it.
  const Json* j = single ? Take(name, unused) : Find(name);
  if (!j || TryReadValue(*j, value)) return;
  // Reads a second time, now with a path and a sink, to produce the message. For gradients and
  // layer masks this is the first real read, and it may well succeed.
  ReadValue(*j, value, single ? _path : Member(_path, name), _errors);
}

// The object half of Take without building a path. It must record the name as Take does, or a
// valid field would be reported as unknown.
const Json* FieldReader::Find(const char* name) {
  _fieldNames.emplace_back(name);
  if (!_object) return nullptr;
  auto it = _object->find(name);
  return it == _object->end() ? nullptr : &*it;
}

// The stored value is the position in `names`, so their order must match the enum's numbering:
// with {"Linear", "InQuad"}, "InQuad" stores 1. The match is case-sensitive, and numbers are
// refused.
void FieldReader::OnEnum(const char* name, int& value, const std::vector<std::string>& names) {
  std::string path;
  const Json* j = Take(name, path);
  if (!j) return;
  if (j->is_string()) {
    auto it = std::find(names.begin(), names.end(), j->get_ref<const std::string&>());
    if (it != names.end()) {
      value = static_cast<int>(it - names.begin());
      return;
    }
  }
  Expected(_errors, path, "one of " + JoinNames(names), *j);
}

// Keeps the addresses of the handle and of the JSON value without looking at the value's type. An
// absent member adds nothing, so the handle stays as it is.
void FieldReader::OnReference(const char* name, HandleBase& handle, const RefDescription& desc) {
  std::string path;
  if (const Json* j = Take(name, path)) _references.push_back({&handle, desc, j, path});
}

void FieldReader::OnAsset(const char* name, HandleBase& handle, const AssetDescription& desc) {
  std::string path;
  const Json* j = Take(name, path);
  if (!j) return;
  // Null and "" both clear the handle on purpose, unlike an absent member, which leaves it alone.
  if (j->is_null() || (j->is_string() && j->get_ref<const std::string&>().empty())) {
    handle.Reset();
    return;
  }
  if (!j->is_string()) {
    Expected(_errors, path, fmt::format("the name of a {0}", desc.TypeName), *j);
    return;
  }
  // An asset type without a lookup function is reported the same way as a name that was not found.
  if (!desc.AssignByName || !desc.AssignByName(handle, j->get_ref<const std::string&>())) {
    _errors.Add(path, fmt::format("expected the name of a {0}, got {1} (no {0} has that name)", desc.TypeName, Describe(*j)));
  }
}

void FieldReader::OnList(const char* name, ListAccess& list) {
  std::string path;
  const Json* j = Take(name, path);
  if (!j) return;
  if (!j->is_array()) {
    Expected(_errors, path, "an array", *j);
    return;
  }
  // Sized once, before any element is read: pending references point into the elements.
  list.Resize(j->size());
  for (size_t i = 0; i < j->size(); ++i) {
    // Every element gets a fresh reader, since a single value can be taken only once. Its path
    // carries the index, as in "Points[2]".
    FieldReader element(&(*j)[i], Element(path, i), _errors, _references);
    list.VisitElement(i, name, element);
  }
}

void FieldReader::OnRecord(const char* name, RecordAccess& record) {
  std::string path;
  const Json* j = Take(name, path);
  if (!j) return;
  if (!j->is_object()) {
    Expected(_errors, path, "an object of fields", *j);
    return;
  }
  // The nested reader gathers its own field names, so a member is checked against this record's
  // fields and not those of the object around it.
  FieldReader fields(*j, path, _errors, _references);
  record.VisitFields(fields);
  fields.ReportUnknownMembers("");
}

}  // namespace tb
