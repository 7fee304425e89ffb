/*
 * Loops a finger hint that presses, drags and lifts. Each update advances _time, from which
 * OffsetAt and PressedAt derive the same phase, a fraction of Period. Sway scales the offset
 * around the x position saved in OnCreate, and FingerAnim gets the pressed flag.
 */
#include "game/flow/DragHint.h"

#include "engine/Clock.h"
#include "engine/Easing.h"
#include "engine/GameObject.h"
#include "render/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
// The cycle in fractions of the period: rest lifted, press, drag right, drag left, back to the
// middle, lift.
constexpr float kPress = 0.10f;
constexpr float kRight = 0.33f;
constexpr float kLeft = 0.72f;
constexpr float kMiddle = 0.88f;

// Eases between the two values while u runs from a to b and holds the end values outside; a and b
// must differ.
float Smooth(float from, float to, float a, float b, float u) {
  const float k = std::clamp((u - a) / (b - a), 0.0f, 1.0f);
  return from + (to - from) * EaseProgress(Ease::InOutQuad, k);
}
}  // namespace

void DragHint::VisitFields(FieldVisitor& v) {
  v.Field("Sway", Sway);
  v.Field("Period", Period);
  v.Field("FingerAnim", FingerAnim);
}

float DragHint::OffsetAt(float t, float period) {
  if (period <= 0.0f) return 0.0f;
  const float u = std::fmod(std::max(t, 0.0f), period) / period;
  // The press begins at 0.10 but movement only at 0.13, so the finger is down before it drags.
  if (u < kPress + 0.03f) return 0.0f;
  if (u < kRight) return Smooth(0.0f, 1.0f, kPress + 0.03f, kRight, u);
  if (u < kLeft) return Smooth(1.0f, -1.0f, kRight, kLeft, u);
  // From kMiddle on this holds 0, so the finger lifts at 0.91 in the middle and the loop restarts
  // without a jump.
  return Smooth(-1.0f, 0.0f, kLeft, kMiddle, u);
}

bool DragHint::PressedAt(float t, float period) {
  if (period <= 0.0f) return false;
  const float u = std::fmod(std::max(t, 0.0f), period) / period;
  return u >= kPress && u < kMiddle + 0.03f;
}

void DragHint::OnCreate() {
  if (auto* rect = GetGameObject().GetComponent<RectTransform>()) _restX = rect->AnchoredPosition.x;
}

void DragHint::OnUpdate() {
  _time += Time::DeltaTime();
  if (auto* rect = GetGameObject().GetComponent<RectTransform>()) rect->AnchoredPosition.x = _restX + OffsetAt(_time, Period) * Sway;
  if (FingerAnim) FingerAnim->SetBool("Down", PressedAt(_time, Period));
}

}  // namespace tb
