/*
 * Builds trees of scene objects from JSON, in two phases. Build or BuildInto makes the objects:
 * BuildAt handles one object, ReadMembers goes through its members and recurses into children, and
 * BuildInstance copies a template and lays the file's changes over the copy. Paths to other
 * objects cannot be resolved while the tree is still growing, so references and spline placements
 * are queued and Finish works them off, references first. The queues point into the JSON, which
 * must therefore outlive Finish. Problems go to the error sink with their path, and reading goes
 * on with what is left.
 */
#include "engine/ObjectTreeReader.h"

#include "engine/ComponentRegistry.h"
#include "engine/ReferenceRemap.h"
#include "engine/Tags.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace tb {

using ContentJson::Describe;
using ContentJson::Element;
using ContentJson::Member;
using ContentJson::Quote;

namespace {

// Children nest at most this deep in one file; deeper is a broken file, not a level.
constexpr int kMaxDepth = 200;

// Only the text for error messages: the names that are accepted are the branches in ReadMembers,
// so a new member has to be added in both places.
constexpr const char* kObjectMembers = "name, tag, layer, active, position, rotation, scale, onSpline, components, children";

std::string ComponentNames(const GameObject& object) {
  std::string out;
  for (const auto& c : object.Components()) {
    if (c->IsDestroying()) continue;
    if (!out.empty()) out += ", ";
    out += c->TypeName();
  }
  return out.empty() ? "none" : out;
}

// "Type" or "Type[2]" -> ("Type", 2); false for anything else.
bool SplitComponentKey(const std::string& key, std::string& type, size_t& index) {
  index = 0;
  const size_t open = key.find('[');
  if (open == std::string::npos) {
    type = key;
    return !key.empty();
  }
  // The shortest indexed key has a one-letter type and one digit: "T[0]" has open = 1 and size 4.
  // "T[]", "[0]" and "T[0]x" are refused.
  if (open == 0 || key.back() != ']' || key.size() < open + 3) return false;
  type = key.substr(0, open);
  index = 0;
  for (size_t i = open + 1; i + 1 < key.size(); ++i) {
    // The limit is tested before each digit, so the index is at most 100000 * 10 + 9 = 1000009 and
    // cannot overflow, however long the number is.
    if (key[i] < '0' || key[i] > '9' || index > 100000) return false;
    index = index * 10 + static_cast<size_t>(key[i] - '0');
  }
  return true;
}

// `index` counts only components of this type that are not being destroyed. For "Door[1]" the
// first Door lowers it from 1 to 0 and the second is returned; with just one Door the result is
// null.
Component* NthComponent(GameObject& object, const std::string& type, size_t index) {
  for (const auto& c : object.Components()) {
    if (c->IsDestroying() || type != c->TypeName()) continue;
    if (index-- == 0) return c.get();
  }
  return nullptr;
}

// Follows the names depth first and tries each child that matches: with two children A of which
// only the second has a B, "A/B" still finds it. Callers need to tell none, one and several apart,
// so the search stops at two results.
void FindSteps(GameObject& from, const std::vector<std::string_view>& steps, size_t step, std::vector<GameObject*>& found) {
  if (found.size() >= 2) return;
  if (step == steps.size()) {
    found.push_back(&from);
    return;
  }
  for (Transform* child : from.GetTransform().Children()) {
    GameObject& c = child->GetGameObject();
    if (c.Name() == steps[step]) FindSteps(c, steps, step + 1, found);
  }
}

// "path[0]", "path[1]" ... made in one buffer: a creature's thousands of voxels each need one
// only to pass it on.
class ElementPaths {
 public:
  explicit ElementPaths(const std::string& path) : _text(path + "["), _base(_text.size()) {}
  // Cuts the buffer back to the prefix and writes the new index: with "parts[" as the prefix
  // (_base 6), Of(12) gives "parts[12]". The result is the buffer itself and changes at the next
  // call, so whoever keeps a path must copy it.
  const std::string& Of(size_t index) {
    _text.resize(_base);
    fmt::format_to(std::back_inserter(_text), "{0}]", index);
    return _text;
  }

