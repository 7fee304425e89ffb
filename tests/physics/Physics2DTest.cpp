// The 2D world of aiming paths: ray casts with layer masks, the trigger option, outlines of
// either winding, and colliders that moved since the last step.

#include "PhysicsTestKit.h"

#include "physics/BoxCollider2D.h"
#include "physics/CircleCollider2D.h"
#include "physics/EdgeCollider2D.h"
#include "physics/Physics2D.h"
#include "physics/PolygonCollider2D.h"

namespace tb::test {
namespace {

class Physics2DTest : public PhysicsTest {
 protected:
  // Along +x from the origin: a trigger circle (layer 6) at x 2, a box (layer 2) at x 5, a
  // clockwise polygon (layer 3) at x 8, a two-sided edge (layer 4) at x 11.
  Physics2DTest() {
    GameObject& circle = Object("Circle", Vec3(2, 0, 0));
    circle.SetLayer(6);
    auto& c = circle.AddComponent<CircleCollider2D>();
    c.SetRadius(0.5f);
    c.SetIsTrigger(true);
    GameObject& box = Object("Box", Vec3(5, 0, 0));
    box.SetLayer(2);
    box.AddComponent<BoxCollider2D>().SetSize(Vec2(1.0f, 1.0f));
    GameObject& polygon = Object("Polygon", Vec3(8, 0, 0));
    polygon.SetLayer(3);
    polygon.AddComponent<PolygonCollider2D>().SetPoints({{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}});
    GameObject& edge = Object("Edge", Vec3(11, 0, 0));
    edge.SetLayer(4);
    edge.AddComponent<EdgeCollider2D>().SetPoints({{0.0f, -1.0f}, {0.0f, 1.0f}});
  }
  std::string First(LayerMask mask, Vec2 origin = Vec2(0.0f), Vec2 direction = Vec2(1.0f, 0.0f)) {
    auto hit = Physics2D::Raycast(origin, direction, 100.0f, mask);
    return hit ? hit->Object->Name() : "none";
  }
};

TEST_F(Physics2DTest, RayFindsTheFirstColliderOnTheMaskedLayers) {
  EXPECT_EQ(First(LayerMask::All()), "Circle");
  EXPECT_EQ(First(LayerMask((1u << 2) | (1u << 3))), "Box");
  EXPECT_EQ(First(LayerMask::Of(3)), "Polygon");
  EXPECT_EQ(First(LayerMask::Of(4)), "Edge");
  EXPECT_EQ(First(LayerMask{}), "none");
  const auto hit = Physics2D::Raycast(Vec2(0.0f), Vec2(1.0f, 0.0f), 100.0f, LayerMask::Of(2));
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->Point.x, 4.5f, 1e-4f);
  EXPECT_NEAR(hit->Normal.x, -1.0f, 1e-4f);
  EXPECT_NEAR(hit->Distance, 4.5f, 1e-4f);
  // Short of the box: nothing; the edge from its far side: hit (it is two-sided).
  EXPECT_FALSE(Physics2D::Raycast(Vec2(0.0f), Vec2(1.0f, 0.0f), 4.0f, LayerMask::Of(2)));
  EXPECT_EQ(First(LayerMask::Of(4), Vec2(20.0f, 0.0f), Vec2(-1.0f, 0.0f)), "Edge");
}

TEST_F(Physics2DTest, TriggerOptionDecidesWhetherTriggersStopTheRay) {
  Physics2D::SetQueriesHitTriggers(false);
  EXPECT_EQ(First(LayerMask::All()), "Box");
  Physics2D::SetQueriesHitTriggers(true);
  EXPECT_EQ(First(LayerMask::All()), "Circle");
}

TEST_F(Physics2DTest, RaysSeeCollidersWhereTheyAreNow) {
  GameObject* box = W().Find("Box");
  box->GetTransform().SetPosition(Vec3(5.0f, 3.0f, 0.0f));
  EXPECT_EQ(First(LayerMask::Of(2)), "none");
  EXPECT_EQ(First(LayerMask::Of(2), Vec2(0.0f, 3.0f)), "Box");
  box->SetActive(false);
  EXPECT_EQ(First(LayerMask::Of(2), Vec2(0.0f, 3.0f)), "none");
}

}  // namespace
}  // namespace tb::test
