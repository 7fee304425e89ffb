#include "game/core/GateComponent.h"

#include "engine/ComponentIndex.h"
#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/core/PrefabHolder.h"
#include "game/marble/MarbleComponent.h"
#include "physics/Collider.h"

#include <string>

namespace tb {

void GateComponent::VisitFields(FieldVisitor& v) {
  v.Field("Text", Text);
  v.Field("DoNotUpdateText", DoNotUpdateText);
  v.Field("MarbleGate", MarbleGate);
  v.Field("Addition", Addition);
}

std::string GateComponent::LabelFor(int addition) {
  // A negative value brings its own minus sign; only a gain gets a plus.
  return addition > 0 ? "+" + std::to_string(addition) : std::to_string(addition);
}

// Listed so that whoever reads the run (the autopilot) finds the gates without a scene walk.
void GateComponent::OnCreate() { GetWorld().Service<ComponentIndex>().Add(*this); }

void GateComponent::OnDestroyed() { GetWorld().Service<ComponentIndex>().Remove(*this); }

void GateComponent::OnFirstFrame() {
  if (DoNotUpdateText || !Text) return;
  Text->SetText(LabelFor(Addition));
}

void GateComponent::OnTriggerEnter(Collider& other) {
  // Riders apply gates from their own trigger handlers; the gate itself only acts on marbles.
  if (!MarbleGate) return;
  if (Addition > 0) {
    DuplicateMarble(other);
  } else if (Addition < 0) {
    DestroyMarble(other);
  }
}

// --- Marbles -----------------------------------------------------------------------------------
// Any positive marble gate copies each marble once, any negative one destroys each marble but
// the player's own: the value's size matters only to the label.

namespace {

constexpr float kCopyDelay = 0.015f;
constexpr float kDestroyDelay = 0.1f;

}  // namespace

void GateComponent::DuplicateMarble(Collider& other) {
  const Transform* parent = GetTransform().Parent();
  Handle<GameObject> piece(parent ? &const_cast<Transform*>(parent)->GetGameObject() : nullptr);
  MarbleComponent* marble = other.GetGameObject().GetComponent<MarbleComponent>();
  if (!marble) return;
  // Each marble is copied at most once by a gate piece; its copies are born remembering it too.
  if (marble->Duplicated() == piece) return;
  marble->SetDuplicated(piece);
  Handle<MarbleComponent> source(marble);
  OwnerTimers::Start(*this, kCopyDelay, [source, piece] {
    MarbleComponent* m = source.Get();
    if (!m || m->GetGameObject().IsDestroying()) return;
    MarbleComponent::InstantiateMarble(m->GetTransform().Position() + Vec3(0.0f, 1.0f, 0.0f), piece, m->MergeIndex());
  });
}

void GateComponent::DestroyMarble(Collider& other) {
  MarbleComponent* marble = other.GetGameObject().GetComponent<MarbleComponent>();
  if (!marble || marble->IsPlayer()) return;
  Handle<MarbleComponent> target(marble);
  OwnerTimers::Start(*this, kDestroyDelay, [this, target] {
    MarbleComponent* m = target.Get();
    if (!m || m->GetGameObject().IsDestroying()) return;
    const PrefabHolder* holder = PrefabHolder::Instance().Get();
    if (holder && holder->MarbleDestroyFX) {
      GetWorld().Instantiate(*holder->MarbleDestroyFX, m->GetTransform().Position() + Vec3(0.0f, 0.2f, 0.0f), IdentityQuat());
    }
    GetWorld().Destroy(m->GetGameObject());
  });
}

}  // namespace tb
