#include "engine/ReferenceRemap.h"

#include "engine/GameObject.h"

namespace tb {

namespace {
class RemapVisitor final : public NullFieldVisitor {
 public:
  using Map = std::map<const void*, std::pair<void*, std::shared_ptr<LifeToken>>>;
  explicit RemapVisitor(const Map& map) : _map(map) {}
  void OnReference(const char*, HandleBase& handle, const RefDescription&) override {
    if (!handle.Alive()) return;
    auto it = _map.find(handle.StoredAddress());
    if (it != _map.end()) handle.Assign(it->second.first, it->second.second);
  }
  void OnList(const char* name, ListAccess& list) override {
    for (size_t i = 0; i < list.Size(); ++i) list.VisitElement(i, name, *this);
  }
  void OnRecord(const char*, RecordAccess& record) override { record.VisitFields(*this); }

 private:
  const Map& _map;
};
}  // namespace

void ReferenceRemap::AddObject(const GameObject& source, GameObject& copy) {
  _targets[&source] = {&copy, copy.LifeOf()};
  _targets[&source.GetTransform()] = {&copy.GetTransform(), copy.LifeOf()};
}

void ReferenceRemap::AddComponent(const Component& source, Component& copy) {
  _targets[&source] = {&copy, copy.LifeOf()};
  _copies.push_back(&copy);
}

void ReferenceRemap::Apply() const {
  RemapVisitor visitor(_targets);
  for (Component* c : _copies) c->VisitFields(visitor);
}

}  // namespace tb
