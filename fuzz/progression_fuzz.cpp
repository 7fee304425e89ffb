// The `Progression` record as stored in the preferences: any stored text loads without a crash,
// and a record once loaded saves and loads back to the same record without a fault.

#include "FuzzSupport.h"

#include "engine/PrefsStore.h"
#include "game/core/Progression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  using SaveData::Progression;
  fuzz::RegisterContentTypes();
  PrefsStore& store = Prefs::Current();  // in memory: nothing touches the disk
  store.DeleteAll();
  store.SetString(Progression::TypeName, std::string(fuzz::AsText(data, size)));

  const Progression loaded = Progression::Load();
  if (!Progression::Save(loaded)) fuzz::Fail("save failed");
  SaveDataDetail::Problems problems;
  const Progression back = Progression::FromJson(store.GetString(Progression::TypeName), problems);
  if (!problems.empty()) fuzz::Fail("a saved Progression reads as damaged: " + problems.front());
  if (back.CurrentLevel != loaded.CurrentLevel) fuzz::Fail("CurrentLevel changed on a save and load");
  return 0;
}
