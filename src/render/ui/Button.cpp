/*
 * Shows a button's state as a tint and runs the calls of a click. The tint is worked out afresh at
 * creation, on late updates and when the press changes, so a field written directly needs no
 * setter to show. Click works from copies throughout.
 */
#include "render/ui/Button.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

namespace tb {

void Button::VisitFields(FieldVisitor& v) {
  v.Field("Interactable", Interactable);
  v.Field("TargetGraphic", TargetGraphic);
  v.Field("NormalColor", NormalColor);
  v.Field("PressedColor", PressedColor);
  v.Field("DisabledColor", DisabledColor);
  v.Field("OnClick", OnClick);
}

Image* Button::TintedImage() const {
  if (TargetGraphic) return TargetGraphic.Get();
  return GetGameObject().GetComponent<Image>();
}

void Button::ApplyTint() {
  // Disabled is tested first because _pressed can still be true when Interactable is turned off
  // during a press.
  if (Image* g = TintedImage()) g->SetTint(!Interactable ? DisabledColor : _pressed ? PressedColor : NormalColor);
}

void Button::SetPressed(bool pressed) {
  _pressed = pressed && Interactable;
  ApplyTint();
}

void Button::Click() {
  if (!Interactable) return;
  // Copies: a called method may change the button's calls, or destroy its object.
  const std::vector<ButtonTarget> calls = OnClick;
  // The errors below may be logged after a call has destroyed the object.
  const std::string name = GetGameObject().Name();
  for (const ButtonTarget& call : calls) {
    Component* target = call.Target.Get();
    if (!target) {
      Log::Error("Button {0}: the target of {1} is missing", name, call.Method);
      continue;
    }
    if (target->Call(call.Method)) continue;
    // Content names an object; the method may belong to any of its components.
    bool called = false;
    for (const auto& other : target->GetGameObject().Components()) {
      // Leaving the loop on the first success runs one method per entry and stops walking a
      // component list the call may have changed.
      if (other.get() != target && !other->IsDestroying() && other->Call(call.Method)) {
        called = true;
        break;
      }
    }
    if (!called) Log::Error("Button {0}: {1} has no method {2}", name, target->GetGameObject().Name(), call.Method);
  }
  const std::vector<std::function<void()>> listeners = _listeners.List;
  for (const auto& listener : listeners) listener();
}

}  // namespace tb
