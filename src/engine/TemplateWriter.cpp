/*
 * Turns a live object tree into the JSON of a template file. TemplateJson starts ObjectJson at the
 * root; it recurses through the children and describes each object in full or, through
 * InstanceJson, by its differences from a template. Fields are collected by a FieldWriter that
 * visits each component, and ComponentJson drops those equal to the type's defaults, which
 * DefaultsOf works out once and caches. Both sides of each comparison are JSON, so values that are
 * written alike count as equal. Warnings gather in one list across calls, so a writer used for
 * several templates reports them together.
 */
#include "engine/TemplateWriter.h"

#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/ObjectTreeReader.h"
#include "engine/Tags.h"
#include "engine/TemplateLibrary.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace tb {

namespace {

// A float as its shortest decimal form, so that reading it back gives the same float.
Json Number(float v) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(v)) return 0;
  const float rounded = std::round(v);
  // Whole numbers go out as integers, so 2.0f is written 2. The bound keeps the cast well inside
  // the range of int64_t.
  if (rounded == v && std::abs(v) < 1e9f) return static_cast<int64_t>(rounded);
  // Formatting the float and parsing the digits as a double keeps them short: 0.1f is written 0.1,
  // while plain widening would give 0.10000000149011612.
  return std::strtod(fmt::format("{}", v).c_str(), nullptr);
}

// Reads n floats in a row from v. Callers pass the address of a vector's x, so this relies on its
// members lying next to each other.
Json Floats(const float* v, int n) {
  Json a = Json::array();
  for (int i = 0; i < n; ++i) a.push_back(Number(v[i]));
  return a;
}

// Euler degrees rounded to a thousandth, so that writing what was read gives the same text.
Json EulerJson(Quat q) {
  Vec3 e = ToEuler(q);
  for (int i = 0; i < 3; ++i) {
    float d = std::round(e[i] * 1000.0f) / 1000.0f;
    // Rounding can lift an angle to a full turn: 359.9996 becomes 360, which is stored as 0.
    if (d >= 360.0f) d -= 360.0f;
    e[i] = d == 0.0f ? 0.0f : d;  // no -0
  }
  return Floats(&e.x, 3);
}

Json ColorJson(Color c) { return Json::array({Number(c.r), Number(c.g), Number(c.b), Number(c.a)}); }

// Climbs from the object to the scope, putting each name in front: Board under Rider gives
// "Rider/Board". The scope itself gives "". The object must be the scope or below it, because the
// walk ends only there.
std::string PathBelow(const GameObject& object, const GameObject& scope) {
  std::string path;
  for (const GameObject* o = &object; o != &scope; o = &o->GetTransform().Parent()->GetGameObject()) {
    path = path.empty() ? o->Name() : o->Name() + "/" + path;
  }
  return path;
}

// Also true for the scope itself, since IsChildOf counts a transform as its own child; OnReference
// handles that case before asking.
bool IsBelow(const GameObject& object, const GameObject& scope) {
  return object.GetTransform().IsChildOf(scope.GetTransform());
}

// Writes the fields a component (or a record) visits into one JSON object.
class FieldWriter final : public FieldVisitor {
 public:
  // The warnings list is held by reference and must outlive the writer. Writers made for list
  // elements and records share it, so their messages reach the same list.
  FieldWriter(const GameObject* scope, const TemplateLibrary* templates, std::vector<std::string>& warnings, std::string where)
      : _scope(scope), _templates(templates), _warnings(warnings), _where(std::move(where)) {}

  Json Out = Json::object();