 private:
  std::string _text;
  size_t _base;
};

// The steps are views into `path`, which must outlive them. Even an empty path gives one step, so
// steps[0] exists. Slashes are not merged: "A//B" has an empty step in the middle, which matches
// only an empty name.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> steps;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    steps.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return steps;
}

}  // namespace

// What one BuildInstance call passes down the recursion of Copy. It refers to that call's locals
// and pooled remap, so it must not outlive the call.
struct ObjectTreeReader::CopyState {
  const std::map<const GameObject*, bool>& ActiveOf;
  ReferenceRemap& Remap;  // also tells the copy of each part (for the overrides)
};

ObjectTreeReader::ObjectTreeReader(World& world, TemplateLibrary& templates, const ContentErrorSink& errors, Scope scope,
                                   bool asTemplates, PlacementResolver placement)
    : _world(world),
      _templates(templates),
      _errors(errors),
      _scope(scope),
      _asTemplates(asTemplates),
      _placement(std::move(placement)) {}

ObjectTreeReader::~ObjectTreeReader() = default;

// ============================================================================================
// Objects
// ============================================================================================

GameObject& ObjectTreeReader::NewObject(const std::string& name, Transform* parent) {
  return _asTemplates ? _world.CreateTemplateObject(name, parent) : _world.CreateObject(name, parent);
}

// Only an object built without a parent joins _roots, the list in which Resolve looks up the first
// name of a path in file scope.
GameObject* ObjectTreeReader::Build(const Json& json, const std::string& path, Transform* parent) {
  GameObject* o = BuildAt(json, path, parent, 0);
  if (o && !parent) _roots.push_back(o);
  return o;
}

// Fills an object the caller already made. It becomes the template root even when the JSON is bad,
// so paths in template scope still have a place to start. With "instance", the named template is
// copied into `root` itself.
void ObjectTreeReader::BuildInto(GameObject& root, const Json& json, const std::string& path) {
  _templateRoot = &root;
  _roots.push_back(&root);
  if (!json.is_object()) {
    _errors.Add(path, fmt::format("expected an object, got {0}", Describe(json)));
    return;
  }
  if (json.contains("instance")) {
    BuildInstance(json, path, nullptr, &root, 0);
    return;
  }
  ReadMembers(root, json, path, 0, Members::Object);
}

// A bad name is reported, but the object is still made under the default one, so that its other
// members get checked too.
GameObject* ObjectTreeReader::BuildAt(const Json& json, const std::string& path, Transform* parent, int depth) {
  if (!json.is_object()) {
    _errors.Add(path, fmt::format("expected an object, got {0}", Describe(json)));
    return nullptr;
  }
  // Tested before anything is made, which also bounds the recursion through ReadMembers. The top
  // object has depth 0, so 200 levels of children pass and the 201st is refused.
  if (depth > kMaxDepth) {
    _errors.Add(path, fmt::format("expected children nested at most {0} deep", kMaxDepth));
    return nullptr;
  }
  if (json.contains("instance")) return BuildInstance(json, path, parent, nullptr, depth);
  std::string name = "GameObject";
  if (auto it = json.find("name"); it != json.end()) {
    if (it->is_string()) {
      name = it->get<std::string>();
    } else {
      _errors.Add(Member(path, "name"), fmt::format("expected a string, got {0}", Describe(*it)));
    }
  }
  GameObject& o = NewObject(name, parent);
  ReadMembers(o, json, path, depth, Members::Object);
  return &o;
}

