/*
 * Checks how the two saved records, Progression and VoxelEnemyData, travel between their structs
 * and the JSON text kept in the preference store. A test either saves a record and compares the
 * stored text, or plants a text under the record's key and compares what Load makes of it. Written
 * texts are compared literally, so a change to member order or spacing fails here even if the
 * result would still read back. Reports are checked through the fixture's log.
 */
#include "GameTestSupport.h"

#include "game/core/Progression.h"
#include "game/core/VoxelEnemyData.h"

namespace tb {
namespace {

using SaveData::Progression;
using SaveData::VoxelEnemyData;
using Damage = VoxelEnemyData::DamageMap;

struct SaveDataTest : test::GameTest {
  PrefsStore& Store() { return Prefs::Current(); }
};

TEST_F(SaveDataTest, AFreshInstallLoadsTheDefaults) {
  EXPECT_EQ(Progression::Load().CurrentLevel, 0);
  const VoxelEnemyData v = VoxelEnemyData::Load();
  EXPECT_EQ(v.Version, 0);
  EXPECT_EQ(v.CurrentEnemyId, 0);
  EXPECT_FALSE(v.VoxelEnemy.has_value());
  EXPECT_FALSE(Store().HasKey("Progression")) << "loading stores nothing";
}

TEST_F(SaveDataTest, RecordsWriteTheStoredFormExactly) {
  struct Case {
    VoxelEnemyData Record;
    const char* Text;
  };
  auto voxel = [](int version, int enemy, std::optional<Damage> map) {
    VoxelEnemyData v;
    v.Version = version;
    v.CurrentEnemyId = enemy;
    v.VoxelEnemy = std::move(map);
    return v;
  };
  // No map is written as null, an empty map as {}. The third row lists the creatures as 0, 12, -4
  // but expects them as -4, 0, 12, so the text does not depend on the order of insertion.
  const std::vector<Case> cases{
      {voxel(0, 0, std::nullopt), R"({"Version":0,"CurrentEnemyId":0,"VoxelEnemy":null})"},
      {voxel(2, 0, Damage{}), R"({"Version":2,"CurrentEnemyId":0,"VoxelEnemy":{}})"},
      {voxel(2, 3, Damage{{0, {10001, 10002}}, {12, {}}, {-4, {7}}}),
       R"({"Version":2,"CurrentEnemyId":3,"VoxelEnemy":{"-4":[7],"0":[10001,10002],"12":[]}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(VoxelEnemyData::ToJson(c.Record), c.Text);
    ASSERT_TRUE(VoxelEnemyData::Save(c.Record));
    EXPECT_EQ(Store().GetString("VoxelEnemyData"), c.Text);
    const VoxelEnemyData back = VoxelEnemyData::Load();
    EXPECT_EQ(back.Version, c.Record.Version);
    EXPECT_EQ(back.CurrentEnemyId, c.Record.CurrentEnemyId);
    EXPECT_EQ(back.VoxelEnemy, c.Record.VoxelEnemy);
  }
  Progression p;
  p.CurrentLevel = 41;
  EXPECT_EQ(Progression::ToJson(p), R"({"CurrentLevel":41})");
}

TEST_F(SaveDataTest, StoredTextsReadBackIgnoringUnknownMembersAndDefaultingMissingOnes) {
  Store().SetString("Progression", R"({"Extra":[1,2],"CurrentLevel":17})");
  EXPECT_EQ(Progression::Load().CurrentLevel, 17);
  // CurrentEnemyId is left out and falls back to 0, while the list 3, 1, 2 must keep its order
  // rather than be sorted.
  Store().SetString("VoxelEnemyData", R"({"VoxelEnemy":{"12":[3,1,2],"0":[]},"Version":2})");
  const VoxelEnemyData v = VoxelEnemyData::Load();
  EXPECT_EQ(v.Version, 2);
  EXPECT_EQ(v.CurrentEnemyId, 0);
  EXPECT_EQ(v.VoxelEnemy, (Damage{{0, {}}, {12, {3, 1, 2}}}));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SaveDataTest, SaveFlushesAtOnceAndALoadedCopyIsTheCallersOwn) {
  test::TempDir dir;
  Prefs::Use(PrefsStore::OpenFile(dir.Path() / "prefs.json"));
  Progression p = Progression::Load();
  p.CurrentLevel = 1;
  ASSERT_TRUE(Progression::Save(p));
  // The file is read straight after Save with no further call, so Save itself has to write it. The
  // record is a JSON string inside the store's own JSON, hence the escaped quotes.
  EXPECT_EQ(test::ReadFile(dir.Path() / "prefs.json"), R"({"Progression":"{\"CurrentLevel\":1}"})");

  p.CurrentLevel = 5;  // not saved
  EXPECT_EQ(Progression::Load().CurrentLevel, 1);
}

TEST_F(SaveDataTest, ADamagedTextKeepsWhatCanBeReadReportsOnceAndIsKeptAside) {
  struct Case {
    const char* Stored;
    int Level;
    const char* Fault;
  };
  // 3000000000 is above the 32-bit maximum of 2147483647. A null counts as a fault, unlike a
  // missing member, which defaults silently.
  const std::vector<Case> progression{
      {"{\"CurrentLevel\":", 0, "not JSON"},
      {"[3]", 0, "array, not an object"},
      {R"({"CurrentLevel":"3"})", 0, "CurrentLevel is \"3\", not a 32-bit integer"},
      {R"({"CurrentLevel":2.5})", 0, "not a 32-bit integer"},
      {R"({"CurrentLevel":3000000000})", 0, "not a 32-bit integer"},
      {R"({"CurrentLevel":null})", 0, "not a 32-bit integer"},
  };
  for (const Case& c : progression) {
    SCOPED_TRACE(c.Stored);
    // Log and store are emptied so that the count of one report below belongs to this row alone.
    log.Clear();
    Store().DeleteAll();
    Store().SetString("Progression", c.Stored);
    EXPECT_EQ(Progression::Load().CurrentLevel, c.Level);
    EXPECT_EQ(Progression::Load().CurrentLevel, c.Level);
    ASSERT_EQ(log.Lines().size(), 1u) << "one report however often it is loaded";
    EXPECT_EQ(log.Lines()[0].Level, LogLevel::Error);
    EXPECT_TRUE(log.ContainsFragment(c.Fault)) << log.Lines()[0].Text;
    EXPECT_EQ(Store().GetString("Progression.damaged"), c.Stored);
  }

  // One bad creature entry costs only that entry.
  log.Clear();
  // Entry 3 is dropped whole because of its "8"; the readable 7 is not kept. Entries 1 and 4
  // survive, and Version stays 2 although its neighbour CurrentEnemyId falls back to 0.
  Store().SetString("VoxelEnemyData", R"({"Version":2,"CurrentEnemyId":"x","VoxelEnemy":{"1":[5],"two":[6],"3":[7,"8"],"4":[9]}})");
  const VoxelEnemyData v = VoxelEnemyData::Load();
  EXPECT_EQ(v.Version, 2);
  EXPECT_EQ(v.CurrentEnemyId, 0);
  EXPECT_EQ(v.VoxelEnemy, (Damage{{1, {5}}, {4, {9}}}));
  EXPECT_TRUE(log.ContainsFragment("\"two\" is not a creature number"));

  // The next save replaces the record and leaves the damaged copy in place.
  ASSERT_TRUE(VoxelEnemyData::Save(v));
  EXPECT_EQ(Store().GetString("VoxelEnemyData"), R"({"Version":2,"CurrentEnemyId":0,"VoxelEnemy":{"1":[5],"4":[9]}})");
  EXPECT_NE(Store().GetString("VoxelEnemyData.damaged"), "");
}

}  // namespace
}  // namespace tb