  void OnValue(const char* name, ValueRef value) override {
    // std::visit needs an overload for each type a ValueRef can hold, so a type added there needs
    // one here too.
    struct Writer {
      Json operator()(bool* v) const { return *v; }
      Json operator()(int* v) const { return *v; }
      Json operator()(float* v) const { return Number(*v); }
      Json operator()(std::string* v) const { return *v; }
      Json operator()(Vec2* v) const { return Floats(&v->x, 2); }
      Json operator()(Vec3* v) const { return Floats(&v->x, 3); }
      Json operator()(Vec4* v) const { return Floats(&v->x, 4); }
      Json operator()(Quat* v) const { return EulerJson(*v); }
      Json operator()(Color* v) const { return ColorJson(*v); }
      Json operator()(Gradient* v) const {
        Json colors = Json::array(), alphas = Json::array();
        for (const auto& k : v->ColorKeys) colors.push_back(Json::array({Number(k.Time), ColorJson(k.Value)}));
        for (const auto& k : v->AlphaKeys) alphas.push_back(Json::array({Number(k.Time), Number(k.Alpha)}));
        return Json{{"colors", colors}, {"alphas", alphas}};
      }
      Json operator()(LayerMask* v) const {
        Json a = Json::array();
        for (int layer = 0; layer < 32; ++layer) {
          if (!v->Contains(layer)) continue;
          const std::string& n = LayerNames::Name(layer);
          // A layer without a name is kept by its number, so names and numbers can stand side by
          // side in one mask.
          if (n.empty()) a.push_back(layer);
          else a.push_back(n);
        }
        return a;
      }
    };
    Put(name, std::visit(Writer{}, value));
  }

  void OnEnum(const char* name, int& value, const std::vector<std::string>& names) override {
    // A value outside the name table is kept as its number instead of being lost.
    if (value >= 0 && value < static_cast<int>(names.size())) Put(name, names[static_cast<size_t>(value)]);
    else Put(name, value);
  }

  void OnReference(const char* name, HandleBase& handle, const RefDescription& desc) override {
    const GameObject* target = nullptr;
    // The raw pointer carries no type, so desc.Kind must pick the cast. A transform or component
    // is reduced to the object it sits on, because the file names objects.
    if (void* raw = handle.Raw()) {
      switch (desc.Kind) {
        case RefKind::Object: target = static_cast<GameObject*>(raw); break;
        case RefKind::Transform: target = &static_cast<Transform*>(raw)->GetGameObject(); break;
        case RefKind::Component: target = &static_cast<Component*>(raw)->GetGameObject(); break;
      }
    }
    if (!target || !_scope) return Put(name, nullptr);
    if (target == _scope) return Put(name, ".");
    if (IsBelow(*target, *_scope)) {
      const std::string path = PathBelow(*target, *_scope);
      // Two siblings both named Wheel share one path, so the reader could not tell which was
      // meant. The path is still written, along with the warning.
      if (ObjectTreeReader::FindBelow(const_cast<GameObject&>(*_scope), path).size() != 1) {
        Warn(name, "the path " + ContentJson::Quote(path) + " names more than one object; the reader will not find it");
      }
      return Put(name, path);
    }
    // Comparing addresses matters: an object that merely shares a template's name is not that
    // template's root and must not be written as a reference to it.
    if (_templates && !target->GetTransform().Parent() && _templates->Find(target->Name()) == target) {
      return Put(name, Json{{"template", target->Name()}});
    }
    Warn(name, "points at " + ContentJson::Quote(target->Name()) + ", outside the written tree; written as null");
    Put(name, nullptr);
  }

  void OnAsset(const char* name, HandleBase& handle, const AssetDescription& desc) override {
    const std::string asset = desc.NameOf(handle);
    if (asset.empty()) return Put(name, nullptr);
    HandleBase probe;
    // Looks the name up again and compares the result with the original, because the name alone
    // may belong to no registered asset or to a different one.
    if (!desc.AssignByName(probe, asset) || probe.Raw() != handle.Raw()) {
      Warn(name, fmt::format("the {0} {1} is not registered under that name; written as null", desc.TypeName, ContentJson::Quote(asset)));
      return Put(name, nullptr);
    }
    Put(name, asset);
  }

  void OnList(const char* name, ListAccess& list) override {
    Json a = Json::array();
    for (size_t i = 0; i < list.Size(); ++i) {
      // Each element gets its own writer in single mode, so the value it visits is caught in
      // _value instead of becoming a named member. The list's name is passed along so that
      // warnings can still say which field they concern.
      FieldWriter element(_scope, _templates, _warnings, _where);
      element._single = true;
      list.VisitElement(i, name, element);
      a.push_back(element._value);
    }
    Put(name, std::move(a));
  }

  void OnRecord(const char* name, RecordAccess& record) override {
    // The record's name extends the place shown in warnings: field Speed of record Motor in
    // "Rider: Car" is reported as "Rider: Car.Motor.Speed".
    FieldWriter fields(_scope, _templates, _warnings, _where + "." + name);
    record.VisitFields(fields);
    Put(name, std::move(fields.Out));
  }

