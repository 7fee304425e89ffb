#pragma once
// The impact of a launched body: the body that carries the rider in the skate ending and
// every ball of the marble cannon. On its first contact with a voxel it breaks the creature:
// voxels very close to the impact vanish at once, those within the impact radius are knocked
// loose over the next frames, all of them count against the creature's health, and then the
// creature's cut planes are tested. In the skate ending the radius, an explosion effect and a
// burst of cubes coloured like the hit spot come from the launcher's tables at the rider's
// number.

#include "engine/Component.h"
#include "engine/GameObject.h"

#include <vector>

namespace tb {

class SkateLauncher;
class SkateTubeController;
class VoxelObjectComponent;

class CannonProjectileComponent : public Component {
 public:
  TB_COMPONENT(CannonProjectileComponent)

  float DestroyRadius = 2.0f;                 ///< impact radius (the skate ending replaces it)
  float InstantDestroyRadiusPercent = 0.25f;  ///< vanishing radius as a part of DestroyRadius
  float Force = 10.0f;                        ///< strongest explosion push on a loose voxel
  float Torque = 2.0f;                        ///< scale of a loose voxel's random spin
  Handle<GameObject> CubeParticles;           ///< optional burst of coloured cubes at the contact

  CannonProjectileComponent();
  CannonProjectileComponent(const CannonProjectileComponent& other);

  void VisitFields(FieldVisitor& v) override;
  /// Finds the rider and the launcher of the scene (none in the marble ending).
  void OnCreate() override;
  void OnContactEnter(const Collision& collision) override;

  bool HasCollided() const { return _collided; }

 private:
  /// Removes the voxels within `radius` of `point` from the creature, hides those within
  /// `instantDestroyRadius`, and returns the others (to be set loose).
  const std::vector<Handle<GameObject>>& GetVoxelsInRadius(Vec3 point, float radius, float instantDestroyRadius);
  /// Sets the voxels loose, the first alone, then 20 a frame; tests the cut planes 0.15 s later.
  void ActivateVoxels(const std::vector<Handle<GameObject>>& voxels);
  void SpawnCubeParticles(const Collision& collision, float burstCount);
  void SetLoose(GameObject& voxel);

  bool _collided = false;
  std::vector<Handle<GameObject>> _voxels;
  std::vector<Handle<GameObject>> _instantDestroy;
  std::vector<int> _near;  ///< ids of the voxels the creature's grid finds near the blast
  Handle<SkateTubeController> _player;
  Handle<SkateLauncher> _launcher;
  Handle<VoxelObjectComponent> _creature;
};

}  // namespace tb
