#include "game/marble/MagnetComponent.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/marble/MarbleComponent.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"

namespace tb {

void MagnetComponent::VisitFields(FieldVisitor& v) {
  v.Field("MagnetLayer", MagnetLayer);
  v.Field("MagnetRadius", MagnetRadius);
  v.Field("MagnetForce", MagnetForce);
}

void MagnetComponent::OnCreate() { _gm = GameManager::Instance(); }

void MagnetComponent::OnPhysicsStep() {
  if (!GameUtils::IsPlaying(_gm)) return;
  const float dt = Time::DeltaTime();
  for (Collider* collider : Physics::OverlapSphere(GetTransform().Position(), MagnetRadius, MagnetLayer)) {
    MarbleComponent* marble = collider->GetGameObject().GetComponent<MarbleComponent>();
    if (!marble || !marble->CanMagnet() || marble->Dropped()) continue;
    Rigidbody* rb = marble->RB();
    if (!rb) continue;
    // Read afresh for every marble: the pull is a spring towards where the magnet is now.
    const Vec3 v = GetTransform().Position() - rb->Position();
    const float length = glm::length(v);
    const Vec3 direction = length < 0.00001f ? Vec3(0.0f) : v / length;
    rb->AddForce(direction * (MagnetForce * dt * length), ForceMode::Force);
  }
}

}  // namespace tb