// The order matters: override targets and active flags are gathered from the template, the tree is
// copied, its references are remapped, and then the file's members are read over the copy, the
// root before the overridden parts.
GameObject* ObjectTreeReader::BuildInstance(const Json& json, const std::string& path, Transform* parent, GameObject* into,
                                            int depth) {
  const Json& nameJson = json["instance"];
  auto at = [&] { return Member(path, "instance"); };  // for a message only
  if (!nameJson.is_string()) {
    _errors.Add(at(), fmt::format("expected a template name, got {0}", Describe(nameJson)));
    return nullptr;
  }
  const std::string& name = nameJson.get_ref<const std::string&>();
  std::string cycle;
  // A creature's thousands of voxels instance a few templates, mostly the one of the voxel
  // before: a template once found is built for good, so the last one is kept.
  GameObject* source = name == _lastInstanced ? _lastInstancedRoot.Get() : nullptr;
  if (!source) {
    source = _templates.Require(name, cycle);
    if (source) {
      _lastInstanced = name;
      _lastInstancedRoot = Handle<GameObject>(source);
    }
  }
  if (!source) {
    _errors.Add(at(), cycle.empty() ? fmt::format("expected a known template, got {0}", Quote(name))
                                  : fmt::format("expected a template that does not contain itself, got {0} (template cycle: {1})",
                                                Quote(name), cycle));
    return nullptr;
  }

  // Override targets are found in the template itself (the copy has the same shape), so that
  // the active flags are known before copying: switching a part on after it was made would
  // run its creation before the file's references are set.
  struct Override {
    const GameObject* Source;
    const Json* Patch;
    std::string Path;
  };
  std::vector<Override> overrides;
  std::map<const GameObject*, bool> activeOf;
  auto noteActive = [&](const GameObject* target, const Json& patch) {
    // A flag of the wrong type is passed over here; ReadMembers reports it later, when it reads
    // the same member.
    if (auto a = patch.find("active"); a != patch.end() && a->is_boolean()) activeOf[target] = a->get<bool>();
  };
  noteActive(source, json);
  if (auto it = json.find("overrides"); it != json.end()) {
    const std::string opath = Member(path, "overrides");
    if (!it->is_object()) {
      _errors.Add(opath, fmt::format("expected an object of {{\"path/in/template\": {{changes}}}}, got {0}", Describe(*it)));
    } else {
      // Seeding the set with the root refuses the keys "" and ".", for which FindBelow returns the
      // root.
      std::set<const GameObject*> targeted{source};  // the instance's own members change its root
      for (const auto& [key, patch] : it->items()) {
        const std::string kpath = Member(opath, key);
        std::vector<GameObject*> found = FindBelow(*source, key);
        if (found.empty()) {
          _errors.Add(kpath, fmt::format("expected a path to a part of template {0}, got {1}", Quote(name), Quote(key)));
          continue;
        }
        if (found.size() > 1) {
          _errors.Add(kpath, fmt::format("expected a path to one part of template {0}, got {1} (several parts have it)",
                                         Quote(name), Quote(key)));
          continue;
        }
        if (!targeted.insert(found[0]).second) {
          _errors.Add(kpath, found[0] == source ? "expected a part below the root (the instance's own members change the root)"
                                                : "expected each part to be overridden once");
          continue;
        }
        if (!patch.is_object()) {
          _errors.Add(kpath, fmt::format("expected an object of changes, got {0}", Describe(patch)));
          continue;
        }
        noteActive(found[0], patch);
        overrides.push_back({found[0], &patch, kpath});
      }
    }
  }

  if (_remapsInUse == _remaps.size()) _remaps.push_back(std::make_unique<ReferenceRemap>());
  // Used as a stack: children of this instance may be instances too, and each level needs its own
  // remap because this one is still asked for copies after they are read. The pool holds pointers,
  // so `remap` stays valid when a nested call grows the vector, and `release` gives the slot back
  // on return.
  ReferenceRemap& remap = *_remaps[_remapsInUse++];
  remap.Clear();
  struct Release {
    size_t& InUse;
    ~Release() { --InUse; }
  } release{_remapsInUse};
  CopyState state{activeOf, remap};
  GameObject& copy = Copy(*source, parent, into, state);
  // Only now has the whole tree been added to the remap, so a reference from an early part to a
  // later one can be carried over.
  state.Remap.Apply();

  ReadMembers(copy, json, path, depth, Members::InstanceRoot);
  for (const Override& o : overrides) {
    auto* part = static_cast<GameObject*>(const_cast<void*>(state.Remap.CopyOf(o.Source)));
    ReadMembers(*part, *o.Patch, o.Path, depth, Members::Override);
  }
  return &copy;
}

