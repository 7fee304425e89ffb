#pragma once
// Shows the spline skater where a hop would take him before he makes it: once he rides near
// the edge of what the track allows (close to an angle limit, or to the edge of a flat
// track), the path of the hop's glide is drawn from where the hop ends, bright down to the
// landing spot when a Tube surface lies on it, faint when he would glide into nothing.
// A reader (the autopilot) that asks for both sides gets both worked out every frame it
// says it will read them; without a reader both are worked out every frame. The casts are
// long (four seconds of glide), so the frames nobody reads them are spared.

#include "engine/Component.h"
#include "engine/Math.h"

#include <functional>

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
  /// last frame; `at` gets the spot. False for a side not worked out that frame (see SetReader).
  bool LandsOn(bool right, Vec3* at = nullptr) const;
  /// Hands the preview a reader, asked at every late update whether it will read LandsOn of
  /// both sides this frame: both are worked out then, else only the side shown. An empty one
  /// puts back the default (both every frame).
  void SetReader(std::function<bool()> willRead) { _reader = std::move(willRead); }
  bool HasReader() const { return static_cast<bool>(_reader); }
  /// Whether both sides were worked out at the last late update (or since, by WorkOutBoth).
  bool WorkedOutBoth() const { return _bothWorkedOut; }
  /// Works out both sides now, for a reader that did not expect to read them this frame.
  void WorkOutBoth();
  /// The side shown last frame (none while nothing is shown).
  bool Showing() const { return _showing; }
  bool ShowingRight() const { return _showRight; }

  /// Where the glide from `start` with `velocity` meets a Tube surface within `seconds`,
  /// ignoring the colliders of `self`'s body. False without one, or when a fail volume or
  /// another solid comes first.
  static bool FindLanding(Vec3 start, Vec3 velocity, float seconds, const GameObject* self, Vec3& at, float& time);

 private:
  void Hide();
  /// Casts the glide of the sides asked for (all when `only` is negative) from where the hop
  /// would end now; false without a skater to hop. `start` and `time` get each side's own.
  bool Cast(int only, Vec3 (&start)[2], Vec3& forward, float (&time)[2]);

  std::function<bool()> _reader;
  bool _bothWorkedOut = false;
  bool _lands[2] = {false, false};
  Vec3 _landing[2] = {Vec3(0.0f), Vec3(0.0f)};
  bool _showing = false;
  bool _showRight = false;
  int _faded = -1;  ///< -1 unknown, 0 bright, 1 faint
};

}  // namespace tb
