// prepare_voxels: sets up the voxels of a creature template, as the voxel preparation
// component does, and writes the prepared template.
//
//   prepare_voxels TEMPLATE.json [--run PrepareCubes|AddRigidBodies|RemoveRigidBodies]
//                  [--add-rigidbody] [--add-collider] [--all-children] [--tag TAG]
//                  [--mass M] [--drag D] [--angular-drag A] [--cast-shadows]
//                  [--receive-shadows] [-o OUT.json] [--content DIR]
//
// Exit codes: 0 written, 1 the template could not be read or written, 2 bad arguments.

#include "app/AppSetup.h"
#include "engine/ContentPaths.h"
#include "engine/GameObject.h"
#include "engine/Tags.h"
#include "engine/TemplateEditing.h"
#include "engine/TemplateLibrary.h"
#include "engine/TemplateWriter.h"
#include "engine/World.h"
#include "game/voxel/PrepareVoxelObject.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace tb;

constexpr int kBadArguments = 2;
constexpr int kBadFile = 1;

constexpr const char* kUsage =
    "usage: prepare_voxels TEMPLATE.json [--run OPERATION] [options] [-o OUT.json] [--content DIR]\n"
    "  Loads a voxel creature template, runs one preparation on its voxels (the objects of its\n"
    "  voxel markers, or with --all-children the root's direct children) and writes it back\n"
    "  (to OUT.json when given).\n"
    "  --run PrepareCubes       tag, layer, shadows, optional collider and body (the default)\n"
    "  --run AddRigidBodies     a kinematic body for every voxel without one\n"
    "  --run RemoveRigidBodies  no body on any voxel\n"
    "  --add-rigidbody          PrepareCubes gives bodies (else it removes them)\n"
    "  --add-collider           PrepareCubes gives a box collider to voxels without one\n"
    "  --all-children           work on the root's direct children\n"
    "  --tag TAG                the voxels' tag (default Voxel)\n"
    "  --mass M, --drag D, --angular-drag A   body settings (defaults 1, 0.1, 0.5)\n"
    "  --cast-shadows, --receive-shadows      renderer shadows (default off)\n"
    "  --content DIR            the content folder whose templates it uses (default: the game's)\n";

struct Arguments {
  fs::path Template;
  std::string Run = "PrepareCubes";
  PrepareVoxelObject Settings;
  fs::path Out;
  fs::path Content = ContentPaths::Dir();
  bool Help = false;
};

std::optional<float> ParseNumber(const std::string& text) {
  float v = 0.0f;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v) || v < 0.0f) return std::nullopt;
  return v;
}

std::optional<Arguments> Parse(int argc, char** argv, std::string& error) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    const auto number = [&](float& into) {
      const auto v = value();
      if (!v) return false;
      const auto n = ParseNumber(*v);
      if (!n) {
        error = arg + " expects a number of 0 or more, got \"" + *v + "\"";
        return false;
      }
      into = *n;
      return true;
    };
    if (arg == "--help" || arg == "-h") a.Help = true;
    else if (arg == "--add-rigidbody") a.Settings.AddRigidBody = true;
    else if (arg == "--add-collider") a.Settings.AddCollider = true;
    else if (arg == "--all-children") a.Settings.PrepareAllChildrens = true;
    else if (arg == "--cast-shadows") a.Settings.CastShadows = true;
    else if (arg == "--receive-shadows") a.Settings.ReceiveShadows = true;
    else if (arg == "--mass") { if (!number(a.Settings.Mass)) return std::nullopt; }
    else if (arg == "--drag") { if (!number(a.Settings.Drag)) return std::nullopt; }
    else if (arg == "--angular-drag") { if (!number(a.Settings.AngularDrag)) return std::nullopt; }
    else if (arg == "--tag") {
      auto v = value();
      if (!v) return std::nullopt;
      a.Settings.Tag = *v;
    } else if (arg == "--run") {
      auto v = value();
      if (!v) return std::nullopt;
      if (*v != "PrepareCubes" && *v != "AddRigidBodies" && *v != "RemoveRigidBodies") {
        error = "--run expects PrepareCubes, AddRigidBodies or RemoveRigidBodies, got \"" + *v + "\"";
        return std::nullopt;
      }
      a.Run = *v;
    } else if (arg == "-o" || arg == "--out") {
      auto v = value();
      if (!v) return std::nullopt;
      a.Out = *v;
    } else if (arg == "--content") {
      auto v = value();
      if (!v) return std::nullopt;
      a.Content = *v;
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown flag " + arg;
      return std::nullopt;
    } else if (!a.Template.empty()) {
      error = "expected one template file, got a second: " + arg;
      return std::nullopt;
    } else {
      a.Template = arg;
    }
  }
  if (a.Help) return a;
  if (a.Template.empty()) {
    error = "expected a template file";
    return std::nullopt;
  }
  std::error_code ec;
  if (!fs::is_directory(a.Content, ec)) {
    error = a.Content.string() + " is not a folder";
    return std::nullopt;
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::optional<Arguments> args = Parse(argc, argv, error);
  if (!args) {
    std::fprintf(stderr, "prepare_voxels: %s\n%s", error.c_str(), kUsage);
    return kBadArguments;
  }
  if (args->Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  ContentPaths::SetDir(args->Content);
  RegisterAppContent(args->Content);
  if (!TagList::IsKnown(args->Settings.Tag)) {
    std::fprintf(stderr, "prepare_voxels: --tag expects a known tag, got \"%s\"\n", args->Settings.Tag.c_str());
    return kBadArguments;
  }

  World world;
  EditedTemplate edit = LoadTemplateForEditing(world, args->Template, args->Content);
  if (!edit.Root) {
    for (const ContentError& e : edit.Errors) std::fprintf(stderr, "%s\n", e.ToString().c_str());
    std::fprintf(stderr, "prepare_voxels: %s was not changed\n", args->Template.string().c_str());
    return kBadFile;
  }

  // The component works on the template tree as it would on a model in the editor, then goes:
  // it is an authoring step, not part of the creature.
  auto& prepare = edit.Root->AddComponent<PrepareVoxelObject>(args->Settings);
  prepare.Call(args->Run);
  world.DestroyImmediate(prepare);

  TemplateWriter writer(&world.Service<TemplateLibrary>());
  const Json json = writer.TemplateJson(*edit.Root, edit.Name);
  if (!writer.Warnings().empty()) {
    for (const std::string& w : writer.Warnings()) std::fprintf(stderr, "%s\n", w.c_str());
    std::fprintf(stderr, "prepare_voxels: the prepared template would not read back; nothing written\n");
    return kBadFile;
  }
  const fs::path out = args->Out.empty() ? args->Template : args->Out;
  if (!SaveTemplateFile(out, json, "Prepared by tools/prepare_voxels (" + args->Run + ").", error)) {
    std::fprintf(stderr, "prepare_voxels: %s\n", error.c_str());
    return kBadFile;
  }
  std::printf("%s -> %s\n", args->Template.string().c_str(), out.string().c_str());
  return 0;
}
