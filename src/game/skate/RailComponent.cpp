/*
 * Writes a log line when a skateboard starts or goes on touching the rail, and does nothing else.
 */
#include "game/skate/RailComponent.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "game/core/Tag.h"
#include "physics/Collider.h"
#include "physics/Collision.h"

namespace tb {

namespace {
// Only the first contact point decides; without contacts, or without a collider there, it counts
// as no board.
bool IsBoardContact(const Collision& collision) {
  if (collision.Contacts.empty()) return false;
  const Collider* board = collision.Contacts.front().OtherCollider;
  return board && board->GetGameObject().CompareTag(R::Tag::Skate);
}
}  // namespace

void RailComponent::OnContactEnter(const Collision& collision) {
  if (IsBoardContact(collision)) Log::Info("Enter: {}", GetGameObject().Name());
}

void RailComponent::OnContactStay(const Collision& collision) {
  if (IsBoardContact(collision)) Log::Info("Stay: {}", GetGameObject().Name());
}

}  // namespace tb