// Copies one part and then its children, parents first. `into` applies to the root only: children
// are passed null and get new objects.
GameObject& ObjectTreeReader::Copy(const GameObject& source, Transform* parent, GameObject* into, CopyState& state) {
  // A template root filled by instancing keeps the name it was given (the template's own).
  GameObject& dst = into ? *into : NewObject(source.Name(), parent);
  dst.CopyTagFrom(source);
  dst.SetLayer(source.Layer());
  Transform& t = dst.GetTransform();
  const Transform& s = source.GetTransform();
  t.SetLocalPosition(s.LocalPosition());
  t.SetLocalRotation(s.LocalRotation());
  t.SetLocalScale(s.LocalScale());
  // The file's own flag for this part, if it gave one, wins over the template's.
  auto a = state.ActiveOf.find(&source);
  const bool active = a != state.ActiveOf.end() ? a->second : source.ActiveSelf();
  // Set before components are attached, so an inactive part is already off when they arrive.
  if (!active) dst.SetActive(false);
  state.Remap.AddObject(source, dst);
  dst.ReserveComponents(source.Components().size());
  for (const auto& c : source.Components()) {
    if (c->IsDestroying()) continue;
    state.Remap.AddComponent(*c, dst.Attach(c->Clone()));
  }
  for (Transform* child : s.Children()) Copy(child->GetGameObject(), &t, nullptr, state);
  return dst;
}

// `kind` decides two things. A plain object took its name when it was made and rejects unknown
// members; an instance root or an override may rename its object, and a member not known here is
// taken as the key of a component to patch.
void ObjectTreeReader::ReadMembers(GameObject& object, const Json& json, const std::string& path, int depth, Members kind) {
  // Looked up ahead of the loop, because onSpline may come after position or rotation. Scale may
  // stand beside it.
  const bool placed = json.contains("onSpline");
  for (const auto& [name, value] : json.items()) {
    const std::string_view key = name;  // compared inline, member after member
    // A member's path is only made for what needs it (a message, a component, a child): a
    // creature's thousands of voxel instances say little more than where they stand.
    if (kind == Members::InstanceRoot && (key == "instance" || key == "overrides")) continue;  // read by BuildInstance
    auto at = [&] { return Member(path, key); };
    if (key == "name") {
      if (kind != Members::Object) {
        if (value.is_string()) {
          object.SetName(value.get<std::string>());
        } else {
          _errors.Add(at(), fmt::format("expected a string, got {0}", Describe(value)));
        }
      }
    } else if (key == "tag") {
      ReadTag(object, value, at());
    } else if (key == "layer") {
      ReadLayer(object, value, at());
    } else if (key == "active") {
      if (!value.is_boolean()) {
        _errors.Add(at(), fmt::format("expected true or false, got {0}", Describe(value)));
      } else if (kind == Members::Object && !value.get<bool>()) {
        object.SetActive(false);  // copies got their flag while being made
      }
    } else if (key == "position" || key == "rotation" || key == "scale") {
      if (placed && key != "scale") {
        _errors.Add(at(), fmt::format("expected either {0} or onSpline, got both (onSpline places the object)", key));
      } else {
        ReadPose(object, name, value, path);
      }
    } else if (key == "onSpline") {
      ReadPlacement(object, value, at());
    } else if (key == "components") {
      if (!value.is_array()) {
        _errors.Add(at(), fmt::format("expected an array of components, got {0}", Describe(value)));
        continue;
      }
      ElementPaths elements(at());
      for (size_t i = 0; i < value.size(); ++i) AddComponent(object, value[i], elements.Of(i));
    } else if (key == "children") {
      if (!value.is_array()) {
        _errors.Add(at(), fmt::format("expected an array of objects, got {0}", Describe(value)));
        continue;
      }
      ElementPaths elements(at());
      for (size_t i = 0; i < value.size(); ++i) BuildAt(value[i], elements.Of(i), &object.GetTransform(), depth + 1);
    } else if (kind != Members::Object) {
      PatchComponent(object, name, value, at());
    } else {
      _errors.Add(at(), fmt::format("unknown member; expected one of {0} (components go in \"components\")", kObjectMembers));
    }
  }
}

void ObjectTreeReader::ReadTag(GameObject& object, const Json& value, const std::string& path) {
  if (!value.is_string()) {
    _errors.Add(path, fmt::format("expected a tag name, got {0}", Describe(value)));
    return;
  }
  const std::string& tag = value.get_ref<const std::string&>();
  if (!TagList::IsKnown(tag)) {
    _errors.Add(path, fmt::format("expected a known tag, got {0}", Describe(value)));
    return;
  }
  object.SetTag(tag);
}

