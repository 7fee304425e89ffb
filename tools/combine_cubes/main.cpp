// combine_cubes: merges the voxels of a creature template into chunks, as the cube combining
// component does, and writes the chunked creature: a template whose root's direct children
// are the chunks (the form a creature target without voxel markers takes its voxels in), and
// a mesh file with the chunks' combined meshes.
//
//   combine_cubes TEMPLATE.json [--no-collider] [--collider-size S] [--reach R]
//                 [--material NAME] [--mesh-colliders] [--name NAME] [-o OUT.json]
//                 [--meshes MESHES.json] [--content DIR]
//
// Exit codes: 0 written, 1 the template could not be read or written, 2 bad arguments.

#include "app/AppSetup.h"
#include "app/ToolArguments.h"
#include "engine/Asset.h"
#include "engine/ContentPaths.h"
#include "engine/GameObject.h"
#include "engine/MeshData.h"
#include "engine/MeshFile.h"
#include "engine/TemplateEditing.h"
#include "engine/TemplateLibrary.h"
#include "engine/TemplateWriter.h"
#include "engine/World.h"
#include "game/voxel/CubeCombiner.h"
#include "physics/MeshCollider.h"
#include "render/Material.h"
#include "render/MeshFilter.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace tb;

// Also returned when the chosen template name is already taken. Bad arguments leave through
// ReportBadArguments instead.
constexpr int kBadFile = 1;

constexpr const char* kUsage =
    "usage: combine_cubes TEMPLATE.json [options] [-o OUT.json] [--meshes MESHES.json] [--content DIR]\n"
    "  Combines the cubes of a voxel template into chunks of a cube and its face neighbours and\n"
    "  writes the chunked template (default DIR/templates/voxel/<Name>Chunks.json) and its\n"
    "  combined meshes (default DIR/meshes/<Name>Chunks.json, loaded by the game at start-up).\n"
    "  --no-collider        no box collider per cube on the chunks\n"
    "  --collider-size S    edge of those box colliders (default 0.333)\n"
    "  --reach R            a chunk's reach in cube edges (default 1.1)\n"
    "  --material NAME      give every chunk this material instead of its start cube's\n"
    "  --mesh-colliders     give every chunk a mesh collider (its box colliders disabled)\n"
    "  --name NAME          the chunked template's name (default <Name>Chunks)\n";

// The name and both output paths stay empty unless given, because their defaults need the
// template's own name, which main knows only after loading it. Settings is never attached to an
// object itself; main copies it into the components it adds.
struct Arguments {
  fs::path Template;
  CubeCombiner Settings;
  std::string Material;
  bool MeshColliders = false;
  std::string Name;
  fs::path Out, Meshes;
  fs::path Content = ContentPaths::Dir();
  bool Help = false;
};