 private:
  void Put(const char* name, Json value) {
    if (_single) {
      _value = std::move(value);
      _single = false;
    } else {
      Out[name] = std::move(value);
    }
  }
  void Warn(const char* name, const std::string& what) { _warnings.push_back(_where + "." + name + ": " + what); }

  const GameObject* _scope;  // null for a component of no object
  const TemplateLibrary* _templates;
  std::vector<std::string>& _warnings;
  std::string _where;
  bool _single = false;  // a list element: the next value is the element
  Json _value;
};

// The members an object's own description gives its pose, tag, layer and active flag.
void PoseMembers(const GameObject& o, Json& j) {
  if (o.Tag() != "Untagged") j["tag"] = o.Tag();
  if (o.Layer() != 0) {
    const std::string& layer = LayerNames::Name(o.Layer());
    if (layer.empty()) j["layer"] = o.Layer();
    else j["layer"] = layer;
  }
  if (!o.ActiveSelf()) j["active"] = false;
  const Transform& t = o.GetTransform();
  const Vec3 p = t.LocalPosition();
  if (p != Vec3(0.0f)) j["position"] = Floats(&p.x, 3);
  const Json euler = EulerJson(t.LocalRotation());
  // Compared after rounding, so a tilt of less than half a thousandth of a degree counts as no
  // rotation and is left out.
  if (euler != Json::array({0, 0, 0})) j["rotation"] = euler;
  const Vec3 s = t.LocalScale();
  // An even scale shrinks to one number: (2, 2, 2) is written 2, while (2, 1, 2) stays an array.
  if (s != Vec3(1.0f)) j["scale"] = s.x == s.y && s.y == s.z ? Number(s.x) : Floats(&s.x, 3);
}

}  // namespace

// Runs a fresh component through the same FieldWriter as real ones, so both sides compare in the
// same form. A type the registry cannot create gets an empty object, which makes ComponentJson
// write all of its fields.
const Json& TemplateWriter::DefaultsOf(const std::string& type) {
  if (auto it = _defaults.find(type); it != _defaults.end()) return it->second;
  Json fields = Json::object();
  if (std::unique_ptr<Component> fresh = ComponentRegistry::Create(type)) {
    // A fresh component belongs to no object: its references are all empty.
    std::vector<std::string> ignored;
    FieldWriter writer(nullptr, nullptr, ignored, type);
    fresh->VisitFields(writer);
    fields = std::move(writer.Out);
    if (!fresh->Enabled()) fields["enabled"] = false;
  }
  return _defaults.emplace(type, std::move(fields)).first->second;
}

Json TemplateWriter::ComponentJson(const Component& component, const GameObject& scope, const std::string& where) {
  FieldWriter writer(&scope, _templates, _warnings, where + ": " + component.TypeName());
  // Visiting hands out mutable fields, hence the cast; FieldWriter only reads through them.
  const_cast<Component&>(component).VisitFields(writer);
  Json j{{"type", component.TypeName()}};
  if (!component.Enabled()) j["enabled"] = false;
  const Json& defaults = DefaultsOf(component.TypeName());
  for (auto& [key, value] : writer.Out.items()) {
    auto d = defaults.find(key);
    if (d != defaults.end() && *d == value) continue;
    j[key] = value;
  }
  return j;
}

