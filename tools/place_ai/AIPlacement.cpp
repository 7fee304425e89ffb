#include "AIPlacement.h"

#include "engine/ContentJson.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"
#include "game/skate/AIEditorHelper.h"
#include "game/skate/AISkateController.h"

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <system_error>
#include <vector>

namespace tb {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScratchScene = "place_ai";

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

/// The template name the level file declares, or "" with `error` set.
std::string TemplateNameOf(const fs::path& file, const fs::path& contentDir, std::string& error) {
  std::vector<ContentError> errors;
  const ContentErrorSink sink{ContentPaths::DisplayName(file, contentDir), &errors};
  const std::optional<std::string> text = ContentJson::ReadFile(file, sink);
  std::optional<Json> json = text ? ContentJson::Parse(*text, sink) : std::nullopt;
  if (!errors.empty()) {
    error = errors.front().ToString();
    return {};
  }
  if (!json->is_object() || !json->contains("template") || !(*json)["template"].is_string()) {
    error = sink.File + ": not a level template (expected {\"template\": \"Name\", \"root\": {...}})";
    return {};
  }
  return (*json)["template"].get<std::string>();
}

/// A number as an author would write it: four decimals at most, no trailing zeros, no "-0".
std::string Number(float value) {
  double v = std::round(static_cast<double>(value) * 10000.0) / 10000.0;
  if (v == 0.0) v = 0.0;
  std::string s = fmt::format("{:.4f}", v);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string Triple(Vec3 v) { return fmt::format("[{}, {}, {}]", Number(v.x), Number(v.y), Number(v.z)); }

/// The object's path as the level file's references write it: names below the level root
/// joined by "/", "." for the root itself; a path from the scene root when outside the level.
std::string PathInLevel(const Transform& t, const Transform& levelRoot) {
  if (&t == &levelRoot) return ".";
  std::vector<const std::string*> names;
  for (const Transform* p = &t; p && p != &levelRoot; p = p->Parent()) names.push_back(&p->GetGameObject().Name());
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += **it;
  }
  return path;
}

}  // namespace

AIPlacementResult PlaceLevelAI(const fs::path& levelFile, const fs::path& contentDir, int additionalRotation) {
  AIPlacementResult result;
  std::error_code ec;
  if (!fs::is_regular_file(levelFile, ec)) {
    result.Error = fmt::format("{}: no such file", levelFile.string());
    return result;
  }
  const std::string name = TemplateNameOf(levelFile, contentDir, result.Error);
  if (name.empty()) return result;

  // The level and the content's templates form one set, so that the level may place any
  // piece; a copy of the level inside the content folder is replaced by the file given.
  std::vector<fs::path> files;
  for (const fs::path& dir : ContentPaths::TemplateDirs(contentDir)) {
    for (const fs::path& f : ContentPaths::JsonFilesUnder(dir)) {
      if (!SameFile(f, levelFile)) files.push_back(f);
    }
  }
  files.push_back(levelFile);

  World world;
  const std::vector<ContentError> errors = world.Service<TemplateLibrary>().LoadFiles(files, contentDir);
  const std::string levelName = ContentPaths::DisplayName(levelFile, contentDir);
  for (const ContentError& e : errors) {
    // Problems of other content files are not this level's; they only matter if it uses them.
    if (e.File == levelName || e.Fatal) {
      result.Error = e.ToString();
      return result;
    }
  }
  GameObject* levelTemplate = world.Service<TemplateLibrary>().Find(name);
  if (!levelTemplate) {
    result.Error = fmt::format("{}: the template \"{}\" was not built", levelName, name);
    return result;
  }

  GameObject* level = nullptr;
  world.RegisterScene(kScratchScene, [&](World& w, const std::string&) {
    level = &w.Instantiate(*levelTemplate);
    return true;
  });
  if (!world.LoadSceneNow(kScratchScene) || !level) {
    result.Error = fmt::format("{}: the level could not be built", levelName);
    return result;
  }

  // Placement errors ("No tube spline set or found") are the author's to read.
  LogCapture capture;
  std::set<AISkateController*> placed;
  for (AIEditorHelper* helper : world.FindObjectsOfType<AIEditorHelper>()) {
    helper->PlaceAIToTube(additionalRotation);
    for (AISkateController* ai : helper->GetGameObject().GetComponentsInChildren<AISkateController>()) placed.insert(ai);
  }
  std::vector<AISkateController*> riders = world.FindObjectsOfType<AISkateController>();
  for (AISkateController* ai : riders) {
    if (placed.count(ai)) continue;
    ai->RotationAngle += static_cast<float>(additionalRotation);
    ai->PlaceToTube();
  }
  for (const LogLine& line : capture.Lines()) {
    if (line.Level == LogLevel::Error) {
      result.Error = fmt::format("{}: {}", levelName, line.Text);
      return result;
    }
  }

  // Every object the placement moves: the rider, his follower and (fixed angle) the rotator.
  const Transform& root = level->GetTransform();
  std::vector<std::string> entries;
  std::set<const Transform*> reported;
  auto report = [&](const Transform& t, const std::string& extra) {
    if (!reported.insert(&t).second) return;
    entries.push_back(fmt::format(R"({{"object": {}, "position": {}, "rotation": {}{}}})", ContentJson::Quote(PathInLevel(t, root)),
                                  Triple(t.LocalPosition()), Triple(t.LocalEulerAngles()), extra));
  };
  for (AISkateController* ai : riders) {
    const std::string angle = additionalRotation != 0 ? fmt::format(R"(, "RotationAngle": {})", Number(ai->RotationAngle)) : "";
    report(ai->GetTransform(), angle);
    if (Transform* follower = ai->TubeFollower.Get()) {
      report(*follower, "");
      if (ai->FixedRotation && follower->ChildCount() > 0) report(follower->GetChild(0), "");
    }
  }
  result.Riders = static_cast<int>(riders.size());
  std::string text(1, '[');
  for (size_t i = 0; i < entries.size(); ++i) {
    text += i ? ",\n  " : "\n  ";
    text += entries[i];
  }
  text += entries.empty() ? "]\n" : "\n]\n";
  result.Report = std::move(text);
  result.Ok = true;
  return result;
}

}  // namespace tb
