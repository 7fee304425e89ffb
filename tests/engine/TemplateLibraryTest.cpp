// Taking one template off a loaded set: the fuzz targets read each input on top of the shipped
// pieces and take it off again, so what stays must be exactly the set as it was.

#include "engine/TemplateLibrary.h"
#include "engine/World.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

const std::vector<TemplateLibrary::Source> kPieces = {
    {"templates/Gate.json", R"({"template": "Gate", "root": {"children": [{"name": "Post"}, {"name": "Label"}]}})"},
    {"templates/Spark.json", R"({"template": "Spark", "root": {}})"},
};
const TemplateLibrary::Source kLevel = {"levels/Level.json", R"({"template": "Level", "root": {"children": [
    {"instance": "Gate", "name": "G1"}, {"instance": "Gate", "name": "G2"}, {"name": "Track"}]}})"};

TEST(TemplateLibrary, UnloadTakesOneTemplateOffAndLeavesTheRestAsItWas) {
  World world;
  TemplateLibrary& lib = world.Service<TemplateLibrary>();
  ASSERT_TRUE(lib.LoadSources(kPieces).empty());
  const size_t piecesAlone = world.ObjectCount();
  GameObject* gate = lib.Find("Gate");

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(lib.LoadSources({kLevel}).empty()) << "the name is free again after an unload";
    ASSERT_NE(lib.Find("Level"), nullptr);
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

}  // namespace
}  // namespace tb
