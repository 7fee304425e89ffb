/*
 * Builds the objects of a JSON scene in a World, and checks content by building it inert in a
 * scratch World. A scene file is read and its text parsed, then LoadParsed tests the document's
 * shape and builds the objects in one creation batch; CheckFile parses for itself, because it must
 * tell a template from a scene first. Problems collect through an error sink in a list handed to
 * the caller, and only the scene source set up by InstallSceneSource logs them. The placement
 * resolver is shared by the whole process, so it has to be set before scenes that rely on it are
 * built.
 */
#include "engine/SceneFile.h"

#include "engine/ContentJson.h"
#include "engine/Log.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"

#include <fmt/format.h>

namespace tb {

namespace fs = std::filesystem;
using ContentJson::Describe;
using ContentJson::Element;
using ContentJson::Member;

namespace {

// Installed once at start-up by the layer that owns splines.
PlacementResolver& Resolver() {
  // A function-local static is made on the first call, so the resolver can be set or read whatever
  // order other files' globals are initialised in.
  static PlacementResolver resolver;
  return resolver;
}

// Builds the parsed scene `doc`; `sink` reports into `result.Errors`.
void LoadParsed(World& world, const ContentErrorSink& sink, const Json& doc, SceneFile::Build build, SceneFileResult& result) {
  if (!doc.is_object()) {
    sink.AddFatal("", fmt::format("expected a scene {{\"name\": \"...\", \"objects\": [...]}}, got {0}", Describe(doc)));
    return;
  }
  if (doc.contains("template")) {
    sink.AddFatal("", "expected a scene {\"name\": \"...\", \"objects\": [...]}, got a template file");
    return;
  }
  auto objects = doc.find("objects");
  if (objects == doc.end() || !objects->is_array()) {
    sink.AddFatal("objects", fmt::format("expected an array of objects, got {0}",
                                         objects == doc.end() ? std::string("nothing") : Describe(*objects)));
    return;
  }
  // These problems are added as ordinary errors, not fatal ones: a scene with a misspelt member
  // still builds and ends up with both errors and Loaded set.
  for (const auto& [key, value] : doc.items()) {
    if (key == "name") {
      if (!value.is_string()) sink.Add("name", fmt::format("expected a string, got {0}", Describe(value)));
    } else if (key != "objects") {
      sink.Add(Member("", key), "unknown member; expected \"name\" and \"objects\"");
    }
  }

  // Nothing runs until the whole file is in: every reference is set before any creation.
  world.BeginCreationBatch();
  ObjectTreeReader reader(world, world.Service<TemplateLibrary>(), sink, ObjectTreeReader::Scope::SceneRoots,
                          build == SceneFile::Build::Inert, Resolver());
  for (size_t i = 0; i < objects->size(); ++i) reader.Build((*objects)[i], Element("objects", i), nullptr);
  // Comes after the loop because a path in objects[0] may name a root that is built later, and
  // before the batch ends so that creation finds the references set.
  reader.Finish();
  result.Roots = reader.Roots();
  result.Loaded = true;
  // All the early returns stand before BeginCreationBatch, so each begin meets its end. A new
  // return in between would break the pair.
  world.EndCreationBatch();
}

SceneFileResult LoadTextAs(World& world, const std::string& fileName, std::string_view text, SceneFile::Build build) {
  SceneFileResult result;
  const ContentErrorSink sink{fileName, &result.Errors};
  if (std::optional<Json> doc = ContentJson::Parse(text, sink)) LoadParsed(world, sink, *doc, build, result);
  return result;
}

SceneFileResult LoadFileAs(World& world, const fs::path& file, const std::string& fileName, SceneFile::Build build) {
  SceneFileResult result;
  const ContentErrorSink sink{fileName, &result.Errors};
  std::optional<std::string> text = ContentJson::ReadFile(file, sink);
  // This result is returned only when the read fails; otherwise LoadTextAs starts its own under
  // the same file name.
  if (!text) return result;
  return LoadTextAs(world, fileName, *text, build);
}

void LogAll(const std::vector<ContentError>& errors) {
  for (const ContentError& e : errors) Log::Error(e.ToString());
}

}  // namespace

SceneFileResult SceneFile::LoadFile(World& world, const fs::path& file, Build build, const fs::path& contentDir) {
  return LoadFileAs(world, file, ContentPaths::DisplayName(file, contentDir), build);
}

SceneFileResult SceneFile::LoadText(World& world, std::string_view fileName, std::string_view text, Build build) {
  return LoadTextAs(world, std::string(fileName), text, build);
}

void SceneFile::InstallSceneSource(World& world, const fs::path& contentDir) {
  // The creatures' templates (hundreds of kilobytes, thousands of voxels each) wait until a
  // level fights one; the pieces and levels are built at once.
  TemplateLibrary& templates = world.Service<TemplateLibrary>();
  // 131072 bytes, set before the load below so that it already holds while the templates are read.
  templates.BuildOnUseBytes = 128 * 1024;
  LogAll(templates.LoadDirectories(ContentPaths::TemplateDirs(contentDir), contentDir));
  // The World keeps this function after the call returns, so contentDir is captured by copy.
  world.SetSceneSource([contentDir](World& w, const std::string& name) {
    std::optional<fs::path> file = ContentPaths::SceneFile(contentDir, name);
    if (!file) {
      Log::Error("Scene {0} cannot be loaded: a scene name names a file inside {1}", ContentJson::Quote(name),
                 ContentPaths::DisplayName(contentDir / "scenes", contentDir));
      return false;
    }
    SceneFileResult result = LoadFileAs(w, *file, ContentPaths::DisplayName(*file, contentDir), Build::Live);
    LogAll(result.Errors);
    // Success means that the scene was built, not that it had no errors.
    return result.Loaded;
  });
}

std::vector<ContentError> SceneFile::CheckFile(const fs::path& file, const fs::path& contentDir) {
  const std::string fileName = ContentPaths::DisplayName(file, contentDir);
  std::vector<ContentError> errors;
  const ContentErrorSink sink{fileName, &errors};
  std::optional<std::string> text = ContentJson::ReadFile(file, sink);
  if (!text) return errors;
  std::optional<Json> doc = ContentJson::Parse(*text, sink);
  if (!doc) return errors;

  // A scratch World that never runs a frame; every object in it is inert.
  World scratch;
  TemplateLibrary& templates = scratch.Service<TemplateLibrary>();
  std::vector<fs::path> files;
  for (const fs::path& dir : ContentPaths::TemplateDirs(contentDir)) {
    for (fs::path& f : ContentPaths::JsonFilesUnder(dir)) files.push_back(std::move(f));
  }
  if (doc->is_object() && doc->contains("template")) {
    // The template is checked among its fellows (it may use them and they it), once.
    std::error_code ec;
    // Compares the files themselves, so two spellings of one path match. With `ec` a failed
    // comparison yields false instead of throwing, and the file is then added below.
    const bool listed = std::any_of(files.begin(), files.end(), [&](const fs::path& f) { return fs::equivalent(f, file, ec); });
    if (!listed) files.push_back(file);
    for (ContentError& e : templates.LoadFiles(files, contentDir)) {
      // Errors of the fellow templates are dropped. The match needs the library to name files as
      // DisplayName does for the same contentDir.
      if (e.File == fileName) errors.push_back(std::move(e));
    }
    return errors;
  }
  // The returned errors are ignored on purpose of scope: a scene check reports the scene's own
  // problems only.
  templates.LoadFiles(files, contentDir);
  SceneFileResult result;
  const ContentErrorSink sceneSink{fileName, &result.Errors};
  LoadParsed(scratch, sceneSink, *doc, Build::Inert, result);
  // A member is not moved implicitly on return, hence the move. Roots stays behind, since its
  // objects belong to the scratch World that dies here.
  return std::move(result.Errors);
}

std::vector<ContentError> SceneFile::CheckContent(const fs::path& contentDir) {
  World scratch;
  std::vector<ContentError> errors =
      scratch.Service<TemplateLibrary>().LoadDirectories(ContentPaths::TemplateDirs(contentDir), contentDir);
  // The scenes share one scratch World, so the templates are loaded just once.
  for (const fs::path& file : ContentPaths::JsonFilesUnder(contentDir / "scenes")) {
    SceneFileResult r = LoadFile(scratch, file, Build::Inert, contentDir);
    errors.insert(errors.end(), r.Errors.begin(), r.Errors.end());
  }
  return errors;
}

void SceneFile::SetPlacementResolver(PlacementResolver resolver) { Resolver() = std::move(resolver); }

const PlacementResolver& SceneFile::PlacementResolverInUse() { return Resolver(); }

}  // namespace tb
