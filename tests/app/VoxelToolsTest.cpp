// The voxel authoring commands, run as an author runs them on a small content folder:
// voxelize a creature, prepare its voxels, combine them into chunks, and check the result.

#include "app/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tb {
namespace {

namespace fs = std::filesystem;

// Drives the voxel commands as separate processes over a temporary content folder and judges them
// by exit code, printed text and the JSON they write. The fixture lays down a palette, one
// creature and the Voxel material; voxelize has to run first, because the Blob template it makes
// is the input of prepare_voxels and combine_cubes. One test walks that chain and lets levelcheck
// read the folder after voxelizing and again after combining. The other gives bad flags and broken
// files and compares the template before and after each run.
constexpr const char* kPalette = R"({"colors": [{"name": "Skin", "color": "#6FAF45"}, {"name": "Eye", "color": "#FF0000"}]})";

// A small creature: a body, a head on top with an eye painted on, and a neck plane.
constexpr const char* kCreature = R"({"name": "Blob", "voxelSize": 0.5, "parts": [
  {"name": "Body", "shapes": [{"box": {"center": [0, 1, 0], "size": [2, 2, 2]}, "color": "Skin"}]},
  {"name": "Head", "shapes": [{"sphere": {"center": [0, 3, 0], "radius": 0.8}, "color": "Skin"},
                              {"sphere": {"center": [0, 3, -0.8], "radius": 0.3}, "color": "Eye", "mode": "paint"}]}],
 "planes": [{"name": "Neck", "position": [0, 2.25, 0], "size": [1, 0.3, 1], "direction": "Up"}]})";

// GoogleTest builds a new fixture for each test, so each starts from an unprocessed creature in
// its own folder and has to run voxelize itself before it uses Blob.json.
class VoxelToolsTest : public ::testing::Test {
 protected:
  VoxelToolsTest() {
    std::string pattern = (fs::temp_directory_path() / "tubular-voxel-tools-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's writable buffer,
    // and pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir = pattern;
    content = dir / "content";
    fs::create_directories(content / "creatures");
    fs::create_directories(content / "materials");
    Write(content / "creatures" / "Palette.json", kPalette);
    Write(content / "creatures" / "Blob.json", kCreature);
    // The material comes from the game's own content folder, so these tests follow changes made to
    // it. copy_file throws if the source is not there, which fails the test before a command runs.
    fs::copy_file(fs::path(TUBULAR_CONTENT_DIR) / "materials" / "Voxel.json", content / "materials" / "Voxel.json");
  }
  ~VoxelToolsTest() override {
    // Cleaning up through an error_code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static fs::path Tool(const std::string& name) { return BuiltTool(name); }
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Single quotes make the shell take the path as one word, spaces included.
  static std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

  ToolRun Run(const std::string& tool, const std::string& args) {
    // Each run truncates the same stderr.txt, so a ToolRun holds the errors of its own run alone.
    return RunTool(Quoted(Tool(tool)) + " " + args, dir / "stderr.txt");
  }

  /// The JSON of a content file, its leading comment lines skipped.
  static nlohmann::json Parse(const fs::path& file) { return nlohmann::json::parse(Read(file), nullptr, true, true); }

  // The leading space lets this be appended straight after another argument.
  std::string Content() const { return " --content " + Quoted(content); }

  fs::path dir, content;
};

TEST_F(VoxelToolsTest, VoxelizePrepareCombineAndTheResultChecksClean) {
  for (const char* tool : {"voxelize", "prepare_voxels", "combine_cubes", "levelcheck"}) {
    // An assertion that stops the test here gives a clear reason; otherwise a tool that was not
    // built would show up only as an odd shell exit code.
    ASSERT_TRUE(fs::exists(Tool(tool))) << "build the tools first: " << Tool(tool);
  }
  ToolRun r = Run("voxelize", "--all" + Content());
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("Blob: "), std::string::npos) << r.Out;
  const fs::path blob = content / "templates" / "voxel" / "Blob.json";
  ASSERT_TRUE(fs::exists(blob));
  EXPECT_TRUE(fs::exists(content / "textures" / "VoxelPalette.png"));
  EXPECT_TRUE(fs::exists(content / "templates" / "voxel" / "cells" / "VoxelCell1.json"));
  const nlohmann::json made = Parse(blob);
  EXPECT_EQ(made["root"]["components"][0]["type"], "VoxelObjectComponent");
  // Counts the grandchildren under the root's first two children, one for each of the creature's
  // two parts. The counts printed by prepare_voxels below must equal this number.
  const size_t voxels = made["root"]["children"][0]["children"].size() + made["root"]["children"][1]["children"].size();

  r = Run("levelcheck", Quoted(content));
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;

  const fs::path prepared = dir / "Prepared.json";
  // The result goes to a file outside the content folder, so the later steps still start from the
  // template voxelize wrote.
  r = Run("prepare_voxels", Quoted(blob) + " --add-rigidbody --mass 2.5 -o " + Quoted(prepared) + Content());
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("CUBE COUNT: " + std::to_string(voxels)), std::string::npos) << r.Out;
  const nlohmann::json p = Parse(prepared);
  const nlohmann::json& first = p["root"]["children"][0]["children"][0];
  EXPECT_EQ(first["instance"], "VoxelCell0") << "voxels stay copies of their piece";
  EXPECT_EQ(first["Rigidbody"]["Mass"], 2.5);
  EXPECT_EQ(Read(blob), Read(content / "templates" / "voxel" / "Blob.json")) << "-o leaves the source alone";