// Leaves ok false when the component types differ in number or order, and the caller then writes
// the object in full. Otherwise the object and the template's root are both turned into JSON, and
// only members that differ are kept.
Json TemplateWriter::InstanceJson(const GameObject& object, const GameObject& piece, const GameObject& scope, bool& ok) {
  ok = false;
  const auto& mine = object.Components();
  const auto& theirs = piece.Components();
  if (mine.size() != theirs.size()) return {};
  for (size_t i = 0; i < mine.size(); ++i) {
    if (std::string_view(mine[i]->TypeName()) != theirs[i]->TypeName()) return {};
  }
  Json j{{"instance", piece.Name()}};
  Json own = Json::object(), template_ = Json::object();
  PoseMembers(object, own);
  PoseMembers(piece, template_);
  // The copy's root takes the template's values unless the instance says otherwise.
  for (const char* key : {"tag", "layer", "active", "position", "rotation", "scale"}) {
    const auto o = own.find(key);
    const auto t = template_.find(key);
    const bool hasO = o != own.end(), hasT = t != template_.end();
    if (hasO && (!hasT || *o != *t)) j[key] = *o;
    // Leaving a member out means "as in the template", so a copy at the default must say so: with
    // a template at scale 2 and a copy at scale 1, "scale": 1 is written.
    if (!hasO && hasT) {
      static const Json defaults{{"tag", "Untagged"}, {"layer", 0}, {"active", true}, {"position", {0, 0, 0}}, {"rotation", {0, 0, 0}}, {"scale", 1}};
      j[key] = defaults[key];
    }
  }
  const std::string where = PathBelow(object, scope);
  std::map<std::string, int> seen;
  for (size_t i = 0; i < mine.size(); ++i) {
    const Json a = ComponentJson(*mine[i], scope, where);
    const Json b = ComponentJson(*theirs[i], piece, piece.Name());
    // Counted for every component, even one without changes, so that the index stays the
    // component's position among those of its type.
    const int index = seen[a["type"].get<std::string>()]++;
    Json changes = Json::object();
    for (const auto& [key, value] : a.items()) {
      if (key == "type") continue;
      auto t = b.find(key);
      if (t == b.end() || *t != value) changes[key] = value;
    }
    // A field the template sets but this copy has back at the type's default.
    const Json& defaults = DefaultsOf(a["type"].get<std::string>());
    // ComponentJson leaves defaults out, so such a field is missing from a but present in b. With
    // a default Speed of 3, a template at 5 and a copy at 3, the change written is Speed 3.
    for (const auto& [key, value] : b.items()) {
      if (key == "type" || a.contains(key)) continue;
      // ComponentJson writes "enabled" only when it is false, so its absence from a means that the
      // copy is enabled.
      if (key == "enabled") changes[key] = true;
      else if (auto d = defaults.find(key); d != defaults.end()) changes[key] = *d;
    }
    if (changes.empty()) continue;
    // The first of a type goes by its plain name and later ones carry their index: Collider, then
    // Collider[1].
    const std::string member = index == 0 ? a["type"].get<std::string>() : fmt::format("{0}[{1}]", a["type"].get<std::string>(), index);
    j[member] = std::move(changes);
  }
  ok = true;
  return j;
}

Json TemplateWriter::ObjectJson(const GameObject& object, const GameObject& scope) {
  // The scope is never written as an instance: the library may hold a template of the same name,
  // and the file would then describe itself as a copy of it.
  if (&object != &scope && _templates) {
    const GameObject* piece = _templates->Find(object.Name());
    // InstanceJson compares one object and not a subtree, so only templates without children
    // qualify.
    if (piece && piece != &object && piece->GetTransform().ChildCount() == 0) {
      bool ok = false;
      Json j = InstanceJson(object, *piece, scope, ok);
      if (ok) {
        // The template has no children, so whatever hangs below the copy was added to it and is
        // written out in its own right.
        if (object.GetTransform().ChildCount() > 0) {
          Json children = Json::array();
          for (Transform* c : object.GetTransform().Children()) children.push_back(ObjectJson(c->GetGameObject(), scope));
          j["children"] = std::move(children);
        }
        return j;
      }
    }
  }
  Json j{{"name", object.Name()}};
  PoseMembers(object, j);
  const std::string where = &object == &scope ? "." : PathBelow(object, scope);
  if (!object.Components().empty()) {
    Json components = Json::array();
    for (const auto& c : object.Components()) {
      // A component already on its way out would come back to life when the file is read.
      if (c->IsDestroying()) continue;
      components.push_back(ComponentJson(*c, scope, where));
    }
    j["components"] = std::move(components);
  }
  if (object.GetTransform().ChildCount() > 0) {
    Json children = Json::array();
    for (Transform* c : object.GetTransform().Children()) children.push_back(ObjectJson(c->GetGameObject(), scope));
    j["children"] = std::move(children);
  }
  return j;
}

// The root is its own scope, so references to it become "." and paths start below it. Its name is
// dropped only when it repeats the template's.
Json TemplateWriter::TemplateJson(const GameObject& root, const std::string& name) {
  Json r = ObjectJson(root, root);
  if (r.value("name", "") == name) r.erase("name");
  return Json{{"template", name}, {"root", std::move(r)}};
}

}  // namespace tb
