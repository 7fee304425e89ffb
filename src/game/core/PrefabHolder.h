#pragma once
// The game scene's shared templates and merge tables (marbles, cannon shots, effects). It
// sits with the shared pieces because the marble runner and the cannon read it.

#include "engine/Component.h"
#include "engine/GameObject.h"

#include <vector>

namespace tb {

class PrefabHolder : public Component {
 public:
  TB_COMPONENT(PrefabHolder)

  Handle<GameObject> Marble;
  Handle<GameObject> CannonProjectile;
  Handle<GameObject> MarbleDestroyFX;
  std::vector<Color> MergeColors;
  std::vector<float> MergeSizeMultipliers;
  std::vector<Color> CubeColors;
  std::vector<float> CubeSizeMultipliers;

  /// The live holder; empty once it is destroyed.
  static Handle<PrefabHolder> Instance() { return _instance; }

  void VisitFields(FieldVisitor& v) override;
  /// A second holder removes its whole object; the first one stays the holder.
  void OnCreate() override;

 private:
  static Handle<PrefabHolder> _instance;
};

}  // namespace tb
