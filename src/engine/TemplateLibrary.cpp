/*
 * Turns template files into object trees of a World and finds them by name. LoadDirectories and
 * LoadFiles gather texts for LoadSources, which first creates an empty root for each accepted
 * template and then fills the roots through Require and Build, so templates may refer to each
 * other in any file order. Large files can stay as text until their root is first used; _onUse
 * maps such roots to their names, and BuildOnUse completes them. _errors is set while a set loads
 * or a late build runs, and _building holds the chain of builds under way, from which Require
 * describes a cycle.
 */
#include "engine/TemplateLibrary.h"

#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/ObjectTreeReader.h"
#include "engine/SceneFile.h"
#include "engine/World.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <set>
#include <utility>

namespace tb {

using ContentJson::Describe;
using ContentJson::Member;
using ContentJson::Quote;

namespace {

// Reads only what a template file's frame holds, {"template": "Name", "root": {"name": ...}},
// checking the syntax of the rest without building it: enough to list a template that is
// built on first use. Anything else (a syntax error, another shape) is left to the full read,
// which reports it. On the way it notes what the root says of itself (its active flag and the
// types of its own components), so that a question about the root alone needs no build.
class TemplateFrame : public nlohmann::json_sax<Json> {
 public:
  // A missing name or root also fails here, which sends the file to the full read and its error
  // messages.
  bool Fits() const { return _fits && _sawRoot && !_name.empty(); }
  const std::string& Name() const { return _name; }
  const std::string& RootName() const { return _rootName; }
  /// The root's outline; Known is false when the root is an instance (its copy brings what the
  /// frame cannot see) or says a member twice.
  const TemplateLibrary::RootOutline& Outline() const { return _outline; }