void ObjectTreeReader::ReadLayer(GameObject& object, const Json& value, const std::string& path) {
  int layer = -1;
  if (value.is_string()) {
    layer = LayerNames::ByName(value.get_ref<const std::string&>());
  } else if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    // Range-checked at 64 bits before narrowing: 4294967296 cast to int first would turn into
    // layer 0.
    if (v >= 0 && v <= 31) layer = static_cast<int>(v);
  }
  if (layer < 0) {
    _errors.Add(path, fmt::format("expected a layer name or a number 0..31, got {0}", Describe(value)));
    return;
  }
  object.SetLayer(layer);
}

// A value is set only when its read succeeds, so a bad member leaves that part of the pose as it
// was. A single number for scale applies to all three axes: 2 gives (2, 2, 2).
void ObjectTreeReader::ReadPose(GameObject& object, const std::string& key, const Json& value, const std::string& objectPath) {
  // The member's path is made only for a message: a creature's voxels each say where they stand.
  auto read = [&](ValueRef into) {
    // The first try has no error sink; only when it fails is the value read again with its path,
    // to report why.
    return FieldReader::TryReadValue(value, into) || FieldReader::ReadValue(value, into, Member(objectPath, key), _errors);
  };
  Transform& t = object.GetTransform();
  if (key == "position") {
    Vec3 p = t.LocalPosition();
    if (read(&p)) t.SetLocalPosition(p);
  } else if (key == "rotation") {
    Quat q = t.LocalRotation();
    if (read(&q)) t.SetLocalRotation(q);
  } else if (value.is_number()) {
    float s = 1.0f;
    if (read(&s)) t.SetLocalScale(Vec3(s));
  } else {
    Vec3 s = t.LocalScale();
    if (read(&s)) t.SetLocalScale(s);
  }
}

// Only checks and queues; Place moves the object later. The members are all checked before
// deciding, and a placement with a fault is not queued, so Place can rely on "spline" being a
// string.
void ObjectTreeReader::ReadPlacement(GameObject& object, const Json& value, const std::string& path) {
  if (!value.is_object()) {
    _errors.Add(path, fmt::format("expected {{\"spline\": path, \"percent\": 0..1, \"angle\": degrees, \"offset\": distance}}, got {0}",
                                  Describe(value)));
    return;
  }
  bool ok = true;
  auto spline = value.find("spline");
  if (spline == value.end() || !spline->is_string()) {
    _errors.Add(Member(path, "spline"), fmt::format("expected a path to an object with a spline, got {0}",
                                                    spline == value.end() ? std::string("nothing") : Describe(*spline)));
    ok = false;
  }
  auto percent = value.find("percent");
  if (percent == value.end() || !percent->is_number() || percent->get<double>() < 0.0 || percent->get<double>() > 1.0) {
    _errors.Add(Member(path, "percent"), fmt::format("expected a number in 0..1, got {0}",
                                                     percent == value.end() ? std::string("nothing") : Describe(*percent)));
    ok = false;
  }
  for (const auto& [key, member] : value.items()) {
    if (key == "angle" || key == "offset") {
      if (!member.is_number()) {
        _errors.Add(Member(path, key), fmt::format("expected a number, got {0}", Describe(member)));
        ok = false;
      }
    } else if (key != "spline" && key != "percent") {
      // The known members only: a typo must not pass silently as a default.
      _errors.Add(Member(path, key), "unknown member; expected spline, percent, angle, offset");
      ok = false;
    }
  }
  // A handle, because the object may be gone by the time Finish runs, and a pointer into the JSON,
  // which must stay alive until then.
  if (ok) _placements.push_back({Handle<GameObject>(&object), &value, path});
}

// ============================================================================================
// Components
// ============================================================================================

