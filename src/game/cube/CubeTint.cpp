#include "game/cube/CubeTint.h"

#include "engine/GameObject.h"
#include "game/cube/AICubeController.h"
#include "game/cube/CubeController.h"

#include <algorithm>

namespace tb {

void CubeTint::VisitFields(FieldVisitor& v) {
  v.Field("Renderer", Renderer);
  v.Field("Colors", Colors);
  v.Field("LowNumber", LowNumber);
  v.Field("HighNumber", HighNumber);
}

Color CubeTint::ColorFor(int number) const {
  const int span = HighNumber - LowNumber;
  // A table with no span has one colour for everything: its end.
  const float t = span > 0 ? static_cast<float>(number - LowNumber) / static_cast<float>(span) : 1.0f;
  return Colors.Evaluate(std::clamp(t, 0.0f, 1.0f));
}

bool CubeTint::ReadNumber(int& number) const {
  if (const auto* player = GetGameObject().GetComponent<CubeController>()) {
    number = player->GetNumber();
    return true;
  }
  if (const auto* ai = GetGameObject().GetComponent<AICubeController>()) {
    number = ai->GetNumber();
    return true;
  }
  return false;
}

void CubeTint::Apply() {
  int number = 0;
  if (!Renderer || !ReadNumber(number) || number == _shown) return;
  _shown = number;
  Renderer->SetColorOverride(ColorFor(number));
}

void CubeTint::OnFirstFrame() { Apply(); }

void CubeTint::OnLateUpdate() { Apply(); }

}  // namespace tb
