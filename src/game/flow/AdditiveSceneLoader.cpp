/*
 * Takes one of three boot paths chosen by its fields. Waiting for the SDK comes before the delayed
 * switch, and that before the additive loads. On the SDK path the saved voxel data is checked
 * first, then the ready callback leads to SwitchScene after Delay.
 */
#include "game/flow/AdditiveSceneLoader.h"

#include "engine/Log.h"
#include "engine/OwnerTimers.h"
#include "engine/World.h"
#include "game/core/VoxelEnemyData.h"
#include "game/flow/AnalyticsSdk.h"

#include <algorithm>

namespace tb {

void AdditiveSceneLoader::VisitFields(FieldVisitor& v) {
  v.Field("WaitCorvaneSDKInit", WaitCorvaneSDKInit);
  v.Field("ScenesToLoad", ScenesToLoad);
  v.Field("UseSceneSwitch", UseSceneSwitch);
  v.Field("Delay", Delay);
  v.Field("SingleScene", SingleScene);
}

void AdditiveSceneLoader::OnCreate() {
  if (WaitCorvaneSDKInit) {
    ResetOldVoxelData();
    AnalyticsSdk& sdk = Analytics::Api();
    // The SDK may outlive this loader: the callback checks that it is still there.
    sdk.SetOnReady([self = Handle<AdditiveSceneLoader>(this)] {
      if (self) self->OnCorvaneMirelleReady();
    });
    // The callback must be in place by now: with no current World, Initialize calls it before
    // returning.
    sdk.Initialize();
    return;
  }
  if (UseSceneSwitch) {
    Invoke(*this, &AdditiveSceneLoader::SwitchScene, Delay);
    return;
  }
  LoadScenes();
}

void AdditiveSceneLoader::ResetOldVoxelData() {
  SaveData::VoxelEnemyData data = SaveData::VoxelEnemyData::Load();
  // With VoxelVersion 2, a record of version 1 loses its enemy id and damage map, while one of
  // version 2 or higher stays as it is.
  if (data.Version >= VoxelVersion) return;
  Log::Info("Voxel version updated, reset data");
  data.Version = VoxelVersion;
  data.CurrentEnemyId = 0;
  data.VoxelEnemy = SaveData::VoxelEnemyData::DamageMap{};
  // The new version is saved with the cleared fields, so the next boot returns early above.
  SaveData::VoxelEnemyData::Save(data);
}

void AdditiveSceneLoader::OnCorvaneMirelleReady() {
  Log::Info("Mirelle ready");
  Invoke(*this, &AdditiveSceneLoader::SwitchScene, Delay);
}

void AdditiveSceneLoader::SwitchScene() { GetWorld().LoadScene(SingleScene, LoadSceneMode::Single); }

void AdditiveSceneLoader::LoadScenes() {
  // Loads wait for the end of the frame, so a name listed twice is caught here too.
  std::vector<std::string> asked;
  for (const std::string& scene : ScenesToLoad) {
    if (GetWorld().IsSceneLoaded(scene) || std::find(asked.begin(), asked.end(), scene) != asked.end()) continue;
    asked.push_back(scene);
    GetWorld().LoadScene(scene, LoadSceneMode::Additive);
  }
}

}  // namespace tb
