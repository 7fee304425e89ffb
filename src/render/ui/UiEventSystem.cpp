#include "render/ui/UiEventSystem.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "render/ui/Button.h"
#include "render/ui/Canvas.h"
#include "render/ui/Graphic.h"
#include "render/ui/RectTransform.h"

#include <algorithm>

namespace tb {

void UiEventSystem::Register(Canvas& canvas) {
  Unregister(canvas);
  _canvases.emplace_back(&canvas);
}

void UiEventSystem::Unregister(Canvas& canvas) {
  std::erase_if(_canvases, [&](const Handle<Canvas>& h) { return !h || h.Get() == &canvas; });
}

void UiEventSystem::OnAfterUpdate(float) {
  const InputState& input = _world.GetInput();
  // Both may come in one frame (a quick tap): the press first.
  if (input.ButtonDown()) PointerDown(input.PointerPosition());
  if (input.ButtonUp()) PointerUp(input.PointerPosition());
}

Graphic* UiEventSystem::Raycast(Vec2 screen) {
  std::vector<Canvas*> order;
  for (const Handle<Canvas>& h : _canvases) {
    Canvas* c = h.Get();
    if (c && c->IsActiveAndEnabled() && c->IsRootCanvas()) order.push_back(c);
  }
  // Top-most first: the highest sort order; of equal ones, the one registered last.
  std::stable_sort(order.begin(), order.end(), [](const Canvas* a, const Canvas* b) { return a->SortOrder < b->SortOrder; });
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Canvas& canvas = **it;
    canvas.UpdateLayout();
    const Camera* camera = canvas.EventCamera();
    const std::vector<Graphic*> graphics = canvas.GraphicsInDrawOrder();
    for (auto g = graphics.rbegin(); g != graphics.rend(); ++g) {
      if (!(*g)->RaycastTarget) continue;
      const RectTransform* rt = (*g)->GetRect();
      if (rt && rt->ContainsScreenPoint(screen, camera)) return *g;
    }
  }
  return nullptr;
}

Button* UiEventSystem::ButtonOf(Graphic* graphic) {
  if (!graphic) return nullptr;
  // The nearest enabled button takes the press, even when it is not interactable: a greyed
  // button still covers what lies behind it.
  for (const Transform* t = &graphic->GetTransform(); t; t = t->Parent()) {
    for (Button* b : t->GetGameObject().GetComponents<Button>()) {
      if (b->IsActiveAndEnabled()) return b->Interactable ? b : nullptr;
    }
  }
  return nullptr;
}

void UiEventSystem::PointerDown(Vec2 screen) {
  if (Button* old = _pressed.Get()) old->SetPressed(false);
  Button* b = ButtonOf(Raycast(screen));
  _pressed = Handle<Button>(b);
  if (b) b->SetPressed(true);
}

void UiEventSystem::PointerUp(Vec2 screen) {
  Button* held = _pressed.Get();
  _pressed = nullptr;
  if (!held) return;
  held->SetPressed(false);
  if (held->IsActiveAndEnabled() && ButtonOf(Raycast(screen)) == held) held->Click();
}

}  // namespace tb
