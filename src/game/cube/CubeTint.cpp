/*
 * Keeps a cube's colour in step with its number. Both frame hooks run Apply, which reads the
 * number, and the player's when comparing, and leaves early if neither has changed. Otherwise
 * ColorFor turns the pair into a gradient position and the renderer takes the colour.
 */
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
  v.Field("CompareWithPlayer", CompareWithPlayer);
}

Color CubeTint::ColorFor(int number, int player) const {
  if (CompareWithPlayer) {
    // Apply passes 0 when it finds no player cube; returning here also keeps the division below
    // from a zero divisor.
    if (player <= 0) return Colors.Evaluate(1.0f);
    // Against a player of 100, a cube of 50 lands at 0.2495, 100 at 0.499, 150 at 0.75, and 200 or
    // more at 1.
    const float ratio = static_cast<float>(number) / static_cast<float>(player);
    // Absorbable cubes stay below the middle, however close: the colour never lies about it.
    const float t = number <= player ? 0.499f * std::max(ratio, 0.0f) : 0.5f + 0.5f * std::min(ratio - 1.0f, 1.0f);
    return Colors.Evaluate(t);
  }
  // With the default limits, 525 lands at 475 / 950 = 0.5.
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
  if (!Renderer || !ReadNumber(number)) return;
  const CubeController* player = CompareWithPlayer ? CubeController::Instance().Get() : nullptr;
  const int against = player ? player->GetNumber() : 0;
  if (number == _shown && against == _shownPlayer) return;
  _shown = number;
  _shownPlayer = against;
  Renderer->SetColorOverride(ColorFor(number, against));
}

void CubeTint::OnFirstFrame() { Apply(); }

void CubeTint::OnLateUpdate() { Apply(); }

}  // namespace tb
