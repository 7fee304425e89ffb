// The closest-call measure: the distance from a point to a fail volume's box, with the box
// moved, turned and scaled as a level places it.

#include "app/LevelRunTracker.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/BoxCollider.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(LevelRunTracker, DistanceToAPlacedBox) {
  World world;
  GameObject& volume = world.CreateObject("Spikes");
  volume.GetTransform().SetPosition(Vec3(10.0f, 0.0f, 0.0f));
  volume.GetTransform().SetRotation(AngleAxis(90.0f, Axis::Up));  // local x now along world -z
  volume.GetTransform().SetLocalScale(Vec3(2.0f));
  auto& box = volume.AddComponent<BoxCollider>();
  box.SetSize(Vec3(2.0f, 1.0f, 4.0f));  // in the world: 8 along x, 2 high, 4 along z
  box.SetCenter(Vec3(0.0f, 0.5f, 0.0f));  // its centre 1 above the object
  struct Case {
    const char* What;
    Vec3 Point;
    float Distance;
  };
  const Case cases[] = {
      {"the centre", Vec3(10.0f, 1.0f, 0.0f), 0.0f},
      {"inside, near a corner", Vec3(13.9f, 1.9f, 1.9f), 0.0f},
      {"beyond the far end along x", Vec3(15.0f, 1.0f, 0.0f), 1.0f},
      {"beside it along z", Vec3(10.0f, 1.0f, -5.0f), 3.0f},
      {"above it", Vec3(12.0f, 4.5f, 1.0f), 2.5f},
      {"off a corner", Vec3(17.0f, 1.0f, 6.0f), 5.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(LevelRunTracker::DistanceToBox(box, c.Point), c.Distance, 1e-4f) << c.What;
}

}  // namespace
}  // namespace tb
