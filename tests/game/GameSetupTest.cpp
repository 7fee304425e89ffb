/*
 * Checks the parsing of the level and seconds values, the effect of game options on the prefs
 * file, the tag list and the level listing. The parsers are called directly, while the other tests
 * work in a private temp folder. There the prefs file and a content folder are built on disk, so
 * results can be compared as exact text.
 */
#include "GameTestSupport.h"

#include "engine/ComponentRegistry.h"
#include "engine/Tags.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/VoxelEnemyData.h"
#include "game/flow/GameSetup.h"
#include "game/flow/LevelList.h"
#include "render/RegisterUiComponents.h"
#include "render/RenderComponents.h"

namespace tb {
namespace {

TEST(GameFlags, LevelValuesAreWholeNumbersOfZeroOrMore) {
  // The last value is the largest 32-bit int and must still parse; 99999999999 below does not fit
  // and is refused.
  for (auto [text, value] : {std::pair{"0", 0}, std::pair{"7", 7}, std::pair{"2147483647", 2147483647}}) {
    std::string error;
    EXPECT_EQ(ParseLevelValue(text, error), value) << text;
  }
  for (const char* bad : {"", "-1", "1.5", "x", "3x", " 3", "+3", "99999999999"}) {
    std::string error;
    EXPECT_FALSE(ParseLevelValue(bad, error).has_value()) << bad;
    EXPECT_NE(error.find("--level"), std::string::npos) << error;
  }
}

TEST(GameFlags, SecondsAreFiniteNumbersOfZeroOrMore) {
  for (auto [text, value] : {std::pair{"0", 0.0}, std::pair{"3", 3.0}, std::pair{"2.5", 2.5}, std::pair{".5", 0.5}}) {
    std::string error;
    EXPECT_EQ(ParseSecondsValue(text, error), value) << text;
  }
  // Several of these, such as "1e3", "inf" and "0x10", are numbers to strtod, so the accepted form
  // is narrower than the C library's: digits with at most one point.
  for (const char* bad : {"", ".", "-1", "1e3", "inf", "nan", "0x10", "1.2.3", "3s"}) {
    std::string error;
    EXPECT_FALSE(ParseSecondsValue(bad, error).has_value()) << bad;
    EXPECT_NE(error.find("--seconds"), std::string::npos) << error;
  }
}

struct ApplyOptionsTest : test::GameTest {
  test::TempDir dir;
};

TEST_F(ApplyOptionsTest, ResetForgetsProgressAndDamageThenTheLevelIsSaved) {
  // Replaces the fixture's in-memory store, so that the saved file itself can be read back.
  Prefs::Use(PrefsStore::OpenFile(dir.Path() / "prefs.json"));
  Prefs::Current().SetString("Progression", R"({"CurrentLevel":9})");
  Prefs::Current().SetString("VoxelEnemyData", R"({"Version":2,"CurrentEnemyId":3,"VoxelEnemy":{}})");
  Prefs::Current().SetInt("QUALITYLEVEL", 0);
  GameOptions options;
  options.ResetProgress = true;
  options.Level = 4;
  ASSERT_TRUE(ApplyGameOptions(options, dir.Path()));
  // Progression now follows QUALITYLEVEL because it was deleted and added again: the reset has to
  // come before the level is saved, or level 4 would be wiped too. Its value is JSON kept inside a
  // string, hence the escaped quotes.
  EXPECT_EQ(test::ReadFile(dir.Path() / "prefs.json"), R"({"QUALITYLEVEL":0,"Progression":"{\"CurrentLevel\":4}"})");

  // Clears Level as well, so this pass resets without saving a level.
  options = {};
  options.ResetProgress = true;
  ASSERT_TRUE(ApplyGameOptions(options, dir.Path()));
  EXPECT_EQ(test::ReadFile(dir.Path() / "prefs.json"), R"({"QUALITYLEVEL":0})");
}

TEST_F(ApplyOptionsTest, TheGamesTagsAreKnownAfterRegistration) {
  RegisterGameTags();
  for (const std::string& tag : R::Tag::GameTags()) EXPECT_TRUE(TagList::IsKnown(tag)) << tag;
  // Fixes the count, since the loop above would also pass on an empty or shortened list.
  EXPECT_EQ(R::Tag::GameTags().size(), 10u);
}

TEST_F(ApplyOptionsTest, TheLevelListFollowsTheGameScenesLoaderInPlayingOrder) {
  namespace fs = std::filesystem;
  RegisterEngineComponents();
  RegisterRenderComponents();
  RegisterUiComponents();
  RegisterGameComponents();
  RegisterGameAssets();
  ComponentRegistry::Register<test::LevelProbe>();
  test::CopyShippedScenes(dir.Path(), {"Level1", "Level2", "Level3"});
  fs::create_directories(dir.Path() / "levels");
  for (const char* level : {"Level1.json", "Level3.json"}) {  // Level2 is missing
    fs::copy_file(fs::path(TUBULAR_TEST_DIR) / "game" / "fixtures" / "levels" / level, dir.Path() / "levels" / level);
  }
  std::string error;
  std::vector<std::string> lines;
  for (const LevelListEntry& e : ListLevels(dir.Path(), error)) lines.push_back(FormatLevelLine(e));
  EXPECT_EQ(error, "");
  // A missing level file keeps its place and index, so Level3 stays 2 and the listing goes on
  // without an error.
  EXPECT_EQ(lines, (std::vector<std::string>{"0\tLevel1\tno rider", "1\t(missing)\t-", "2\tLevel3\tno rider"}));

  fs::remove(dir.Path() / "scenes" / "game.json");
  EXPECT_TRUE(ListLevels(dir.Path(), error).empty());
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace tb