bool ObjectTreeReader::ReadComponentFields(Component& component, const Json& json, const std::string& path,
                                           std::vector<std::string> reserved) {
  // Keyed by the component's address, which stays the same when AddComponent moves the owning
  // pointer into the object. An instance with both "Door" and "Door[0]" reaches the same component
  // twice; the second is reported and changes nothing.
  if (!_fieldsRead.insert(&component).second) {
    _errors.Add(path, fmt::format("expected the {0} to be changed in one place only", component.TypeName()));
    return false;
  }
  if (auto e = json.find("enabled"); e != json.end()) {
    if (e->is_boolean()) {
      component.SetEnabled(e->get<bool>());
    } else {
      _errors.Add(Member(path, "enabled"), fmt::format("expected true or false, got {0}", Describe(*e)));
    }
  }
  reserved.emplace_back("enabled");
  // VisitFields can append references to the shared queue. Those from firstReference on belong to
  // this component and get it as Owner: with 4 queued before and 6 after, entries 4 and 5.
  // ResolveReference passes the owner on when a template is missing.
  const size_t firstReference = _references.size();
  FieldReader fields(json, path, _errors, _references, std::move(reserved));
  component.VisitFields(fields);
  fields.ReportUnknownMembers(component.TypeName());
  for (size_t i = firstReference; i < _references.size(); ++i) _references[i].Owner = &component;
  return true;
}

void ObjectTreeReader::AddComponent(GameObject& object, const Json& json, const std::string& path) {
  if (!json.is_object()) {
    _errors.Add(path, fmt::format("expected a component {{\"type\": \"TypeName\", fields...}}, got {0}", Describe(json)));
    return;
  }
  auto type = json.find("type");
  if (type == json.end() || !type->is_string()) {
    _errors.Add(Member(path, "type"), fmt::format("expected a component type name, got {0}",
                                                  type == json.end() ? std::string("nothing") : Describe(*type)));
    return;
  }
  std::unique_ptr<Component> component = ComponentRegistry::Create(type->get_ref<const std::string&>());
  if (!component) {
    _errors.Add(Member(path, "type"), fmt::format("expected a known component type, got {0}", Describe(*type)));
    return;
  }
  // Fields are read before the component is attached, so the object receives it with its plain
  // values set; references to other objects follow in Finish.
  ReadComponentFields(*component, json, path, {"type"});
  object.Attach(std::move(component));
}

// Changes a component the object already has and never adds one. When the key finds none, the type
// picks the message: "Door[1]" on an object with a single Door lists the components present, while
// an unknown type gets the member names as well.
void ObjectTreeReader::PatchComponent(GameObject& object, const std::string& key, const Json& value, const std::string& path) {
  std::string type;
  size_t index = 0;
  Component* component = SplitComponentKey(key, type, index) ? NthComponent(object, type, index) : nullptr;
  if (!component) {
    if (ComponentRegistry::IsKnown(type)) {
      _errors.Add(path, fmt::format("expected a component of the object ({0}), got {1}", ComponentNames(object), Quote(key)));
    } else {
      _errors.Add(path, fmt::format("unknown member; expected one of {0}, or a component of the object ({1})", kObjectMembers,
                                    ComponentNames(object)));
    }
    return;
  }
  if (!value.is_object()) {
    _errors.Add(path, fmt::format("expected an object of {0} fields, got {1}", type, Describe(value)));
    return;
  }
  ReadComponentFields(*component, value, path, {});
}

// ============================================================================================
// References and placements
// ============================================================================================

std::vector<GameObject*> ObjectTreeReader::FindBelow(GameObject& root, std::string_view path) {
  std::vector<GameObject*> found;
  // The root's own name is not part of such a path: the root is written "." or left empty, and
  // "A/B" starts at its children.
  if (path.empty() || path == ".") {
    found.push_back(&root);
    return found;
  }
  FindSteps(root, SplitPath(path), 0, found);
  return found;
}

// In template scope, "Door" is a child of the template's root; otherwise the first step names a
// root object, so the same part is "Level/Door" and an empty path finds nothing. At most two
// objects come back, enough to show that a path is ambiguous.
std::vector<GameObject*> ObjectTreeReader::Resolve(std::string_view path) {
  if (_scope == Scope::TemplateRoot) {
    if (!_templateRoot) return {};
    return FindBelow(*_templateRoot, path);
  }
  std::vector<GameObject*> found;
  if (path.empty()) return found;
  const std::vector<std::string_view> steps = SplitPath(path);
  for (GameObject* root : _roots) {
    if (root->Name() == steps[0]) FindSteps(*root, steps, 1, found);
  }
  return found;
}

