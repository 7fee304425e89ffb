/*
 * Each update first moves the hand to the pointer, then turns presses and releases of button 0
 * into the hand's visibility and the animator's flag. Image and animator are optional and checked
 * separately.
 */
#include "game/flow/UAHandler.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "render/ui/Canvas.h"
#include "render/ui/RectTransform.h"

namespace tb {

void UAHandler::VisitFields(FieldVisitor& v) {
  v.Field("MouseCursorHandImage", MouseCursorHandImage);
  v.Field("FingerAnim", FingerAnim);
  v.Field("ShowCursorOnlyWhenPressing", ShowCursorOnlyWhenPressing);
}

void UAHandler::OnFirstFrame() {
  if (ShowCursorOnlyWhenPressing && MouseCursorHandImage) MouseCursorHandImage->GetGameObject().SetActive(false);
}

// Needs MouseCursorHandImage set, which OnUpdate checks. The pointer goes from screen to
// canvas-local to world coordinates, with z 0 keeping the hand on the canvas plane; when a step
// fails the hand stays where it was.
void UAHandler::MoveHandToPointer() {
  Transform& hand = MouseCursorHandImage->GetTransform();
  Canvas* canvas = hand.Parent() ? hand.Parent()->GetGameObject().GetComponentInParent<Canvas>() : nullptr;
  if (!canvas) return;
  auto* canvasRect = canvas->GetGameObject().GetComponent<RectTransform>();
  if (!canvasRect) return;
  const std::optional<Vec2> local = canvasRect->ScreenPointToLocalPoint(Input::MousePosition(), canvas->EventCamera());
  if (!local) return;
  hand.SetPosition(canvas->GetTransform().TransformPoint(Vec3(*local, 0.0f)));
}

void UAHandler::OnUpdate() {
  // Moved before it is shown, so a hidden hand appears at the new press.
  if (MouseCursorHandImage) MoveHandToPointer();
  if (Input::GetMouseButtonDown(0)) {
    if (ShowCursorOnlyWhenPressing && MouseCursorHandImage) MouseCursorHandImage->GetGameObject().SetActive(true);
    if (FingerAnim) FingerAnim->SetBool("Down", true);
  } else if (Input::GetMouseButtonUp(0)) {
    if (ShowCursorOnlyWhenPressing && MouseCursorHandImage) MouseCursorHandImage->GetGameObject().SetActive(false);
    if (FingerAnim) FingerAnim->SetBool("Down", false);
  }
}

}  // namespace tb
