#pragma once
// Colours a cube by its number, so that sizes read at a glance on a small screen: the cube's
// renderer takes Colors at the number's place between LowNumber and HighNumber. It reads the
// number of the CubeController or AICubeController on its own object and recolours only when
// the number changes. The colour is an override of the shared material, so cubes still draw
// together.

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

  void VisitFields(FieldVisitor& v) override;

  /// The colour for `number`.
  Color ColorFor(int number) const;

  void OnFirstFrame() override;
  void OnLateUpdate() override;

 private:
  /// The number of the cube on this object; false when it carries none.
  bool ReadNumber(int& number) const;
  void Apply();

  int _shown = -1;
};

}  // namespace tb