  bool null() override { return Scalar(); }
  bool boolean(bool value) override {
    // Depth counts the open objects and arrays: 1 is inside the file's object, 2 inside the root,
    // 3 inside its components array and 4 inside one component. A child's "active" lies deeper and
    // is not taken for the root's.
    if (_depth == 2 && _inRoot && _key == "active") _outline.Active = value;
    return Scalar();
  }
  bool number_integer(number_integer_t) override { return Scalar(); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool string(string_t& value) override {
    if (_depth == 1 && _key == "template") {
      _name = value;
      return true;
    }
    if (_depth == 2 && _inRoot && _key == "name") {
      _rootName = value;
      return true;
    }
    // For "components": [{"type": "A"}, {"type": "B"}] this collects A and B in file order.
    // Strings nested deeper in a component arrive at depth 5 or more and are passed over.
    if (_depth == 4 && _inComponents && _componentKey == "type") _outline.ComponentTypes.push_back(value);
    return Scalar();
  }
  bool binary(binary_t&) override { return Scalar(); }
  bool start_object(std::size_t) override {
    if (_depth == 1) {
      // At depth 1 the only object that fits is the first "root"; a second one, or an object given
      // as the template's name, leaves the file to the full read.
      if (_key != "root" || _sawRoot) _fits = false;
      _sawRoot = _inRoot = true;
    } else if (_depth == 2 && _inRoot && _key == "name") {
      _fits = false;
    } else if (_depth == 0 && _started) {
      _fits = false;
    } else if (_depth == 3 && _inComponents) {
      _componentKey.clear();
      _sawType = false;
    }
    _started = true;
    ++_depth;
    _key.clear();
    return true;
  }
  bool end_object() override {
    // Falling back to depth 1 means that the root itself has closed, not one of the objects inside
    // it.
    if (--_depth == 1) _inRoot = false;
    return true;
  }
  bool start_array(std::size_t) override {
    // Covers a file that is an array as well as an array in place of the template's name, the root
    // or the root's name.
    if (_depth <= 1 || (_depth == 2 && _inRoot && _key == "name")) _fits = false;
    if (_depth == 2 && _inRoot && _key == "components") _inComponents = true;
    ++_depth;
    return true;
  }
  bool end_array() override {
    if (--_depth == 2) _inComponents = false;
    return true;
  }
  bool key(string_t& value) override {
    if (_depth == 1 && value != "template" && value != "root") _fits = false;
    // insert reports false for a key already seen, so a repeated root member makes the outline
    // unknown. The file still fits and can still wait for its first use.
    if (_depth == 2 && _inRoot && (value == "instance" || !_rootKeys.insert(value).second)) _outline.Known = false;
    if (_depth == 4 && _inComponents) {
      _componentKey = value;
      // The full read keeps the last of a repeated member: a second type would change the first.
      if (value == "type" && std::exchange(_sawType, true)) _outline.Known = false;
    }
    // Deeper keys are not kept, so _key goes on naming the current member of the file or the root.
    if (_depth <= 2) _key = value;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    _fits = false;
    return false;
  }

 private:
  bool Scalar() {
    // A scalar where the frame wants the name or the root (or instead of the whole file).
    if (_depth <= 1 || (_depth == 2 && _inRoot && _key == "name")) _fits = false;
    return true;
  }
  int _depth = 0;
  bool _started = false, _fits = true, _sawRoot = false, _inRoot = false;
  bool _inComponents = false, _sawType = false;
  std::string _key, _name, _rootName, _componentKey;
  std::set<std::string> _rootKeys;
  TemplateLibrary::RootOutline _outline;
};

}  // namespace

TemplateLibrary::~TemplateLibrary() {
  if (!_onUse.empty()) _world.SetTemplateUse(nullptr);
}

std::vector<ContentError> TemplateLibrary::LoadDirectories(const std::vector<std::filesystem::path>& dirs,
                                                           const std::filesystem::path& contentDir) {
  std::vector<std::filesystem::path> files;
  for (const auto& dir : dirs) {
    for (auto& f : ContentPaths::JsonFilesUnder(dir)) files.push_back(std::move(f));
  }
  return LoadFiles(files, contentDir);
}

std::vector<ContentError> TemplateLibrary::LoadFiles(const std::vector<std::filesystem::path>& files,
                                                     const std::filesystem::path& contentDir) {
  std::vector<ContentError> errors;
  std::vector<Source> sources;
  for (const auto& file : files) {
    const std::string name = ContentPaths::DisplayName(file, contentDir);
    // An unreadable file is reported and skipped; the others still load.
    if (auto text = ContentJson::ReadFile(file, ContentErrorSink{name, &errors})) sources.push_back({name, std::move(*text)});
  }
  std::vector<ContentError> more = LoadSources(sources);
  errors.insert(errors.end(), more.begin(), more.end());
  return errors;
}

std::vector<ContentError> TemplateLibrary::LoadSources(const std::vector<Source>& sources) {
  // _errors doubles as the sign that a set is loading, because Build writes into the list it
  // points to.
  assert(!_errors && "templates are loaded one set at a time");
  std::vector<ContentError> errors;
  std::vector<std::string> added;

  // First every root object, so that any template may refer to any other.
  for (const Source& source : sources) {
    const ContentErrorSink sink{source.FileName, &errors};
    // The limit is inclusive and zero turns waiting off: with a limit of 1000, a text of 1000
    // bytes may wait while one of 999 is built in this call.
    if (BuildOnUseBytes > 0 && source.Text.size() >= BuildOnUseBytes) {
      // Built on first use: read in full only then.
      TemplateFrame frame;
      // The last two arguments refuse text after the JSON value and accept comments, such as the
      // header lines that SaveTemplateFile writes.
      const bool read = Json::sax_parse(source.Text.begin(), source.Text.end(), &frame, nlohmann::detail::input_format_t::json, true, true);
      // A name already taken goes on to the full read below, which reports it together with the
      // file that defined it first.
      if (read && frame.Fits() && _entries.find(frame.Name()) == _entries.end()) {
        Entry entry;
        entry.FileName = source.FileName;
        entry.Text = source.Text;
        entry.OnUse = true;
        entry.Outline = frame.Outline();
        // The root exists before its content does, so others can find and point to it while it
        // waits. Without a name of its own it takes the template's, as in the full read.
        entry.Object = Handle<GameObject>(&_world.CreateTemplateObject(frame.RootName().empty() ? frame.Name() : frame.RootName()));
        _onUse.emplace(entry.Object.Get(), frame.Name());
        _entries.emplace(frame.Name(), std::move(entry));
        added.push_back(frame.Name());
        continue;
      }
    }
    std::optional<Json> doc = ContentJson::Parse(source.Text, sink);
    if (!doc) continue;
    if (!doc->is_object() || !doc->contains("template")) {
      sink.AddFatal("", fmt::format("expected a template file {{\"template\": \"Name\", \"root\": {{...}}}}, got {0}",
                                    doc->is_object() && doc->contains("objects") ? std::string("a scene file") : Describe(*doc)));
      continue;
    }
    const Json& nameJson = (*doc)["template"];
    if (!nameJson.is_string() || nameJson.get_ref<const std::string&>().empty()) {
      sink.AddFatal("template", fmt::format("expected the template's name, got {0}", Describe(nameJson)));
      continue;
    }
    const std::string& name = nameJson.get_ref<const std::string&>();
    auto root = doc->find("root");
    if (root == doc->end() || !root->is_object()) {
      sink.AddFatal("root", fmt::format("expected the template's root object, got {0}",
                                        root == doc->end() ? std::string("nothing") : Describe(*root)));
      continue;
    }
    if (auto it = _entries.find(name); it != _entries.end()) {
      sink.AddFatal("template", fmt::format("expected a new template name, got {0} (already defined in {1})", Quote(name),
                                            it->second.FileName));
      continue;
    }
    for (const auto& [key, value] : doc->items()) {
      // Not fatal to the template: the member is reported and loading goes on.
      if (key != "template" && key != "root") sink.Add(Member("", key), "unknown member; expected \"template\" and \"root\"");
    }
    std::string rootName = name;
    if (auto n = root->find("name"); n != root->end()) {
      if (n->is_string()) {
        rootName = n->get<std::string>();
      } else {
        sink.Add("root.name", fmt::format("expected a string, got {0}", Describe(*n)));
      }
    }
    Entry entry;
    entry.FileName = source.FileName;
    // Only the root member is moved out of `doc`; `name` refers to another member and stays valid
    // for the lines below.
    entry.Root = std::move(*root);
    entry.Object = Handle<GameObject>(&_world.CreateTemplateObject(rootName));
    // A large file whose frame did not fit still waits for its first use, but it is already
    // parsed: Text stays empty and Build works from Root.
    entry.OnUse = BuildOnUseBytes > 0 && source.Text.size() >= BuildOnUseBytes;
    if (entry.OnUse) _onUse.emplace(entry.Object.Get(), name);
    _entries.emplace(name, std::move(entry));
    added.push_back(name);
  }

  // Then build each (instancing builds what it needs first), but those built on first use.
  if (!_onUse.empty()) _world.SetTemplateUse([this](const GameObject& object) { BuildOnUse(object); });
  _errors = &errors;
  for (const std::string& name : added) {
    // Still entered in _onUse; it is built here only if another template of the set requires it.
    if (_entries.find(name)->second.OnUse) continue;
    std::string cycle;
    Require(name, cycle);
  }
  _errors = nullptr;
  return errors;
}

void TemplateLibrary::Clear() {
  assert(!_errors && "templates cannot be cleared while a set loads");
  for (auto& [name, entry] : _entries) {
    if (GameObject* root = entry.Object.Get()) _world.Destroy(*root);
  }
  _entries.clear();
  _missing.clear();
  _onUse.clear();
}

bool TemplateLibrary::Unload(std::string_view name) {
  assert(!_errors && "a template cannot be unloaded while a set loads");
  auto it = _entries.find(name);
  if (it == _entries.end()) return false;
  // Fetched before the entry is erased, since the handle goes with it. The maps forget the root
  // before it is destroyed, so neither is left with a pointer to a dead object.
  GameObject* root = it->second.Object.Get();
  if (root) _onUse.erase(root);
  _entries.erase(it);
  if (root) _world.DestroyImmediate(*root);
  return true;
}

void TemplateLibrary::Swap(TemplateLibrary& other) {
  assert(&_world == &other._world && "templates are objects of their World");
  assert(!_errors && !other._errors && "templates cannot be traded while a set loads");
  // The three belong together: _onUse holds pointers to roots owned by entries and the names to
  // look them up by, so trading one without the others would break the lookups.
  _entries.swap(other._entries);
  _missing.swap(other._missing);
  _onUse.swap(other._onUse);
}

// Any object of a template may be the one used, but _onUse is keyed by root, so the search first
// climbs to the topmost parent. Objects outside waiting templates end at the failed lookup.
void TemplateLibrary::BuildOnUse(const GameObject& object) {
  const GameObject* root = &object;
  while (root->GetTransform().Parent()) root = &root->GetTransform().Parent()->GetGameObject();
  const auto it = _onUse.find(root);
  if (it == _onUse.end()) return;
  // Copied because the erase below destroys the stored string. Erasing before the build makes a
  // use of the same root during that build return at once.
  const std::string name = it->second;
  _onUse.erase(it);
  std::string cycle;
  Require(name, cycle);
}

// Lets a caller ask about the root's active flag and component types without a build. Null means
// that the outline cannot answer: the root is not waiting, or its outline is not known to be
// complete.
const TemplateLibrary::RootOutline* TemplateLibrary::WaitingOutline(const GameObject& root) const {
  const auto use = _onUse.find(&root);
  if (use == _onUse.end()) return nullptr;
  const auto it = _entries.find(use->second);
  if (it == _entries.end() || it->second.Progress != State::Waiting || !it->second.Outline.Known) return nullptr;
  return &it->second.Outline;
}

// Does not start a build, so the root of a waiting template comes back without its content.
GameObject* TemplateLibrary::Find(std::string_view name) const {
  auto it = _entries.find(name);
  return it == _entries.end() ? nullptr : it->second.Object.Get();
}

std::string TemplateLibrary::FileOf(std::string_view name) const {
  auto it = _entries.find(name);
  return it == _entries.end() ? std::string() : it->second.FileName;
}

std::vector<std::string> TemplateLibrary::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : _entries) names.push_back(name);
  return names;
}

