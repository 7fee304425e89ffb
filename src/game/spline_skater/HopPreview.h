#pragma once
// Shows the spline skater where a hop would take him before he makes it: once he rides near
// the edge of what the track allows (close to an angle limit, or to the edge of a flat
// track), the path of the hop's glide is drawn from where the hop ends, bright down to the
// landing spot when a Tube surface lies on it, faint when he would glide into nothing.
// Both sides are worked out every frame so that anyone reading the screen (the player, the
// autopilot) can tell whether a hop to either side lands.

#include "engine/Component.h"
#include "engine/Math.h"

namespace tb {

class PlayerController2;
class TrajectoryPathDrawer;

class HopPreview : public Component {
 public:
  TB_COMPONENT(HopPreview)

  Handle<PlayerController2> Skater;
  Handle<TrajectoryPathDrawer> Path;  ///< on an object with a LineRenderer
  Handle<Transform> LandingMarker;    ///< put on the landing spot; hidden without one
  float ShowWithinDegrees = 25.0f;    ///< turning track: shown this close to a limit
  float ShowWithinShare = 0.3f;       ///< flat track: shown this share of the half width from the edge
  float MaxGlideSeconds = 4.0f;       ///< a landing further away than this glide counts as none
  float FadeTime = 0.15f;

  void VisitFields(FieldVisitor& v) override;
  void OnLateUpdate() override;

  /// Whether a hop to that side, glided straight on, comes down on a Tube surface, as of the
  /// last frame; `at` gets the spot.
  bool LandsOn(bool right, Vec3* at = nullptr) const;
  /// The side shown last frame (none while nothing is shown).
  bool Showing() const { return _showing; }
  bool ShowingRight() const { return _showRight; }

  /// Where the glide from `start` with `velocity` meets a Tube surface within `seconds`,
  /// ignoring the colliders of `self`'s body. False without one, or when a fail volume or
  /// another solid comes first.
  static bool FindLanding(Vec3 start, Vec3 velocity, float seconds, const GameObject* self, Vec3& at, float& time);

 private:
  void Hide();

  bool _lands[2] = {false, false};
  Vec3 _landing[2] = {Vec3(0.0f), Vec3(0.0f)};
  bool _showing = false;
  bool _showRight = false;
  int _faded = -1;  ///< -1 unknown, 0 bright, 1 faint
};

}  // namespace tb
