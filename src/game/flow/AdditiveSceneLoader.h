#pragma once
// The boot scene's loader. It brings old saved creature damage up to the current voxel
// version, starts the publisher's analytics SDK and, once that is ready, replaces the boot
// scene with the game scene after Delay seconds. Without the SDK it can switch after Delay,
// or add ScenesToLoad beside the boot scene.

#include "engine/Component.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

class AdditiveSceneLoader : public Component {
 public:
  TB_COMPONENT(AdditiveSceneLoader)

  /// Current version of the saved voxel data; older records are reset at boot.
  static constexpr int32_t VoxelVersion = 2;

  bool WaitCorvaneSDKInit = false;
  std::vector<std::string> ScenesToLoad;
  bool UseSceneSwitch = false;
  float Delay = 0.33f;
  std::string SingleScene;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;

  /// The SDK's on-ready callback: switches scenes after Delay.
  void OnCorvaneMirelleReady();
  /// Loads SingleScene in place of every loaded scene (objects kept across loads stay).
  void SwitchScene();
  /// Adds each scene of ScenesToLoad that is not loaded yet.
  void LoadScenes();

 private:
  void ResetOldVoxelData();
};

}  // namespace tb
