#pragma once
// Rides the demo's track: moves its object along the track, turns the rider round the tube
// with the finger, draws the path ahead, sets off confetti now and then; Escape quits.

#include "engine/Component.h"
#include "engine/SplineComponent.h"
#include "render/LineRenderer.h"
#include "render/ParticleSystem.h"
#include "render/ui/Image.h"
#include "render/ui/RectTransform.h"


namespace tb {

class DemoRide : public Component {
 public:
  TB_COMPONENT(DemoRide)

  float Speed = 8.0f;            ///< units per second along the track
  float SideSpeed = 240.0f;      ///< degrees per screen width dragged
  float MaxAngle = 75.0f;
  float RiderRadius = 5.95f;     ///< how far from the track the rider's feet are
  float BurstEvery = 2.0f;       ///< seconds between confetti bursts
  float ScrollSpeed = -2.5f;     ///< path texture offset per second
  Handle<SplineComponent> Track;
  Handle<Transform> Rotator;     ///< carries the rider's angle as its local z rotation
  Handle<LineRenderer> Path;
  Handle<ParticleSystem> Confetti;
  Handle<RectTransform> SafeArea; ///< fitted to the screen's safe area on the first frame
  Handle<Image> BoostBar;        ///< fills over BoostFillTime; a full bar can be spent
  float BoostFillTime = 2.0f;
  float BoostSpeed = 2.0f;       ///< speed times this while boosting

  float Angle() const { return _angle; }

  /// Spends a full boost bar: a burst of speed and confetti.
  void Boost();
  bool Call(std::string_view method) override;

  void OnFirstFrame() override;
  void OnUpdate() override;
  void VisitFields(FieldVisitor& v) override;

 private:
  Vec3 OnWall(float distance, float angle, float lift) const;
  void Burst(float ahead);

  float _distance = 4.0f;
  float _angle = 0.0f;
  float _lastX = 0.0f;
  float _time = 0.0f;
  float _nextBurst = 0.5f;
  float _boost = 0.0f;
  float _boosting = 0.0f;
};

}  // namespace tb
