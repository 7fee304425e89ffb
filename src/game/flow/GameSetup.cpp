/*
 * Turns the command line's text into checked values, registers the game's content with the engine
 * and applies the flags to the saved data. The two parsers return an empty optional and fill
 * `error` when they refuse a text, and leave `error` alone when they accept it. ApplyGameOptions
 * takes the finished values and works on the current preferences store, so that store has to be
 * installed before the call.
 */
#include "game/flow/GameSetup.h"

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"
#include "engine/Tags.h"
#include "game/core/GameManager.h"
#include "game/core/HapticsPlayer.h"
#include "game/core/SoundSetup.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/VoxelEnemyData.h"
#include "game/flow/AdditiveSceneLoader.h"
#include "game/flow/AnalyticsManager.h"
#include "game/flow/AndroidQualitySettings.h"
#include "game/flow/CameraFOV.h"
#include "game/flow/CountChildren.h"
#include "game/flow/DestroyAfterTime.h"
#include "game/flow/FrameRateHandler.h"
#include "game/flow/HideRendererOnPlay.h"
#include "game/flow/IOSATTTracking.h"
#include "game/flow/IOSFBAdTracking.h"
#include "game/flow/JsonLinesAnalytics.h"
#include "game/core/LevelComponent.h"
#include "game/core/LevelTheme.h"
#include "game/flow/LevelLoader.h"
#include "game/flow/NarrowScreenUIPos.h"
#include "game/core/PrefabHolder.h"
#include "game/flow/SafeAreaHelper.h"
#include "game/flow/StartupHandler.h"
#include "game/flow/SceneSelectionComponent.h"
#include "game/flow/UAHandler.h"
#include "game/flow/DragHint.h"
#include "game/flow/ScreenIntro.h"
#include "game/flow/LevelResult.h"
#include "game/flow/CrashEffect.h"
#include "game/flow/LabelClearance.h"
#include "game/flow/UIHandler.h"
#include "game/flow/UiArt.h"
#include "game/flow/UpdateScale.h"
#include "game/flow/rotatePlatform1.h"
#include "game/cube/CubeSetup.h"
#include "game/marble/MarbleSetup.h"
#include "game/skate/SkateSetup.h"
#include "game/spline_skater/SplineSkaterSetup.h"
#include "game/voxel/VoxelSetup.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tb {

// The whole text must be the number. from_chars skips no spaces and takes no plus sign, so " 3"
// and "+3" fail; "3x" parses as 3 but leaves `ptr` short of `end`; a number too big for int sets
// `ec`; "-1" parses and is refused by its sign.
std::optional<int> ParseLevelValue(std::string_view text, std::string& error) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 0) {
    error = fmt::format("--level expects a level number of 0 or more (0 is the first level), not \"{0}\"", text);
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseSecondsValue(std::string_view text, std::string& error) {
  // Plain decimals only ("3", "2.5", ".5"): no sign, exponent, hex, "inf" or "nan" that a
  // looser reader would take.
  bool digits = false, point = false, good = !text.empty();
  // The scan settles the form before any conversion. "1.2.3" fails at its second point, "1e3" at
  // the letter, and "." passes the loop but is refused below because no digit was seen.
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      good = false;
    }
  }
  if (!good || !digits) {
    error = fmt::format("--seconds expects a number of seconds of 0 or more (for example 3 or 2.5), not \"{0}\"", text);
    return std::nullopt;
  }
  // strtod reads up to a terminating zero, which a string_view does not promise, so the text is
  // copied first.
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  // A text of several hundred digits passes the scan but overflows a double, and strtod then
  // returns infinity.
  if (!std::isfinite(value)) {
    error = fmt::format("--seconds value \"{0}\" is too large", text);
    return std::nullopt;
  }
  return value;
}

void RegisterGameTags() { TagList::Add(R::Tag::GameTags()); }

// The flow components are listed here one by one, while the skate, cube, voxel, spline skater,
// marble and sound code register their own through the calls at the end.
void RegisterGameComponents() {
  ComponentRegistry::Register<GameManager>();
  ComponentRegistry::Register<HapticsPlayer>();
  ComponentRegistry::Register<AdditiveSceneLoader>();
  ComponentRegistry::Register<LevelLoader>();
  ComponentRegistry::Register<LevelComponent>();
  ComponentRegistry::Register<LevelTheme>();
  ComponentRegistry::Register<PrefabHolder>();
  ComponentRegistry::Register<UIHandler>();
  ComponentRegistry::Register<SafeAreaHelper>();
  ComponentRegistry::Register<NarrowScreenUIPos>();
  ComponentRegistry::Register<UAHandler>();
  ComponentRegistry::Register<DragHint>();
  ComponentRegistry::Register<ScreenIntro>();
  ComponentRegistry::Register<LevelResult>();
  ComponentRegistry::Register<CrashEffect>();
  ComponentRegistry::Register<LabelClearance>();
  ComponentRegistry::Register<MyGame::AnalyticsManager>();
  ComponentRegistry::Register<DestroyAfterTime>();
  ComponentRegistry::Register<rotatePlatform1>();
  ComponentRegistry::Register<UpdateScale>();
  ComponentRegistry::Register<CountChildren>();
  ComponentRegistry::Register<CameraFOV>();
  ComponentRegistry::Register<SceneSelectionComponent>();
  ComponentRegistry::Register<IOSATTTracking>();
  ComponentRegistry::Register<IOSFBAdTracking>();
  ComponentRegistry::Register<HideRendererOnPlay>();
  ComponentRegistry::Register<FrameRateHandler>();
  ComponentRegistry::Register<AndroidQualitySettings>();
  ComponentRegistry::Register<StartupHandler>();
  RegisterSkateComponents();
  RegisterCubeComponents();
  RegisterVoxelComponents();
  RegisterSplineSkaterComponents();
  RegisterMarbleComponents();
  RegisterSoundComponents();
}

void RegisterGameAssets() { RegisterGameUiArt(); }

bool ApplyGameOptions(const GameOptions& options, const std::filesystem::path& dataDir) {
  // Installed before the returns below, so reports have their back end whichever flags were given.
  Analytics::Use(std::make_unique<JsonLinesAnalytics>(dataDir));
  PrefsStore& store = Prefs::Current();
  if (options.ResetProgress) {
    store.DeleteKey(SaveData::Progression::TypeName);
    store.DeleteKey(SaveData::VoxelEnemyData::TypeName);
    Log::Info("Progress reset");
  }
  if (options.Level) {
    // Loading, changing one field and saving keeps the rest of the progress. After a reset the old
    // entry is already deleted, so the level is put onto cleared progress.
    SaveData::Progression progression = SaveData::Progression::Load();
    progression.CurrentLevel = *options.Level;
    return SaveData::Progression::Save(progression);
  }
  // A reset alone has only deleted keys, so it is flushed here and the result reported; with no
  // flags nothing is written.
  return options.ResetProgress ? store.Flush() : true;
}

}  // namespace tb
