#include "bot/Bot.h"

#include "engine/World.h"
#include "game/flow/UIHandler.h"
#include "render/ui/Button.h"
#include "render/ui/RectTransform.h"
#include "render/ui/UiEventSystem.h"

namespace tb {

namespace {

bool Below(const GameObject& object, const Handle<GameObject>& screen) {
  const GameObject* top = screen.Get();
  if (!top) return false;
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) {
    if (&t->GetGameObject() == top) return true;
  }
  return false;
}

Vec2 Centre(const Rect& r) { return {r.X + r.Width * 0.5f, r.Y + r.Height * 0.5f}; }

}  // namespace

Button* Bot::VisibleButton() const {
  const UIHandler* screens = _perception.Scene().Screens();
  UiEventSystem* ui = _world.FindService<UiEventSystem>();
  for (Button* button : _perception.Scene().Buttons()) {
    if (!button->Interactable || !button->IsActiveAndEnabled()) continue;
    const auto* rect = button->GetGameObject().GetComponent<RectTransform>();
    if (!rect) continue;
    // Only the end screens' buttons end a level's screen; a switch elsewhere (sound) is left
    // alone, and a button under another card would not take the tap.
    if (screens && !Below(button->GetGameObject(), screens->FailureScreen) && !Below(button->GetGameObject(), screens->CompleteScreen)) {
      continue;
    }
    if (ui && UiEventSystem::ButtonOf(ui->Raycast(Centre(rect->ScreenRect()))) != button) continue;
    return button;
  }
  return nullptr;
}

bool Bot::TapToStart(InputState& input, double now) {
  const UIHandler* screens = _perception.Scene().Screens();
  if (!screens || !screens->WaitingForFirstTouch()) {
    _startSeenAt = -1.0;
    return false;
  }
  _finger.Lift(input);
  if (_startSeenAt < 0.0) _startSeenAt = now;
  if (now - _startSeenAt >= static_cast<double>(TapDelay)) {
    // The middle of the screen, where the finger steers from: no button is there.
    const ScreenState& screen = _world.GetScreen();
    _finger.Tap(input, {0.5f * static_cast<float>(screen.Width), _finger.ViewportY * static_cast<float>(screen.Height)});
    _startSeenAt = now;
  }
  return true;
}

void Bot::OnEndOfFrame() {
  InputState& input = _world.GetInput();
  const double now = _world.GetClock().TimeSinceStart;
  if (Paused) {
    _finger.Lift(input);
    return;
  }

  _perception.Scene().Refresh(_world);
  if (TapToStart(input, now)) return;
  if (OnlyStart) {
    _finger.Lift(input);
    return;
  }
  if (Button* button = VisibleButton()) {
    _finger.Lift(input);
    if (_buttonSeenAt < 0.0) _buttonSeenAt = now;
    if (now - _buttonSeenAt >= static_cast<double>(TapDelay)) {
      const Rect r = button->GetGameObject().GetComponent<RectTransform>()->ScreenRect();
      _finger.Tap(input, {r.X + r.Width * 0.5f, r.Y + r.Height * 0.5f});
      _buttonSeenAt = now;  // look again before another tap
    }
    return;
  }
  _buttonSeenAt = -1.0;
  if (_skater.Drive(_world, _finger)) return;
  if (_marble.Drive(_world, _finger)) return;

  const bool cube = CubePlanner::Applies();
  _view = cube ? _cubePlanner.Look(_world, now) : _perception.Look(_world, now);
  if (!_view.HasRider) {
    _finger.Lift(input);
    return;
  }
  _plan = cube ? _cubePlanner.Decide(_view) : _planner.Decide(_view);
  // At the end of a voxel level the drag slides the rider sideways to line up the shot.
  if (!cube) {
    if (const std::optional<float> offset = _aimPlanner.WantedOffset(_world)) {
      _plan.OnRails = true;
      _plan.WantedLateral = *offset;
    }
  }
  if (_plan.OnRails) {
    _finger.Steer(input, _world.GetScreen(), _view.RiderLateral, _plan.WantedLateral, RailsGain, 0.05f);
  } else {
    _finger.Steer(input, _world.GetScreen(), _view.RiderAngle, _plan.WantedAngle, TubeGain, 0.75f);
  }
}

}  // namespace tb
