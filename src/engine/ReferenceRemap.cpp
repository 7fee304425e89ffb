#include "engine/ReferenceRemap.h"

#include "engine/GameObject.h"

#include <typeinfo>
#include <unordered_map>

namespace tb {

namespace {
size_t Slot(const void* key, size_t mask) {
  // Objects and components sit at least 16 bytes apart; Fibonacci hashing spreads the rest.
  const auto k = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key) >> 4);
  return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// Whether components of a type may hold references to objects or components, learnt from the
// first one re-pointed (a type describes the same fields for every one of its components): a
// voxel's mesh, renderer, body and marker hold none, and a creature copies thousands of each.
std::unordered_map<const std::type_info*, bool>& TypesWithReferences() {
  static std::unordered_map<const std::type_info*, bool> known;
  return known;
}
}  // namespace

class RemapVisitor final : public NullFieldVisitor {
 public:
  explicit RemapVisitor(const ReferenceRemap& remap) : _remap(remap) {}
  /// Whether a reference field, or a list or record (which may hold some), was met.
  bool SawReferences = false;
  void OnReference(const char*, HandleBase& handle, const RefDescription&) override {
    SawReferences = true;
    if (!handle.Alive()) return;
    if (const ReferenceRemap::Pair* p = _remap.Find(handle.StoredAddress())) handle.Assign(p->Copy, p->LifeOfCopy());
  }
  void OnList(const char* name, ListAccess& list) override {
    SawReferences = true;
    for (size_t i = 0; i < list.Size(); ++i) list.VisitElement(i, name, *this);
  }
  void OnRecord(const char*, RecordAccess& record) override {
    SawReferences = true;
    record.VisitFields(*this);
  }

 private:
  const ReferenceRemap& _remap;
};

void ReferenceRemap::AddObject(const GameObject& source, GameObject& copy) {
  // A template's voxel instance is one object with a handful of components: room for it at
  // once rather than growing step by step, thousands of times.
  if (_pairs.empty()) {
    _pairs.reserve(16);
    _copies.reserve(8);
  }
  _pairs.push_back({&source, &copy, &copy, nullptr});
  _pairs.push_back({&source.GetTransform(), &copy.GetTransform(), &copy, nullptr});
  _table.clear();
}

void ReferenceRemap::AddComponent(const Component& source, Component& copy) {
  _pairs.push_back({&source, &copy, nullptr, &copy});
  _copies.push_back(&copy);
  _table.clear();
}

const ReferenceRemap::Pair* ReferenceRemap::Find(const void* source) const {
  if (_pairs.empty()) return nullptr;
  if (_table.empty()) {
    size_t size = 16;
    while (size < 2 * _pairs.size()) size *= 2;
    _table.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < _pairs.size(); ++i) {
      size_t s = Slot(_pairs[i].Source, mask);
      // A source recorded again takes the later copy, as a map assignment would.
      while (_table[s] != 0 && _pairs[_table[s] - 1].Source != _pairs[i].Source) s = (s + 1) & mask;
      _table[s] = static_cast<uint32_t>(i + 1);
    }
  }
  const size_t mask = _table.size() - 1;
  for (size_t s = Slot(source, mask); _table[s] != 0; s = (s + 1) & mask) {
    const Pair& p = _pairs[_table[s] - 1];
    if (p.Source == source) return &p;
  }
  return nullptr;
}

const std::shared_ptr<LifeToken>& ReferenceRemap::Pair::LifeOfCopy() const {
  return CopyObject ? CopyObject->LifeOf() : CopyComponent->LifeOf();
}

const void* ReferenceRemap::CopyOf(const void* source) const {
  const Pair* p = Find(source);
  return p ? p->Copy : nullptr;
}

void ReferenceRemap::Apply() const {
  RemapVisitor visitor(*this);
  auto& known = TypesWithReferences();
  for (Component* c : _copies) {
    const std::type_info* type = &typeid(*c);
    const auto it = known.find(type);
    if (it != known.end() && !it->second) continue;
    visitor.SawReferences = false;
    c->VisitFields(visitor);
    if (it == known.end()) known.emplace(type, visitor.SawReferences);
  }
}

}  // namespace tb
