// The autopilot's kept lists of a piece's colliders answer as a search of the piece's active
// children does, frame after frame, while colliders are switched off, objects hidden and
// shown, colliders added and destroyed, and children moved between pieces.

#include "bot/ColliderLists.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "physics/BoxCollider.h"
#include "physics/SphereCollider.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tb {
namespace {

TEST(ColliderLists, AnswerAsTheSearchDoesWhileThePiecesChange) {
  Log::SetEchoToConsole(false);
  World world;
  // Piece has a box of its own and a sphere two levels down, on Part. Hiding or moving Visual
  // therefore changes what Piece should list without touching the sphere's own object.
  GameObject& piece = world.CreateObject("Piece");
  piece.AddComponent<BoxCollider>();
  GameObject& visual = world.CreateObject("Visual", &piece.GetTransform());
  GameObject& part = world.CreateObject("Part", &visual.GetTransform());
  part.AddComponent<SphereCollider>();
  GameObject& other = world.CreateObject("Other");
  other.AddComponent<BoxCollider>();

  // One instance serves all the steps, so an entry left over from an earlier state would show up
  // as a difference.
  ColliderLists lists;
  // Both pieces are compared after each change, since moving a child alters two lists at once.
  // Vector equality also checks the order.
  const auto expectSame = [&](const std::string& what) {
    for (const GameObject* o : {&piece, &other}) {
      std::vector<const Collider*> expected, kept;
      for (const Collider* c : o->GetComponentsInChildren<Collider>()) {
        // The search result is filtered here, as a switched-off collider must not be in the kept
        // list.
        if (c->Enabled()) expected.push_back(c);
      }
      lists.Of(world, *o, kept);
      EXPECT_EQ(kept, expected) << what << ", " << o->Name();
    }
  };
  // The steps build on each other, so their order matters. By the time Visual moves it carries a
  // box, leaving Piece with one collider and Other with two.
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"as made", [] {}},
      {"a collider switched off", [&] { piece.GetComponent<BoxCollider>()->SetEnabled(false); }},
      {"switched on again", [&] { piece.GetComponent<BoxCollider>()->SetEnabled(true); }},
      {"a child hidden", [&] { visual.SetActive(false); }},
      {"shown again", [&] { visual.SetActive(true); }},
      {"the piece hidden", [&] { piece.SetActive(false); }},
      {"the piece shown", [&] { piece.SetActive(true); }},
      {"a collider added below", [&] { visual.AddComponent<BoxCollider>(); }},
      {"a collider destroyed", [&] { world.Destroy(*part.GetComponent<SphereCollider>()); }},
      {"a child moved to the other piece", [&] { visual.GetTransform().SetParent(&other.GetTransform()); }},
      {"an object destroyed", [&] { world.Destroy(visual); }},
  };
  for (const auto& [what, change] : steps) {
    change();
    // Checked before and after the frame, so the lists must agree both at the moment of the change
    // and once the world has processed it.
    expectSame(what + ", in its frame");
    world.Frame(0.02f);
    expectSame(what + ", a frame on");
  }
  Log::SetEchoToConsole(true);
}

}  // namespace
}  // namespace tb