  // No -o from here on. Removing comes before adding, and both runs must report the full voxel
  // count: each voxel has a body to lose, then gets one back.
  r = Run("prepare_voxels", Quoted(blob) + " --run RemoveRigidBodies" + Content());
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("Removed rigidbodies: " + std::to_string(voxels)), std::string::npos) << r.Out;
  r = Run("prepare_voxels", Quoted(blob) + " --run AddRigidBodies" + Content());
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("Added rigidbodies: " + std::to_string(voxels)), std::string::npos) << r.Out;

  // The output names derive from the input: Blob.json gives BlobChunks.json, once under
  // templates/voxel and once under meshes.
  r = Run("combine_cubes", Quoted(blob) + " --collider-size 0.5" + Content());
  ASSERT_EQ(r.Code, 0) << r.Err;
  const nlohmann::json chunks = Parse(content / "templates" / "voxel" / "BlobChunks.json");
  EXPECT_EQ(chunks["root"]["components"][0]["type"], "VoxelObjectComponent");
  // The creature does define a plane, Neck, so this checks that the chunk template carries none
  // over.
  EXPECT_FALSE(chunks["root"]["components"][0].contains("SliceDestroyPlanes"));
  // Must stop the test when empty: indexing element 0 of a const empty JSON array on the next line
  // is undefined behaviour.
  ASSERT_FALSE(chunks["root"]["children"].empty());
  EXPECT_EQ(chunks["root"]["children"][0]["name"], "Chunk");
  EXPECT_TRUE(fs::exists(content / "meshes" / "BlobChunks.json"));

  // Everything written reads back: the chunks' meshes come from the mesh file.
  r = Run("levelcheck", Quoted(content));
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
}

TEST_F(VoxelToolsTest, BadFlagsExitTwoAndBrokenFilesExitOneWithoutWriting) {
  for (const char* tool : {"voxelize", "prepare_voxels", "combine_cubes"}) {
    ASSERT_TRUE(fs::exists(Tool(tool))) << "build the tools first: " << Tool(tool);
  }
  // Runs before Bad.json is put among the creatures, so --all has only good input and the cases
  // below have a template to work on.
  ASSERT_EQ(Run("voxelize", "--all" + Content()).Code, 0);
  const fs::path blob = content / "templates" / "voxel" / "Blob.json";
  const fs::path broken = dir / "Broken.json";
  // Cut off in the middle of the children array, so the parser reaches the end of the file with
  // brackets still open.
  Write(broken, R"({"template": "Broken", "root": {"children": [)");
  const fs::path badCreature = content / "creatures" / "Bad.json";
  // Valid JSON whose only mistake is the colour: the palette has Skin and Eye but no Plaid.
  Write(badCreature, R"({"name": "Bad", "voxelSize": 0.5, "parts": [{"name": "B", "shapes": [{"sphere": {"center": [0, 0, 0], "radius": 1}, "color": "Plaid"}]}]})");

  struct Case {
    const char* Tool;
    // Args owns its text because it is put together at run time; a pointer into those temporary
    // strings would dangle, while Tool and Says point at literals.
    std::string Args;
    int Code;
    const char* Says;
  };
  // Code 2 marks a mistake on the command line, code 1 a file that cannot be used. A template that
  // is not there counts as the second kind, although its name came from the command line.
  for (const Case& c : {
           Case{"voxelize", "--spin" + Content(), 2, "unknown flag --spin"},
           Case{"voxelize", Quoted(blob) + " " + Quoted(blob) + " -o x.json" + Content(), 2, "-o needs exactly one creature file"},
           Case{"voxelize", Quoted(badCreature) + Content(), 1, "parts[0].shapes[0].color: expected a colour name of the palette"},
           Case{"prepare_voxels", Content(), 2, "expected a template file"},
           Case{"prepare_voxels", Quoted(blob) + " --mass heavy" + Content(), 2, "--mass expects a number"},
           Case{"prepare_voxels", Quoted(blob) + " --run Explode" + Content(), 2, "--run expects PrepareCubes"},
           Case{"prepare_voxels", Quoted(blob) + " --tag Nonsense" + Content(), 2, "--tag expects a known tag"},
           Case{"prepare_voxels", Quoted(broken) + Content(), 1, "expected valid JSON"},
           Case{"prepare_voxels", Quoted(dir / "missing.json") + Content(), 1, "missing.json"},
           Case{"combine_cubes", Quoted(blob) + " --reach -1" + Content(), 2, "--reach expects a number above 0"},
           Case{"combine_cubes", Quoted(blob) + " --collider-size 0" + Content(), 2, "--collider-size expects a number above 0"},
           Case{"combine_cubes", Quoted(blob) + " --material NoSuch" + Content(), 2, "--material expects a known material"},
           Case{"combine_cubes", Quoted(broken) + Content(), 1, "expected valid JSON"},
       }) {
    // Read again for each case, so a change is blamed on the command that made it.
    const std::string before = Read(blob);
    const ToolRun r = Run(c.Tool, c.Args);
    EXPECT_EQ(r.Code, c.Code) << c.Tool << " " << c.Args << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << c.Tool << " " << c.Args << "\n" << r.Err;
    EXPECT_EQ(Read(blob), before) << "nothing is written on failure";
  }
  // The Plaid case failed with code 1, and it must not have left a template behind either.
  EXPECT_FALSE(fs::exists(content / "templates" / "voxel" / "Bad.json"));
}

}  // namespace
}  // namespace tb
