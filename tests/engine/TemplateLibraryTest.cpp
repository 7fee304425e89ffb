// Taking one template off a loaded set: the fuzz targets read each input on top of the shipped
// pieces and take it off again, so what stays must be exactly the set as it was.

#include "engine/TemplateLibrary.h"
#include "engine/World.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Loading these gives four objects: Gate with its two children, and Spark alone. The second test
// needs the texts to stay well under 300 characters, so that both are built at load.
const std::vector<TemplateLibrary::Source> kPieces = {
    {"templates/Gate.json", R"({"template": "Gate", "root": {"children": [{"name": "Post"}, {"name": "Label"}]}})"},
    {"templates/Spark.json", R"({"template": "Spark", "root": {}})"},
};
// Uses Gate twice, so unloading the level has to remove copies of a piece without touching the
// piece itself.
const TemplateLibrary::Source kLevel = {"levels/Level.json", R"({"template": "Level", "root": {"children": [
    {"instance": "Gate", "name": "G1"}, {"instance": "Gate", "name": "G2"}, {"name": "Track"}]}})"};

TEST(TemplateLibrary, UnloadTakesOneTemplateOffAndLeavesTheRestAsItWas) {
  World world;
  TemplateLibrary& lib = world.Service<TemplateLibrary>();
  ASSERT_TRUE(lib.LoadSources(kPieces).empty());
  // The baseline is taken after the pieces and before the level, so every later count can be
  // compared with it.
  const size_t piecesAlone = world.ObjectCount();
  GameObject* gate = lib.Find("Gate");

  // The second round loads the same name again, which would report an error if the first unload
  // had left the name taken.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(lib.LoadSources({kLevel}).empty()) << "the name is free again after an unload";
    ASSERT_NE(lib.Find("Level"), nullptr);
    // Each copy of Gate is three objects: its root, Post and Label. The level therefore adds 1 + 6
    // + 1 = 8.
    EXPECT_EQ(world.ObjectCount(), piecesAlone + 1 + 2 * 3 + 1) << "the level's root, two copies of the gate and the track";

    EXPECT_TRUE(lib.Unload("Level"));
    EXPECT_EQ(lib.Find("Level"), nullptr);
    EXPECT_EQ(lib.FileOf("Level"), "");
    EXPECT_EQ(world.ObjectCount(), piecesAlone) << "its objects, the copies of pieces inside it included, are gone at once";
    EXPECT_EQ(lib.Names(), (std::vector<std::string>{"Gate", "Spark"}));
    EXPECT_EQ(lib.Find("Gate"), gate) << "the pieces it used stay as they were";
    EXPECT_EQ(gate->GetTransform().Children().size(), 2u);
  }
  EXPECT_FALSE(lib.Unload("Level")) << "no such template any more";
  EXPECT_FALSE(lib.Unload("Nope"));
}


TEST(TemplateLibrary, ABigTemplateWaitingForItsFirstUseOutlinesItsRootWithoutBeingBuilt) {
  struct Case {
    const char* What;
    std::string Root;
    // Known says whether the text alone settles the outline. Active and Types are compared only
    // when it does, because the loop moves on after the null check otherwise.
    bool Known, Active;
    std::vector<std::string> Types;
  };
  // In the first case "Inner" sits inside a component's own field and "Deep" belongs to a child,
  // so neither may show up among the root's types.
  const std::vector<Case> cases{
      {"components and children", R"({"layer": 8, "components": [{"type": "Rigidbody", "Mass": 2, "Layers": ["a"]},
         {"Nested": {"type": "Inner"}, "type": "SphereCollider"}], "children": [{"components": [{"type": "Deep"}]}]})",
       true, true, {"Rigidbody", "SphereCollider"}},
      {"switched off", R"({"active": false, "components": [{"type": "Rigidbody"}]})", true, false, {"Rigidbody"}},
      {"no components", R"({"children": [{"name": "A"}]})", true, true, {}},
      {"an instance: its copy brings more", R"({"instance": "Other", "components": [{"type": "Rigidbody"}]})", false, true,
       {"Rigidbody"}},
      {"a component typed twice: the last one holds", R"({"components": [{"type": "Rigidbody", "type": "SphereCollider"}]})", false,
       true, {"Rigidbody", "SphereCollider"}},
      {"components given twice: the last list holds", R"({"components": [{"type": "Rigidbody"}], "components": []})", false, true,
       {"Rigidbody"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    World world;
    TemplateLibrary& lib = world.Service<TemplateLibrary>();
    // The limit is set before loading, as the choice between building and waiting is made at load.
    lib.BuildOnUseBytes = 300;
    // The trailing 300 spaces push every case over the limit however short its root is. The
    // leading comment line has to be skipped by whatever reads the outline.
    const std::string text = R"(// made by hand
{"template": "Big", "root": )" + c.Root + "}" + std::string(300, ' ');
    ASSERT_TRUE(lib.LoadSources({{"templates/Big.json", text}}).empty());
    GameObject* big = lib.Find("Big");
    ASSERT_NE(big, nullptr);
    // Find hands out the root object while its content is still waiting, and asking for the
    // outline must not trigger the build.
    const TemplateLibrary::RootOutline* outline = lib.WaitingOutline(*big);
    if (!c.Known) {
      EXPECT_EQ(outline, nullptr);
      continue;
    }
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->Active, c.Active);
    EXPECT_EQ(outline->ComponentTypes, c.Types);
    EXPECT_TRUE(big->Components().empty()) << "nothing is built for it";
    // Builds the tree now, after which the outline must be gone, so a caller has to read the
    // components from the object.
    world.PrepareTemplate(*big);
    EXPECT_EQ(lib.WaitingOutline(*big), nullptr) << "once built, the tree itself answers";
  }

  // A small template is built at load and has no outline.
  World world;
  TemplateLibrary& lib = world.Service<TemplateLibrary>();
  lib.BuildOnUseBytes = 300;
  ASSERT_TRUE(lib.LoadSources(kPieces).empty());
  EXPECT_EQ(lib.WaitingOutline(*lib.Find("Gate")), nullptr);
}

}  // namespace
}  // namespace tb