// Returns nothing and fills the error when an argument is wrong. The value readers record their
// failure in the argument reader, so one check after the loop covers them all.
std::optional<Arguments> Parse(int argc, char** argv, std::string& error) {
  Arguments a;
  ToolArguments in(argc, argv);
  // The branch order matters: known options come first, then whatever else looks like a flag is
  // refused, and only what remains can be the template path.
  while (in.Next()) {
    const std::string& arg = in.Arg();
    if (arg == "--help" || arg == "-h") a.Help = true;
    else if (arg == "--no-collider") a.Settings.AddCollider = false;
    else if (arg == "--mesh-colliders") a.MeshColliders = true;
    else if (arg == "--collider-size") in.Number(a.Settings.ColliderSize, NumberRange::Positive);
    else if (arg == "--reach") in.Number(a.Settings.CombinerRadiusMultiplication, NumberRange::Positive);
    else if (arg == "--material") in.Text(a.Material);
    else if (arg == "--name") in.Text(a.Name);
    else if (arg == "-o" || arg == "--out") in.Path(a.Out);
    else if (arg == "--meshes") in.Path(a.Meshes);
    else if (arg == "--content") in.Path(a.Content);
    else if (in.IsFlag()) in.UnknownFlag();
    else if (!a.Template.empty()) in.Fail("expected one template file, got a second: " + arg);
    else a.Template = arg;
  }
  // Help skips these checks, so that asking for it needs neither a template nor a content folder.
  // A slash in the name is refused because the name also becomes the default file name of both
  // outputs.
  if (!in.Failed() && !a.Help) {
    if (a.Template.empty()) in.Fail("expected a template file");
    else if (a.Name.find('/') != std::string::npos) in.Fail("--name expects a template name without '/'");
    else in.RequireFolder(a.Content);
  }
  if (in.Failed()) {
    error = in.Error();
    return std::nullopt;
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::optional<Arguments> args = Parse(argc, argv, error);
  if (!args) {
    return ReportBadArguments("combine_cubes", error, kUsage);
  }
  if (args->Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The folder is set and its content registered before the material is looked up by name.
  ContentPaths::SetDir(args->Content);
  RegisterAppContent(args->Content);
  // Checked before loading so that a mistyped material ends the tool early; the lookup after
  // combining can then count on finding it.
  if (!args->Material.empty() && !Material::Find(args->Material)) {
    return ReportBadArguments("combine_cubes", "--material expects a known material, got \"" + args->Material + "\"", kUsage);
  }

  World world;
  EditedTemplate edit = LoadTemplateForEditing(world, args->Template, args->Content);
  if (!edit.Root) {
    for (const ContentError& e : edit.Errors) std::fprintf(stderr, "%s\n", e.ToString().c_str());
    std::fprintf(stderr, "combine_cubes: nothing written\n");
    return kBadFile;
  }
  const std::string name = args->Name.empty() ? edit.Name + "Chunks" : args->Name;
  // The name is tested against the library, not the output path, so giving another path with -o
  // does not get round it.
  if (world.Service<TemplateLibrary>().Find(name)) {
    std::fprintf(stderr, "combine_cubes: a template named %s exists already; choose another with --name\n", name.c_str());
    return kBadFile;
  }

  // The chunks' object stands where the model's root stands, outside the model.
  GameObject& root = world.CreateTemplateObject(name);
  root.SetLayer(edit.Root->Layer());
  // A temporary helper that carries the parsed settings. It sits on the new root but reads its
  // cubes from the loaded model through CubeParent.
  auto& combiner = root.AddComponent<CubeCombiner>(args->Settings);
  combiner.CubeParent = Handle<Transform>(&edit.Root->GetTransform());
  combiner.Combine();
  // Applied after combining, when the chunks that are to take the material exist.
  if (!args->Material.empty()) {
    combiner.CombinedMaterial = Handle<Material>(Material::Find(args->Material));
    combiner.SetMaterial();
  }
  // Removed at once, since no frame runs here, and before writing, so that the combiner does not
  // end up as a component of the saved template.
  world.DestroyImmediate(combiner);

  // The combined meshes become named content, so that the template can name them.
  std::vector<const MeshData*> meshes;
  // Copies each chunk's built mesh into a shared asset and points the chunk's filter at it. Chunks
  // without a mesh are skipped, so they are neither in the mesh file nor in the count printed at
  // the end.
  for (Transform* chunk : root.GetTransform().Children()) {
    auto* filter = chunk->GetGameObject().GetComponent<MeshFilter>();
    const MeshData* built = filter ? filter->GetMesh() : nullptr;
    if (!built) continue;
    auto copy = std::make_shared<MeshData>(built->Name());
    copy->Positions = built->Positions;
    copy->Normals = built->Normals;
    copy->UVs = built->UVs;
    copy->Colors = built->Colors;
    copy->Indices = built->Indices;
    copy->Touch();
    // Taken before the move below, which leaves the shared pointer empty.
    MeshData* named = copy.get();
    Assets::Add(std::move(copy));
    filter->SetSharedMesh(named);
    meshes.push_back(named);
  }
  // Runs after the filters have been switched to the named meshes. A fresh combiner is needed
  // because the first is gone; it gets no CubeParent, as it only adds colliders to chunks already
  // there.
  if (args->MeshColliders) {
    CubeCombiner& again = root.AddComponent<CubeCombiner>(args->Settings);
    again.AddMeshColliders();
    world.DestroyImmediate(again);
  }

  TemplateWriter writer(&world.Service<TemplateLibrary>());
  Json json = writer.TemplateJson(root, name);
  // Any warning is fatal, and it is checked before either file is written, so a template that
  // would not load leaves nothing behind.
  if (!writer.Warnings().empty()) {
    for (const std::string& w : writer.Warnings()) std::fprintf(stderr, "%s\n", w.c_str());
    std::fprintf(stderr, "combine_cubes: the chunked template would not read back; nothing written\n");
    return kBadFile;
  }
  // The creature target goes with the chunks; its cut planes named parts of the model, which
  // the chunks do not keep.
  if (const Json* components = edit.Source["root"].is_object() && edit.Source["root"].contains("components") ? &edit.Source["root"]["components"] : nullptr) {
    for (const Json& c : *components) {
      // The object test comes first because reading a key with a default throws on a JSON value
      // that is not an object.
      if (!c.is_object() || c.value("type", "") != "VoxelObjectComponent") continue;
      Json target = c;
      target.erase("SliceDestroyPlanes");
      Json& list = json["root"]["components"];
      // The chunk root may have no component list of its own, now that its helper is removed;
      // inserting needs an array.
      if (!list.is_array()) list = Json::array();
      list.insert(list.begin(), target);
    }
  }
  // With no paths given, a template named Crab becomes CrabChunks and goes to
  // templates/voxel/CrabChunks.json and meshes/CrabChunks.json under the content folder.
  const fs::path out = args->Out.empty() ? args->Content / "templates" / "voxel" / (name + ".json") : args->Out;
  const fs::path meshFile = args->Meshes.empty() ? args->Content / "meshes" / (name + ".json") : args->Meshes;
  const std::string header = "Combined by tools/combine_cubes from " + args->Template.filename().string() + "; meshes in " +
                             meshFile.filename().string() + ".";
  // The meshes go first, and a failure there skips the template, so no template is written that
  // names meshes which were not saved. If only the second write fails, the mesh file stays.
  if (!SaveTemplateFile(meshFile, MeshFile::ToJson(meshes), header, error) || !SaveTemplateFile(out, json, header, error)) {
    std::fprintf(stderr, "combine_cubes: %s\n", error.c_str());
    return kBadFile;
  }
  std::printf("%s: %zu chunks -> %s, %s\n", name.c_str(), meshes.size(), out.string().c_str(), meshFile.string().c_str());
  return 0;
}
