#include "bot/Bot.h"

#include "engine/World.h"
#include "render/ui/Button.h"
#include "render/ui/RectTransform.h"

namespace tb {

Button* Bot::VisibleButton() const {
  for (Button* button : _perception.Scene().Buttons()) {
    if (button->Interactable && button->IsActiveAndEnabled() && button->GetGameObject().GetComponent<RectTransform>()) return button;
  }
  return nullptr;
}

void Bot::OnEndOfFrame() {
  InputState& input = _world.GetInput();
  const double now = _world.GetClock().TimeSinceStart;
  if (Paused) {
    _finger.Lift(input);
    return;
  }

  _perception.Scene().Refresh(_world);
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
