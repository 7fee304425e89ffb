#include "game/marble/MagnetComponent.h"

#include "engine/Clock.h"
#include "engine/ComponentIndex.h"
#include "engine/World.h"
#include "engine/GameObject.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/marble/MarbleComponent.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

namespace tb {

void MagnetComponent::VisitFields(FieldVisitor& v) {
  v.Field("MagnetLayer", MagnetLayer);
  v.Field("MagnetRadius", MagnetRadius);
  v.Field("MagnetForce", MagnetForce);
  v.Field("MagnetDamping", MagnetDamping);
}

void MagnetComponent::OnCreate() { _gm = GameManager::Instance(); }

bool MagnetComponent::MeasureMarbles(Vec3 here, std::vector<Rigidbody*>& pulled) const {
  const ComponentIndex* index = GetWorld().FindService<ComponentIndex>();
  if (!index) return false;
  const bool triggers = Physics::QueriesHitTriggers();
  for (MarbleComponent* marble : index->Find<MarbleComponent>()) {
    if (!marble->CanMagnet() || marble->Dropped()) continue;
    const GameObject& object = marble->GetGameObject();
    if (!MagnetLayer.Contains(object.Layer())) continue;
    const SphereCollider* sphere = nullptr;
    if (!marble->SingleSphere(sphere)) return false;
    if (!sphere || sphere->IsDestroying() || !sphere->Enabled() || (sphere->IsTrigger() && !triggers)) continue;
    Rigidbody* rb = marble->RB();
    if (!rb) continue;
    const Transform& t = sphere->GetTransform();
    const Vec3 s = glm::abs(t.LossyScale());
    const float radius = sphere->Radius() * std::max({s.x, s.y, s.z});
    if (glm::distance(here, t.TransformPoint(sphere->Center())) <= MagnetRadius + radius) pulled.push_back(rb);
  }
  return true;
}

void MagnetComponent::QueryMarbles(Vec3 here, std::vector<Rigidbody*>& pulled) const {
  for (Collider* collider : Physics::OverlapSphere(here, MagnetRadius, MagnetLayer)) {
    MarbleComponent* marble = collider->GetGameObject().GetComponent<MarbleComponent>();
    if (!marble || !marble->CanMagnet() || marble->Dropped()) continue;
    if (Rigidbody* rb = marble->RB()) pulled.push_back(rb);
  }
}

void MagnetComponent::OnPhysicsStep() {
  const Vec3 here = GetTransform().Position();
  const float dt = Time::DeltaTime();
  // The magnet's own velocity over the last step: the damper works on the marbles' motion
  // relative to it, so that the group keeps the ball's pace instead of being held back.
  const Vec3 magnetVelocity = _hasLast && dt > 0.0f ? (here - _lastPosition) / dt : Vec3(0.0f);
  _lastPosition = here;
  _hasLast = true;
  if (!GameUtils::IsPlaying(_gm)) return;
  // Every marble the game makes has one sphere collider: those are measured here, which
  // costs a fraction of the overlap query that would find the same ones.
  _pulled.clear();
  if (!MeasureMarbles(here, _pulled)) {
    _pulled.clear();
    QueryMarbles(here, _pulled);
  }
  // The spring's stiffness per unit of distance, as the pull below applies it.
  const float stiffness = MagnetForce * dt;
  for (Rigidbody* rb : _pulled) {
    // Read afresh for every marble: the pull is a spring towards where the magnet is now.
    const Vec3 v = GetTransform().Position() - rb->Position();
    const float length = glm::length(v);
    const Vec3 direction = length < 0.00001f ? Vec3(0.0f) : v / length;
    Vec3 force = direction * (MagnetForce * dt * length);
    if (MagnetDamping > 0.0f && stiffness > 0.0f) {
      const float damping = 2.0f * MagnetDamping * std::sqrt(stiffness * rb->Mass());
      // Along the spring only, as a damper beside a spring works: it stops the marble swinging
      // to and fro through the magnet without pressing it sideways into the walls.
      force += direction * (glm::dot(magnetVelocity - rb->Velocity(), direction) * damping);
    }
    rb->AddForce(force, ForceMode::Force);
  }
}

}  // namespace tb
