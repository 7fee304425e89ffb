#include "game/skate/ObstacleComponent.h"

#include "engine/ComponentIndex.h"
#include "engine/Random.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/skate/SkateTubeController.h"
#include "physics/Collision.h"
#include "physics/Rigidbody.h"

namespace tb {

namespace {
// How the loose pieces fly when the rider crashes in.
constexpr float kBurstForce = 10.0f;
constexpr float kBurstRadius = 10.0f;
constexpr float kBurstUpwards = 1.0f;
constexpr float kBurstSpin = 0.1f;
}  // namespace

void ObstacleComponent::VisitFields(FieldVisitor& v) {
  v.Field("DestroyAfterTrigger", DestroyAfterTrigger);
  v.Field("FractureObject", FractureObject);
  v.Field("SkateReduction", SkateReduction);
}

// Listed so that whoever reads the run (the autopilot) finds the obstacles without a scene walk.
void ObstacleComponent::OnCreate() { GetWorld().Service<ComponentIndex>().Add(*this); }

void ObstacleComponent::OnDestroyed() { GetWorld().Service<ComponentIndex>().Remove(*this); }

void ObstacleComponent::OnContactEnter(const Collision& collision) {
  if (_triggered) return;
  // Only the player's rider: AI riders carry the Player tag too, but no SkateTubeController.
  Rigidbody* body = collision.OtherRigidbody;
  if (!body || !body->GetGameObject().CompareTag(R::Tag::Player)) return;
  SkateTubeController* player = body->GetGameObject().GetComponent<SkateTubeController>();
  if (!player) return;
  _triggered = true;
  MessageBusStatic::Bus().Send(GameEvents::ObstacleHit{});

  if (GameObject* pieces = FractureObject.Get()) {
    const Vec3 centre = collision.Contacts.empty() ? GetTransform().Position() : collision.Contacts.front().Point;
    pieces->SetActive(true);
    for (Rigidbody* piece : pieces->GetComponentsInChildren<Rigidbody>()) {
      // Loose in the scene, so that destroying the obstacle leaves them flying.
      piece->GetTransform().SetParent(nullptr, true);
      piece->AddExplosionForce(kBurstForce, centre, kBurstRadius, kBurstUpwards, ForceMode::Impulse);
      piece->AddTorque(Random::InsideUnitSphere() * kBurstSpin, ForceMode::Impulse);
    }
  }

  if (player->Use2048) {
    player->Handle2048(-1, true);
  } else {
    player->GrowSkate(-SkateReduction, false);
  }

  if (DestroyAfterTrigger) GetWorld().Destroy(GetGameObject());
}

}  // namespace tb