// Takes null, a path string or an object with the single member "template". `assign` returns false
// when the field has no AssignFrom or that function turns the target down, which leads to the
// messages naming the expected type.
void ObjectTreeReader::ResolveReference(PendingReference& ref) {
  const Json& v = *ref.Value;
  const char* type = ref.Description.TypeName;
  auto assign = [&](GameObject* target) { return ref.Description.AssignFrom && ref.Description.AssignFrom(*ref.Target, target); };

  if (v.is_null()) {
    assign(nullptr);
    return;
  }
  if (v.is_string()) {
    const std::string& path = v.get_ref<const std::string&>();
    std::vector<GameObject*> found = Resolve(path);
    if (found.empty()) {
      const char* where = _scope == Scope::TemplateRoot ? "below the template's root (\".\" is the root)"
                                                        : "starting with a root object's name";
      _errors.Add(ref.Path, fmt::format("expected a path to an object of this file, {0}, got {1}", where, Describe(v)));
      return;
    }
    if (found.size() > 1) {
      _errors.Add(ref.Path, fmt::format("expected a path to one object, got {0} (several objects have it; name them apart)",
                                        Describe(v)));
    }
    if (!assign(found[0])) {
      _errors.Add(ref.Path, fmt::format("expected an object with a {0}, got {1} (it has {2})", type, Describe(v),
                                        ComponentNames(*found[0])));
    }
    return;
  }
  if (v.is_object() && v.size() == 1 && v.contains("template") && v["template"].is_string()) {
    const std::string& name = v["template"].get_ref<const std::string&>();
    GameObject* root = _templates.Find(name);
    if (!root) {
      _errors.Add(Member(ref.Path, "template"), fmt::format("expected a known template, got {0}", Quote(name)));
      // The field stays empty; the name it asked for is kept so that the game can say which
      // template it had to do without (a level whose file did not load).
      if (ref.Owner) _templates.NoteMissing(*ref.Owner, *ref.Target, name);
      return;
    }
    // A template built on first use has no components yet: a field that needs one builds it.
    std::string cycle;
    if (!assign(root) && !(_templates.Require(name, cycle) && assign(root))) {
      _errors.Add(ref.Path, fmt::format("expected a template whose root has a {0}, got {1} (it has {2})", type, Quote(name),
                                        ComponentNames(*root)));
    }
    return;
  }
  _errors.Add(ref.Path, fmt::format("expected a path \"A/B\", {{\"template\": \"Name\"}} or null, got {0}", Describe(v)));
}

// ReadPlacement has already made sure that "spline" is a string; get_ref would throw otherwise.
// The path is checked before the resolver, so a bad path is reported even where no placement is
// installed.
void ObjectTreeReader::Place(PendingPlacement& placement) {
  GameObject* target = placement.Target.Get();
  if (!target) return;
  const std::string& splinePath = (*placement.Value)["spline"].get_ref<const std::string&>();
  std::vector<GameObject*> found = Resolve(splinePath);
  const std::string at = Member(placement.Path, "spline");
  if (found.empty()) {
    _errors.Add(at, fmt::format("expected a path to an object of this file, got {0}", Quote(splinePath)));
    return;
  }
  if (found.size() > 1) {
    _errors.Add(at, fmt::format("expected a path to one object, got {0} (several objects have it; name them apart)",
                                Quote(splinePath)));
  }
  if (!_placement) {
    _errors.Add(placement.Path, "expected a spline placement to be installed; the game has none (the object keeps its pose)");
    return;
  }
  std::string error;
  if (!_placement(*target, *found[0], nlohmann::json(*placement.Value), error)) {
    _errors.Add(placement.Path, error.empty() ? std::string("cannot place the object on that spline") : error);
  }
}

// Call once everything that belongs together is built, since paths are looked up among the objects
// that exist by then. ResolveReference and Place must not add to these queues: the range loops
// would be left with invalid iterators if a vector grew. Clearing them keeps a later call from
// handling an entry twice.
void ObjectTreeReader::Finish() {
  for (PendingReference& ref : _references) ResolveReference(ref);
  _references.clear();
  // Placed in file order, after every reference is set (a spline may need its own).
  for (PendingPlacement& p : _placements) Place(p);
  _placements.clear();
}

}  // namespace tb
