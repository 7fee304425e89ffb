/*
 * Refits interface containers when the screen's safe area changes and tells listeners about new
 * orientations and resolutions. The helpers share one static list and one record of the last seen
 * screen. Each joins the list on creation, and on update the oldest live one compares the world's
 * screen with that record. A changed safe area is applied to every live helper's container, while
 * the other two changes raise the static events.
 */
#include "game/flow/SafeAreaHelper.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "render/ui/Canvas.h"
#include "render/ui/RectTransform.h"
#include "render/ui/SafeArea.h"

#include <algorithm>

namespace tb {

SafeAreaHelper::ScreenEvent SafeAreaHelper::onOrientationChange;
SafeAreaHelper::ScreenEvent SafeAreaHelper::onResolutionChange;
bool SafeAreaHelper::_isLandscape = false;
std::vector<Handle<SafeAreaHelper>> SafeAreaHelper::helpers;
bool SafeAreaHelper::screenChangeVarsInitialized = false;
ScreenOrientation SafeAreaHelper::lastOrientation = ScreenOrientation::Portrait;
Vec2 SafeAreaHelper::lastResolution{0.0f};
Rect SafeAreaHelper::lastSafeArea;

void SafeAreaHelper::VisitFields(FieldVisitor& v) { v.Field("SafeAreaContainer", SafeAreaContainer); }

int SafeAreaHelper::ScreenEvent::Add(std::function<void()> listener) {
  _listeners.emplace_back(_nextId, std::move(listener));
  return _nextId++;
}

// An id that is not in the list removes nothing.
void SafeAreaHelper::ScreenEvent::Remove(int id) {
  std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
}

void SafeAreaHelper::ScreenEvent::Raise() const {
  // A copy: a listener may add or remove listeners.
  const auto listeners = _listeners;
  // A listener removed during the round still runs in it, and one added waits for the next.
  for (const auto& l : listeners) l.second();
}

namespace {
/// The live helpers in creation order (destroyed ones forgotten on the way).
std::vector<SafeAreaHelper*> Live(std::vector<Handle<SafeAreaHelper>>& list) {
  // Prunes the shared list itself, so its front is the oldest helper still alive.
  std::erase_if(list, [](const Handle<SafeAreaHelper>& h) { return !h; });
  std::vector<SafeAreaHelper*> out;
  for (const auto& h : list) out.push_back(h.Get());
  return out;
}
}  // namespace

void SafeAreaHelper::OnCreate() {
  if (std::find(helpers.begin(), helpers.end(), Handle<SafeAreaHelper>(this)) == helpers.end()) {
    helpers.emplace_back(this);
  }
  canvas = Handle<Canvas>(GetGameObject().GetComponent<Canvas>());
  rectTransform = Handle<RectTransform>(GetGameObject().GetComponent<RectTransform>());
  // An assigned container wins over a child called SafeArea. With neither, the helper stays in the
  // list but ApplySafeArea does nothing for it.
  if (SafeAreaContainer) {
    safeAreaTransform = SafeAreaContainer;
  } else if (Transform* child = GetTransform().Find("SafeArea")) {
    safeAreaTransform = Handle<RectTransform>(child->GetGameObject().GetComponent<RectTransform>());
  }
  if (!safeAreaTransform) Log::Error("Couldn't find safe area container on {0}", GetGameObject().Name());
  // Done by the first helper only. The record outlives the helpers, so a change that happens while
  // none is alive is noticed by the next one to update.
  if (!screenChangeVarsInitialized) {
    const ScreenState& screen = GetWorld().GetScreen();
    lastOrientation = screen.Orientation;
    lastResolution = Vec2(static_cast<float>(screen.Width), static_cast<float>(screen.Height));
    lastSafeArea = screen.SafeArea;
    screenChangeVarsInitialized = true;
  }
}

// When the front helper goes, the next oldest takes over watching the screen.
void SafeAreaHelper::OnDestroyed() {
  std::erase_if(helpers, [this](const Handle<SafeAreaHelper>& h) { return !h || h.Get() == this; });
}

void SafeAreaHelper::ApplySafeArea() {
  if (!safeAreaTransform) return;
  // The canvas on the helper's object gives the pixel rectangle; without one, the container's own.
  if (canvas) {
    SafeArea::Fit(*safeAreaTransform, *canvas);
  } else {
    SafeArea::Fit(*safeAreaTransform);
  }
}

void SafeAreaHelper::OnUpdate() {
  const std::vector<SafeAreaHelper*> live = Live(helpers);
  // One watcher is enough: if every helper compared, the first to see a change would already have
  // updated the shared record for the rest.
  if (live.empty() || live.front() != this) return;
  const ScreenState& screen = GetWorld().GetScreen();
  // Orientation goes first because its handler also stores the new size. Turning 1080 by 1920 into
  // 1920 by 1080 therefore raises the orientation event alone, as the size check below finds no
  // difference.
  if (screen.Orientation != lastOrientation) OrientationChanged();
  if (!(screen.SafeArea == lastSafeArea)) SafeAreaChanged();
  if (static_cast<float>(screen.Width) != lastResolution.x || static_cast<float>(screen.Height) != lastResolution.y) {
    ResolutionChanged();
  }
}

void SafeAreaHelper::OrientationChanged() {
  const ScreenState& screen = GetWorld().GetScreen();
  lastOrientation = screen.Orientation;
  lastResolution = Vec2(static_cast<float>(screen.Width), static_cast<float>(screen.Height));
  _isLandscape = screen.Orientation == ScreenOrientation::Landscape;
  onOrientationChange.Raise();
}

void SafeAreaHelper::SafeAreaChanged() {
  const Rect safe = GetWorld().GetScreen().SafeArea;
  if (safe == lastSafeArea) return;
  lastSafeArea = safe;
  for (SafeAreaHelper* helper : Live(helpers)) helper->ApplySafeArea();
}

void SafeAreaHelper::ResolutionChanged() {
  const ScreenState& screen = GetWorld().GetScreen();
  const Vec2 size(static_cast<float>(screen.Width), static_cast<float>(screen.Height));
  // Checked again here so that a direct call with an unchanged size raises no event.
  if (size == lastResolution) return;
  lastResolution = size;
  // Taken from the size rather than the reported orientation; a square screen counts as not
  // landscape.
  _isLandscape = screen.Width > screen.Height;
  onResolutionChange.Raise();
}

// Zero when no helper is alive or the oldest has no RectTransform.
Vec2 SafeAreaHelper::GetCanvasSize() {
  const std::vector<SafeAreaHelper*> live = Live(helpers);
  if (live.empty() || !live.front()->rectTransform) return Vec2(0.0f);
  return live.front()->rectTransform->Size();
}

Vec2 SafeAreaHelper::GetSafeAreaSize() {
  // Helpers without a container are passed over; if none has one, the whole canvas size is the
  // answer.
  for (SafeAreaHelper* helper : Live(helpers)) {
    if (helper->safeAreaTransform) return helper->safeAreaTransform->Size();
  }
  return GetCanvasSize();
}

}  // namespace tb
