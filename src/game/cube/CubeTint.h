#pragma once
// Colours a cube by its number, so that sizes read at a glance on a small screen. It reads the
// number of the CubeController or AICubeController on its own object and recolours only when
// what it shows changes. Either the number's place between LowNumber and HighNumber picks the
// colour from Colors, or, with CompareWithPlayer, how it stands against the player cube's
// number: the first half of Colors for a cube the player can absorb (deeper the closer it is
// to his size), the second half for a bigger one (up to twice his size at its end). The colour
// is an override of the shared material, so cubes still draw together.

#include "engine/Component.h"
#include "engine/Math.h"
#include "render/MeshRenderer.h"

namespace tb {

class CubeTint : public Component {
 public:
  TB_COMPONENT(CubeTint)

  Handle<MeshRenderer> Renderer;  ///< the cube's visible mesh
  Gradient Colors;
  int LowNumber = 50;             ///< takes the gradient's start
  int HighNumber = 1000;          ///< takes its end (and every number above)
  bool CompareWithPlayer = false; ///< colour by the number against the player cube's

  void VisitFields(FieldVisitor& v) override;

  /// The colour for `number` (against `player` with CompareWithPlayer).
  Color ColorFor(int number, int player = 0) const;

  void OnFirstFrame() override;
  void OnLateUpdate() override;

 private:
  /// The number of the cube on this object; false when it carries none.
  bool ReadNumber(int& number) const;
  void Apply();

  int _shown = -1, _shownPlayer = -1;
};

}  // namespace tb
