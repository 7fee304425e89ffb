// The saved quality level: a preferences file whose "QUALITYLEVEL" holds anything at all still
// gives a level in force that is one of the game's levels.

#include "FuzzSupport.h"

#include "engine/PrefsStore.h"
#include "game/flow/AndroidQualitySettings.h"
#include "render/QualitySettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  fuzz::RegisterContentTypes();
  const auto& dir = fuzz::ScratchDir();
  fuzz::EmptyFolder(dir);
  const auto file = dir / "prefs.json";
  // The input is the stored value's JSON text, inside the file as the game writes it.
  std::string text = "{\"QUALITYLEVEL\":";
  text.append(fuzz::AsText(data, size));
  text += "}";
  fuzz::WriteFile(file, text);

  Prefs::Use(PrefsStore::OpenFile(file));
  QualitySettings::Reset();
  QualitySettings::SetQualityLevel(Prefs::Current().GetInt(AndroidQualitySettings::QualityLevelKey, 1));
  const int level = QualitySettings::GetQualityLevel();
  if (level < 0 || level >= QualitySettings::LevelCount()) fuzz::Fail("quality level out of range");
  (void)QualitySettings::Current();
  Prefs::Use(nullptr);
  return 0;
}
