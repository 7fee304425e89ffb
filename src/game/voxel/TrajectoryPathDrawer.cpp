/*
 * Simulates a flight step by step and writes the sampled positions into a line renderer. The line
 * starts switched off, and DrawPath does nothing until Activate or FadeColor has enabled it. The
 * simulation moves in three dimensions, but its bounce and stop tests are 2D raycasts in the x-y
 * plane. Between draws, OnUpdate scrolls the texture of the line's material for as long as the
 * line is enabled.
 */
#include "game/voxel/TrajectoryPathDrawer.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "physics/Physics.h"
#include "physics/Physics2D.h"
#include "render/LineRenderer.h"
#include "render/Material.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
constexpr float kFadedAlpha = 0.25f;
constexpr float kStillSpeed = 0.00001f;
}  // namespace

void TrajectoryPathDrawer::VisitFields(FieldVisitor& v) {
  v.Field("DoNotUseGravity", DoNotUseGravity);
  v.Field("Resolution", Resolution);
  v.Field("StepMultiplier", StepMultiplier);
  v.Field("ScrollUV", ScrollUV);
  v.Field("Bounce", Bounce);
  v.Field("BounceLayers", BounceLayers);
  v.Field("StopLayers", StopLayers);
  v.Field("BounceVelocityMultiplier", BounceVelocityMultiplier);
  v.Field("HitPointIndicatorPrefab", HitPointIndicatorPrefab);
  v.Field("HitPointIndicatorSize", HitPointIndicatorSize);
}

void TrajectoryPathDrawer::OnCreate() {
  _line = GetGameObject().GetComponent<LineRenderer>();
  if (_line) _mat = &_line->GetMaterialInstance();
  // The marker doesn't exist yet at this point, so this only switches the line off.
  Activate(false);
}

void TrajectoryPathDrawer::Activate(bool activate) {
  if (_line) _line->SetEnabled(activate);
  if (_hitPointIndicator) _hitPointIndicator->SetActive(activate);
}

void TrajectoryPathDrawer::OnDisable() {
  if (_hitPointIndicator) _hitPointIndicator->SetActive(false);
}

void TrajectoryPathDrawer::FadeColor(bool fade, float duration) {
  if (!_line) return;
  if (!_line->Enabled()) _line->SetEnabled(true);
  if (!_mat) return;
  Material* mat = _mat;
  // The tween belongs to this component; the material instance lives as long as the line.
  TweenColorAlpha(*this, [mat] { return mat->Color; }, [mat](Color c) { mat->Color = c; }, fade ? kFadedAlpha : 1.0f, duration)
      .SetEase(Ease::Linear);
}

// The marker is made at the first call, even one that hides it, and reused afterwards. Scaling it
// only at creation keeps HitPointIndicatorSize from being multiplied in again on each draw.
void TrajectoryPathDrawer::PlaceHitPointIndicator(Vec3 position, bool show) {
  if (!HitPointIndicatorPrefab) return;
  if (!_hitPointIndicator) {
    GameObject& made = GetWorld().Instantiate(*HitPointIndicatorPrefab);
    Transform& t = made.GetTransform();
    t.SetLocalScale(t.LocalScale() * HitPointIndicatorSize);
    _hitPointIndicator = Handle<GameObject>(&made);
  }
  _hitPointIndicator->GetTransform().SetPosition(position);
  _hitPointIndicator->SetActive(show);
}

void TrajectoryPathDrawer::DrawPath(Vec3 startPosition, Vec3 velocity) {
  if (!_line) {
    _line = GetGameObject().GetComponent<LineRenderer>();
    if (_line && !_mat) _mat = &_line->GetMaterialInstance();
  }
  if (!_line || !_line->Enabled()) return;

  // A multiplier below one would divide by zero: such a path takes every step.
  const int every = std::max(StepMultiplier, 1);
  // Rounded up to match the steps written below: 20 steps with a multiplier of 2 give 10 points,
  // and 21 steps give 11, for steps 0, 2, up to 20.
  const int count = static_cast<int>(std::ceil(static_cast<float>(Resolution) / static_cast<float>(every)));
  _line->SetPositionCount(std::max(count, 0));
  // Comes before the early return, so a path with no steps still hides the marker as well as
  // emptying the line.
  PlaceHitPointIndicator(Vec3(0.0f), false);
  if (Resolution < 1) return;

  Vec3 p = startPosition, v = velocity;
  bool bounced = false;
  int index = 0;
  const float dt = Time::FixedDeltaTime();
  const Vec3 g = Physics::Gravity();
  for (int i = 0; i < Resolution; ++i) {
    // The position is recorded before it advances, so the first line point is exactly
    // startPosition.
    if (i % every == 0) _line->SetPosition(index++, p);
    if (!DoNotUseGravity) {
      // The flight is drawn in the 2D world's plane: the depth keeps its speed.
      v.x += g.x * dt;
      v.y += g.y * dt;
    }
    if (Bounce && !bounced && BounceLayers.Value != 0) {
      const float speed = glm::length(v);
      // The trigger setting is shared by all 2D queries, so it is put back right after the cast.
      // The stop test below runs under whatever setting was in force before.
      const bool hitTriggers = Physics2D::QueriesHitTriggers();
      Physics2D::SetQueriesHitTriggers(false);
      const auto hit = Physics2D::Raycast(Vec2(p.x, p.y), Vec2(v.x, v.y), speed * dt, BounceLayers);
      Physics2D::SetQueriesHitTriggers(hitTriggers);
      if (hit) {
        const Vec2 n = hit->Normal;
        // A body almost at rest gets a zero direction instead of a division by zero.
        const Vec2 d = speed > kStillSpeed ? Vec2(v.x, v.y) / speed : Vec2(0.0f);
        // Mirrors the direction at the surface: d = (0.6, -0.8) on a floor with n = (0, 1) has a
        // dot product of -0.8 and becomes (0.6, 0.8). At speed 10 and a multiplier of 0.7 the new
        // velocity is (4.2, 5.6, 0), so any depth speed ends here.
        const Vec2 r = d - 2.0f * glm::dot(d, n) * n;
        const float kept = speed * BounceVelocityMultiplier;
        v = Vec3(r.x * kept, r.y * kept, 0.0f);
        bounced = true;
      }
    }
    // Tested with the velocity after a bounce, over the distance of this one step. On a hit the
    // loop ends before p moves past the obstacle.
    if (StopLayers.Value != 0 && Physics2D::Raycast(Vec2(p.x, p.y), Vec2(v.x, v.y), glm::length(v) * dt, StopLayers)) {
      Log::Info("Stop");
      break;
    }
    p += v * dt;
  }
}

void TrajectoryPathDrawer::OnUpdate() {
  if (!_line || !_line->Enabled() || !_mat) return;
  const Vec2 step = ScrollUV * Time::DeltaTime();
  _mat->TextureOffset += step;
  // The main texture is read back by its name and advanced once more: a material whose main
  // texture is "_MainTex" scrolls at twice ScrollUV, as the scenes are tuned for.
  _mat->SetTextureOffset(Material::MainTextureProperty, _mat->GetTextureOffset(Material::MainTextureProperty) + step);
}

}  // namespace tb
