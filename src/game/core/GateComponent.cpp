#include "game/core/GateComponent.h"

#include "engine/ComponentIndex.h"
#include "engine/GameObject.h"
#include "engine/World.h"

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
// MARBLE SEAM: the marble runner's MarbleComponent is not in the game yet, so no collider can
// carry a marble and these two do nothing. When it arrives they become:
//   DuplicateMarble: gate piece = this object's parent; the entering collider's own object must
//     carry a MarbleComponent whose Duplicated is not already the gate piece; set Duplicated to
//     the gate piece; after 0.015 s (an owner timer on this gate), if the marble still exists,
//     MarbleComponent::InstantiateMarble(marble position + 1 up, gate piece, its MergeIndex).
//   DestroyMarble: the entering object's MarbleComponent must not be the player's (IsPlayer);
//     after 0.1 s (owner timer on this gate), if it still exists, PrefabHolder's MarbleDestroyFX
//     at its position + 0.2 up (no rotation), then destroy the marble's object.

void GateComponent::DuplicateMarble(Collider& /*other*/) {}

void GateComponent::DestroyMarble(Collider& /*other*/) {}

}  // namespace tb