// Returns the template's root, building it first if it waits. Null with `cycle` empty means an
// unknown name or a root that is gone; null with `cycle` filled means the template is already
// being built further up. If A instances B and B instances A, _building holds A and B and the text
// becomes "A -> B -> A". The text is appended, so `cycle` should come in empty.
GameObject* TemplateLibrary::Require(std::string_view name, std::string& cycle) {
  auto it = _entries.find(name);
  if (it == _entries.end()) return nullptr;
  Entry& entry = it->second;
  if (entry.Progress == State::Building) {
    auto from = std::find(_building.begin(), _building.end(), name);
    for (auto n = from; n != _building.end(); ++n) cycle += *n + " -> ";
    cycle += std::string(name);
    return nullptr;
  }
  if (entry.Progress == State::Waiting) Build(it->first, entry);
  return entry.Object.Get();
}

void TemplateLibrary::Build(const std::string& name, Entry& entry) {
  GameObject* root = entry.Object.Get();
  // Set before any content is read, so that a nested Require for the same name finds a cycle
  // instead of recursing without end.
  entry.Progress = State::Building;
  // The root object was destroyed since loading; marking the entry built keeps later calls from
  // trying again.
  if (!root) {
    entry.Progress = State::Built;
    return;
  }
  _onUse.erase(root);
  // Outside a Load call (a template built on first use) the problems go to the log.
  std::vector<ContentError> late;
  // Only the outermost late build owns the list. Builds nested in it find _errors set and add to
  // the same list, which is logged once at the end.
  const bool ownErrors = !_errors;
  if (ownErrors) _errors = &late;
  _building.push_back(name);
  const ContentErrorSink sink{entry.FileName, _errors};
  if (!entry.Text.empty()) {
    // Its frame was read at load; now the whole file.
    if (std::optional<Json> doc = ContentJson::Parse(entry.Text, sink)) entry.Root = std::move((*doc)["root"]);
    entry.Text = std::string();
  }
  ObjectTreeReader reader(_world, *this, sink, ObjectTreeReader::Scope::TemplateRoot, true, SceneFile::PlacementResolverInUse());
  reader.BuildInto(*root, entry.Root, "root");
  reader.Finish();
  _building.pop_back();
  // The JSON is no longer needed once the tree stands, so its memory is released.
  entry.Root = Json();
  entry.Progress = State::Built;
  if (ownErrors) {
    _errors = nullptr;
    for (const ContentError& e : late) Log::Error(e.ToString());
  }
}

// Remembers which template name a component's handle field asked for in vain. The field is known
// by its address, so a note matches only while the field stays in place.
void TemplateLibrary::NoteMissing(Component& owner, const HandleBase& handle, std::string name) {
  // Notes of components that are gone are dropped here, so the list stays as long as the
  // live components' empty fields.
  std::erase_if(_missing, [](const MissingReference& m) { return !m.Owner; });
  _missing.push_back({Handle<Component>(&owner), &handle, std::move(name)});
}

// Gives the name noted first for this field, or an empty string if there is none.
std::string TemplateLibrary::MissingTemplateOf(const Component& owner, const HandleBase& handle) const {
  for (const MissingReference& m : _missing) {
    if (m.Owner.Get() == &owner && m.Field == &handle) return m.Name;
  }
  return {};
}

}  // namespace tb
