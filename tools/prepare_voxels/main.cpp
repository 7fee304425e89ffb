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
#include "app/ToolArguments.h"
#include "engine/ContentPaths.h"
#include "engine/GameObject.h"
#include "engine/Tags.h"
#include "engine/TemplateEditing.h"
#include "engine/TemplateLibrary.h"
#include "engine/TemplateWriter.h"
#include "engine/World.h"
#include "game/voxel/PrepareVoxelObject.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace tb;

// Shared by every failure after the arguments are accepted: a template that cannot be loaded, one
// that would not read back, and a failed save.
constexpr int kBadFile = 1;

// The defaults quoted here are plain text. The values in force are those a fresh
// PrepareVoxelObject starts with, so a change there must be repeated here by hand.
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

// Settings is a whole PrepareVoxelObject used as a bag of values: flags write straight into its
// fields, and main hands it to AddComponent, so an option not given keeps the component's own
// default.
struct Arguments {
  fs::path Template;
  std::string Run = "PrepareCubes";
  PrepareVoxelObject Settings;
  fs::path Out;
  // Read when the struct is constructed, which is before main calls SetDir, so without --content
  // this is the folder ContentPaths starts with.
  fs::path Content = ContentPaths::Dir();
  bool Help = false;
};

// Walks the arguments once, with `in` keeping any failure until the end. Returns nothing with
// `error` set on failure, even if --help was also given.
std::optional<Arguments> Parse(int argc, char** argv, std::string& error) {
  Arguments a;
  ToolArguments in(argc, argv);
  while (in.Next()) {
    const std::string& arg = in.Arg();
    if (arg == "--help" || arg == "-h") a.Help = true;
    else if (arg == "--add-rigidbody") a.Settings.AddRigidBody = true;
    else if (arg == "--add-collider") a.Settings.AddCollider = true;
    else if (arg == "--all-children") a.Settings.PrepareAllChildrens = true;
    else if (arg == "--cast-shadows") a.Settings.CastShadows = true;
    else if (arg == "--receive-shadows") a.Settings.ReceiveShadows = true;
    else if (arg == "--mass") in.Number(a.Settings.Mass, NumberRange::NotNegative);
    else if (arg == "--drag") in.Number(a.Settings.Drag, NumberRange::NotNegative);
    else if (arg == "--angular-drag") in.Number(a.Settings.AngularDrag, NumberRange::NotNegative);
    else if (arg == "--tag") in.Text(a.Settings.Tag);
    else if (arg == "--run") {
      // The name later goes to PrepareVoxelObject::Call as text, so this list is the gate for what
      // may be run. It is tested only if a value was read: "--run AddBodies" fails here, while a
      // bare "--run" keeps the failure Text reported.
      if (in.Text(a.Run) && a.Run != "PrepareCubes" && a.Run != "AddRigidBodies" && a.Run != "RemoveRigidBodies") {
        in.Fail("--run expects PrepareCubes, AddRigidBodies or RemoveRigidBodies, got \"" + a.Run + "\"");
      }
    } else if (arg == "-o" || arg == "--out") in.Path(a.Out);
    else if (arg == "--content") in.Path(a.Content);
    else if (in.IsFlag()) in.UnknownFlag();
    else if (!a.Template.empty()) in.Fail("expected one template file, got a second: " + arg);
    else a.Template = arg;
  }
  // Checks that need the whole command line. Help skips them, so "--help" alone works without a
  // template, and an earlier failure is not followed by a second one.
  if (!in.Failed() && !a.Help) {
    if (a.Template.empty()) in.Fail("expected a template file");
    else in.RequireFolder(a.Content);
  }
  if (in.Failed()) {
    error = in.Error();
    return std::nullopt;
  }
  return a;
}

}  // namespace

// Parses, loads the template into a scratch World, runs one operation on its tree, turns the tree
// back into JSON and saves it. Each step returns early on failure, so the save is reached only
// when everything before it succeeded.
int main(int argc, char** argv) {
  std::string error;
  std::optional<Arguments> args = Parse(argc, argv, error);
  if (!args) {
    return ReportBadArguments("prepare_voxels", error, kUsage);
  }
  if (args->Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The folder is set and its content registered before the tag check and the template load that
  // follow.
  ContentPaths::SetDir(args->Content);
  RegisterAppContent(args->Content);
  // An unknown tag counts as a bad argument and stops the run before the template is loaded.
  if (!TagList::IsKnown(args->Settings.Tag)) {
    return ReportBadArguments("prepare_voxels", "--tag expects a known tag, got \"" + args->Settings.Tag + "\"", kUsage);
  }

  // Declared before `edit` and `writer` so that it is destroyed after them; the writer holds a
  // pointer to this world's TemplateLibrary.
  World world;
  EditedTemplate edit = LoadTemplateForEditing(world, args->Template, args->Content);
  // A null Root is the sign that loading failed.
  if (!edit.Root) {
    for (const ContentError& e : edit.Errors) std::fprintf(stderr, "%s\n", e.ToString().c_str());
    std::fprintf(stderr, "prepare_voxels: %s was not changed\n", args->Template.string().c_str());
    return kBadFile;
  }

  // The component works on the template tree as it would on a model in the editor, then goes:
  // it is an authoring step, not part of the creature.
  auto& prepare = edit.Root->AddComponent<PrepareVoxelObject>(args->Settings);
  prepare.Call(args->Run);
  // Must come before TemplateJson, or the component would still be on the root when the tree is
  // written. `prepare` is a dangling reference from here on.
  world.DestroyImmediate(prepare);

  TemplateWriter writer(&world.Service<TemplateLibrary>());
  const Json json = writer.TemplateJson(*edit.Root, edit.Name);
  // Any warning at all blocks the save, and the test comes before the output is opened, so an
  // existing file keeps its content.
  if (!writer.Warnings().empty()) {
    for (const std::string& w : writer.Warnings()) std::fprintf(stderr, "%s\n", w.c_str());
    std::fprintf(stderr, "prepare_voxels: the prepared template would not read back; nothing written\n");
    return kBadFile;
  }
  // Without -o the input template itself is overwritten.
  const fs::path out = args->Out.empty() ? args->Template : args->Out;
  // The text passed along names the operation, for example "Prepared by tools/prepare_voxels
  // (AddRigidBodies)."
  if (!SaveTemplateFile(out, json, "Prepared by tools/prepare_voxels (" + args->Run + ").", error)) {
    std::fprintf(stderr, "prepare_voxels: %s\n", error.c_str());
    return kBadFile;
  }
  std::printf("%s -> %s\n", args->Template.string().c_str(), out.string().c_str());
  return 0;
}
