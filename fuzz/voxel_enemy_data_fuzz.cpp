// The `VoxelEnemyData` record (a creature's saved wounds) as stored in the preferences: any
// stored text loads without a crash, and a record once loaded saves and loads back unchanged.

#include "FuzzSupport.h"

#include "engine/PrefsStore.h"
#include "game/core/VoxelEnemyData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  using SaveData::VoxelEnemyData;
  fuzz::RegisterContentTypes();
  PrefsStore& store = Prefs::Current();  // in memory: nothing touches the disk
  store.DeleteAll();
  store.SetString(VoxelEnemyData::TypeName, std::string(fuzz::AsText(data, size)));

  const VoxelEnemyData loaded = VoxelEnemyData::Load();
  if (!VoxelEnemyData::Save(loaded)) fuzz::Fail("save failed");
  SaveDataDetail::Problems problems;
  const VoxelEnemyData back = VoxelEnemyData::FromJson(store.GetString(VoxelEnemyData::TypeName), problems);
  if (!problems.empty()) fuzz::Fail("a saved VoxelEnemyData reads as damaged: " + problems.front());
  if (back.Version != loaded.Version || back.CurrentEnemyId != loaded.CurrentEnemyId ||
      back.VoxelEnemy != loaded.VoxelEnemy) {
    fuzz::Fail("VoxelEnemyData changed on a save and load");
  }
  return 0;
}
