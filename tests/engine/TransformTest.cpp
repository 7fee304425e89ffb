/*
 * Checks how a transform's local pose, its parents and its world pose fit together. Each test
 * builds a small hierarchy in a fresh world, sets poses through local or world setters and reads
 * them back through the other side. The cases cover cached world poses under a moving parent,
 * reparenting, lookup by index and path, and the direction helpers.
 */
#include "engine/World.h"

#include <gtest/gtest.h>

#include "VecExpect.h"

namespace tb {
namespace {

struct TransformTest : testing::Test {
  World world;
  Transform& Make(const char* name, Transform* parent = nullptr) { return world.CreateObject(name, parent).GetTransform(); }
};

TEST_F(TransformTest, WorldPoseComposesThroughParents) {
  Transform& root = Make("root");
  Transform& child = Make("child", &root);
  root.SetPosition({10, 0, 0});
  root.SetEulerAngles({0, 90, 0});
  root.SetLocalScale(Vec3(2));
  child.SetLocalPosition({0, 0, 1});
  // The child's local +Z is the root's forward, which points along world +X, twice as long.
  ExpectVecNear(child.Position(), {12, 0, 0});
  ExpectVecNear(child.Forward(), {1, 0, 0});
  ExpectVecNear(child.LossyScale(), Vec3(2));
  // Setting a world position goes back through the parent: the offset from the root is 5 up, the
  // turn about Y leaves it alone, and the scale of 2 halves it to 2.5.
  child.SetPosition({10, 5, 0});
  ExpectVecNear(child.LocalPosition(), {0, 2.5f, 0});
  ExpectVecNear(root.InverseTransformPoint(root.TransformPoint({1, 2, 3})), {1, 2, 3});
}

TEST_F(TransformTest, MovingAParentMovesCachedChildren) {
  Transform& root = Make("root");
  Transform& child = Make("child", &root);
  Transform& grandchild = Make("grandchild", &child);
  grandchild.SetLocalPosition({1, 0, 0});
  ExpectVecNear(grandchild.Position(), {1, 0, 0});  // fills the caches
  // Taken after the read above, so the caches are filled and the next change has to be noticed as
  // a new one.
  const uint64_t before = grandchild.ChangeVersion();
  root.SetPosition({0, 3, 0});
  root.SetPosition({0, 4, 0});  // second change while the subtree is still unread
  EXPECT_NE(grandchild.ChangeVersion(), before);
  ExpectVecNear(grandchild.Position(), {1, 4, 0});
  const uint64_t seen = grandchild.ChangeVersion();
  // The change is in the middle of the chain this time. The sum is (0, 4, 0) + (0, 0, 1) + (1, 0,
  // 0).
  child.SetLocalPosition({0, 0, 1});
  EXPECT_NE(grandchild.ChangeVersion(), seen);
  ExpectVecNear(grandchild.Position(), {1, 4, 1});
}

TEST_F(TransformTest, ReparentKeepsWorldPoseOrLocalPose) {
  Transform& a = Make("a");
  Transform& b = Make("b");
  Transform& item = Make("item");
  a.SetPosition({5, 0, 0});
  a.SetEulerAngles({0, 0, 90});
  b.SetPosition({0, 0, -3});
  b.SetLocalScale(Vec3(0.5f));
  item.SetPosition({1, 1, 1});
  item.SetEulerAngles({10, 20, 30});

  // With true the world pose is kept, so the local pose is worked out anew under the turned
  // parent.
  ASSERT_TRUE(item.SetParent(&a, true));
  ExpectVecNear(item.Position(), {1, 1, 1});
  ExpectVecNear(item.Forward(), Euler(10, 20, 30) * Axis::Forward);
  EXPECT_EQ(item.Parent(), &a);
  EXPECT_EQ(a.ChildCount(), 1);

  const Vec3 local = item.LocalPosition();
  // With false the local numbers stay and the item jumps in the world to where the new parent puts
  // them.
  ASSERT_TRUE(item.SetParent(&b, false));
  ExpectVecNear(item.LocalPosition(), local);
  ExpectVecNear(item.Position(), b.TransformPoint(local));
  EXPECT_EQ(a.ChildCount(), 0);

  // A parent inside its own subtree is refused.
  Transform& inner = Make("inner", &item);
  // Accepting this would close a loop between item and inner. The call returns false and leaves
  // the old parent in place.
  EXPECT_FALSE(item.SetParent(&inner));
  EXPECT_EQ(item.Parent(), &b);
}

TEST_F(TransformTest, ChildrenByIndexAndPath) {
  Transform& root = Make("root");
  Transform& first = Make("first", &root);
  Transform& second = Make("second", &root);
  Make("leaf", &second);
  EXPECT_EQ(&root.GetChild(0), &first);
  EXPECT_EQ(second.SiblingIndex(), 1);
  // Moving a child to the front shifts the others back, so first goes from index 0 to 1.
  second.SetSiblingIndex(0);
  EXPECT_EQ(&root.GetChild(0), &second);
  EXPECT_EQ(first.SiblingIndex(), 1);
  // The path starts below the object it is asked on, so root's own name is not part of it. A
  // missing step gives null.
  EXPECT_NE(root.Find("second/leaf"), nullptr);
  EXPECT_EQ(root.Find("second/none"), nullptr);
}

TEST_F(TransformTest, DirectionsAndSetters) {
  Transform& t = Make("t");
  t.SetForward({0, -1, 1});
  ExpectVecNear(t.Forward(), glm::normalize(Vec3(0, -1, 1)));
  // Forward drops as much as it advances, which is 45 degrees, and a positive X angle tilts
  // downward.
  EXPECT_NEAR(t.LocalEulerAngles().x, 45.0f, 1e-3f);  // tilted forward downward
  t.SetUp({1, 0, 0});
  ExpectVecNear(t.Up(), {1, 0, 0});
  // Clears the turn left by SetUp, so that the yaw below starts from a known rotation.
  t.SetRotation(IdentityQuat());
  t.Rotate({0, 90, 0});
  ExpectVecNear(t.Forward(), {1, 0, 0});
  t.Translate({0, 0, 2});  // along its own forward
  ExpectVecNear(t.Position(), {2, 0, 0});
  // The target shares X and Y with the object at (2, 0, 0), so the direction is straight along -Z.
  t.LookAt({2, 0, -5});
  ExpectVecNear(t.Forward(), {0, 0, -1});
}

}  // namespace
}  // namespace tb
