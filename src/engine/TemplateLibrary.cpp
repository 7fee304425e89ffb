#include "engine/TemplateLibrary.h"

#include "engine/ContentPaths.h"
#include "engine/ObjectTreeReader.h"
#include "engine/SceneFile.h"
#include "engine/World.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>

namespace tb {

using ContentJson::Describe;
using ContentJson::Member;
using ContentJson::Quote;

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
    if (auto text = ContentJson::ReadFile(file, ContentErrorSink{name, &errors})) sources.push_back({name, std::move(*text)});
  }
  std::vector<ContentError> more = LoadSources(sources);
  errors.insert(errors.end(), more.begin(), more.end());
  return errors;
}

std::vector<ContentError> TemplateLibrary::LoadSources(const std::vector<Source>& sources) {
  assert(!_errors && "templates are loaded one set at a time");
  std::vector<ContentError> errors;
  std::vector<std::string> added;

  // First every root object, so that any template may refer to any other.
  for (const Source& source : sources) {
    const ContentErrorSink sink{source.FileName, &errors};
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
    entry.Root = std::move(*root);
    entry.Object = Handle<GameObject>(&_world.CreateTemplateObject(rootName));
    _entries.emplace(name, std::move(entry));
    added.push_back(name);
  }

  // Then build each (instancing builds what it needs first).
  _errors = &errors;
  for (const std::string& name : added) {
    std::string cycle;
    Require(name, cycle);
  }
  _errors = nullptr;
  return errors;
}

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
  entry.Progress = State::Building;
  if (!root || !_errors) {
    // Only a Load call builds; a waiting template outside one cannot exist.
    entry.Progress = State::Built;
    return;
  }
  _building.push_back(name);
  const ContentErrorSink sink{entry.FileName, _errors};
  ObjectTreeReader reader(_world, *this, sink, ObjectTreeReader::Scope::TemplateRoot, true, SceneFile::PlacementResolverInUse());
  reader.BuildInto(*root, entry.Root, "root");
  reader.Finish();
  _building.pop_back();
  entry.Root = Json();
  entry.Progress = State::Built;
}

void TemplateLibrary::NoteMissing(Component& owner, const HandleBase& handle, std::string name) {
  // Notes of components that are gone are dropped here, so the list stays as long as the
  // live components' empty fields.
  std::erase_if(_missing, [](const MissingReference& m) { return !m.Owner; });
  _missing.push_back({Handle<Component>(&owner), &handle, std::move(name)});
}

std::string TemplateLibrary::MissingTemplateOf(const Component& owner, const HandleBase& handle) const {
  for (const MissingReference& m : _missing) {
    if (m.Owner.Get() == &owner && m.Field == &handle) return m.Name;
  }
  return {};
}

}  // namespace tb
