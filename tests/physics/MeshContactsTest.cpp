// A convex body's contacts with a triangle mesh are the ones Bullet's own algorithm makes, bit
// for bit and in the same order: the triangles the physics layer leaves out are only those that
// could add no point.

#include "physics/internal/ConvexMeshAlgorithm.h"
#include "physics/internal/QuietAlgorithms.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tb::detail {
namespace {

/// A wobbling tube of `rings` rings of `sides` quads along +z, as a triangle list.
std::unique_ptr<btTriangleMesh> WobblyTube(int rings, int sides, float radius, float length) {
  auto mesh = std::make_unique<btTriangleMesh>();
  // The side index wraps, so the last quad of a ring ends on exactly the vertices the first one
  // starts from and the tube has no seam. The wobble moves the radius by up to 6 percent: 4.5
  // becomes 4.23 to 4.77.
  const auto at = [&](int r, int s) {
    const float a = 6.2831853f * static_cast<float>(s % sides) / static_cast<float>(sides);
    const float wobble = 1.0f + 0.06f * std::sin(0.9f * static_cast<float>(r) + 2.0f * a);
    return btVector3(radius * wobble * std::cos(a), radius * wobble * std::sin(a), length * static_cast<float>(r) / static_cast<float>(rings));
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < sides; ++s) {
      // Both triangles of a quad share the diagonal from (r, s + 1) to (r + 1, s) and are wound
      // the same way, their normals pointing out of the tube.
      mesh->addTriangle(at(r, s), at(r, s + 1), at(r + 1, s));
      mesh->addTriangle(at(r + 1, s), at(r, s + 1), at(r + 1, s + 1));
    }
  }
  return mesh;
}

// Compares bits, not values: 0.0 and -0.0 differ, and a NaN equals its own copy. The fourth float
// of a btVector3 is padding here and is left out.
bool Same(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(float)) == 0; }
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The contacts Bullet reported as it added them, in order: the triangle and the depth.
std::vector<std::string>* heard = nullptr;
// Bullet calls this for pairs where an object carries CF_CUSTOM_MATERIAL_CALLBACK. It also sees
// points that a later one replaces in the manifold of at most four, which the final manifolds no
// longer show. The depth is written with six decimals; its exact bits are compared in Difference.
bool Heard(btManifoldPoint& p, const btCollisionObjectWrapper*, int part0, int index0, const btCollisionObjectWrapper*, int part1, int index1) {
  if (heard) heard->push_back(std::to_string(part0) + "/" + std::to_string(index0) + " " + std::to_string(part1) + "/" + std::to_string(index1) + " " + std::to_string(p.m_distance1));
  return false;
}

// Where two manifolds differ, or empty when they hold the same points bit for bit.
std::string Difference(const btPersistentManifold& own, const btPersistentManifold& ours) {
  if (own.getBody0() != ours.getBody0() || own.getBody1() != ours.getBody1()) return "bodies";
  if (own.getNumContacts() != ours.getNumContacts()) return "count " + std::to_string(own.getNumContacts()) + " vs " + std::to_string(ours.getNumContacts());
  for (int i = 0; i < own.getNumContacts(); ++i) {
    const btManifoldPoint& a = own.getContactPoint(i);
    const btManifoldPoint& b = ours.getContactPoint(i);
    // The lifetime counts the refreshes a point has survived, so a point made anew in the same
    // place does not pass for one that was kept.
    const bool same = Same(a.m_localPointA, b.m_localPointA) && Same(a.m_localPointB, b.m_localPointB) &&
                      Same(a.m_positionWorldOnA, b.m_positionWorldOnA) && Same(a.m_positionWorldOnB, b.m_positionWorldOnB) &&
                      Same(a.m_normalWorldOnB, b.m_normalWorldOnB) && Same(a.m_distance1, b.m_distance1) &&
                      Same(a.m_combinedFriction, b.m_combinedFriction) && a.m_partId0 == b.m_partId0 && a.m_partId1 == b.m_partId1 &&
                      a.m_index0 == b.m_index0 && a.m_index1 == b.m_index1 && a.m_lifeTime == b.m_lifeTime;
    if (!same) return "point " + std::to_string(i);
  }
  return {};
}

struct ShapeCase {
  const char* Name;
  std::unique_ptr<btCollisionShape> (*Make)();
};

// Box sizes are half extents: this board measures 0.5 by 0.1 by 1.6.
std::unique_ptr<btCollisionShape> Board() { return std::make_unique<btBoxShape>(btVector3(0.25f, 0.05f, 0.8f)); }
std::unique_ptr<btCollisionShape> Crate() { return std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)); }
std::unique_ptr<btCollisionShape> Limb() { return std::make_unique<btCapsuleShape>(0.15f, 0.9f); }
std::unique_ptr<btCollisionShape> Marble() { return std::make_unique<btSphereShape>(0.3f); }
std::unique_ptr<btCollisionShape> Chip() { return std::make_unique<btSphereShape>(0.04f); }
std::unique_ptr<btCollisionShape> Pebble() {
  auto hull = std::make_unique<btConvexHullShape>();
  const btVector3 corners[] = {{0.3f, 0, 0}, {-0.2f, 0.25f, 0}, {-0.1f, -0.3f, 0.1f}, {0, 0, 0.4f}, {0.05f, 0.1f, -0.3f}};
  // Passing false puts off the bounds for each point, so they must be computed once after the last
  // one; without that the hull would keep stale bounds.
  for (const btVector3& c : corners) hull->addPoint(c, false);
  hull->recalcLocalAabb();
  return hull;
}

// A rider: a board under a body, a limb out to the side (Bullet's compound of convex parts).
struct Rider final : btCompoundShape {
  // The compound keeps plain pointers to its children and does not own them. They are members, so
  // they are built before this body runs and live as long as the compound.
  Rider() {
    addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.4f, 0)), &board);
    addChildShape(btTransform(btQuaternion(btVector3(1, 0, 0), 0.4f), btVector3(0.1f, 0.3f, 0.0f)), &body);
    addChildShape(btTransform(btQuaternion(btVector3(0, 0, 1), 1.2f), btVector3(0.5f, 0.2f, 0.1f)), &arm);
  }
  btBoxShape board{btVector3(0.25f, 0.04f, 0.7f)};
  btCapsuleShape body{0.2f, 0.8f};
  btSphereShape arm{0.12f};
};
std::unique_ptr<btCollisionShape> MakeRider() { return std::make_unique<Rider>(); }

TEST(MeshContactsTest, ConvexBodiesOnATubeGetBulletsOwnContacts) {
  const ShapeCase shapes[] = {{"board", Board}, {"crate", Crate}, {"limb", Limb}, {"marble", Marble},
                              {"chip", Chip},   {"pebble", Pebble}, {"rider", MakeRider}};
  const auto tubeMesh = WobblyTube(50, 20, 4.5f, 120.0f);
  // The shape reads its triangles from tubeMesh and does not own it, so the mesh is declared first
  // and outlives it.
  btBvhTriangleMeshShape tube(tubeMesh.get(), true);
  std::vector<std::string> ownHeard, oursHeard;
  // The callback is one global for all of Bullet, so the value found here is put back after the
  // loops.
  const ContactAddedCallback kept = gContactAddedCallback;
  gContactAddedCallback = &Heard;

  uint32_t seed = 777;
  // A fixed seed repeats the poses from run to run. The product wraps at 32 bits, and the top 24
  // bits give a float in [0, 1) without rounding: 777 becomes 2307240148, shifted 9012656, divided
  // about 0.537.
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  long long points = 0, empty = 0, measures = 0;
  // The result is dropped on purpose: the count starts afresh, so the last check of this test
  // speaks of its own triangles.
  ConvexMeshAlgorithm::TakeSkipped();
  // Bullet's settings, and with its perturbed measures (a manifold of few points measured again
  // at slightly turned poses); a mesh without margin and one with.
  for (const bool perturbed : {false, true}) {
    for (const float meshMargin : {0.0f, 0.03f}) {
      btDefaultCollisionConfiguration config;
      // Must come before any algorithm is made, since an algorithm takes these numbers over at its
      // creation.
      if (perturbed) config.setConvexConvexMultipointIterations(3, 3);
      btCollisionDispatcher own(&config), ours(&config);
      // Only one dispatcher is given to QuietAlgorithms; the other keeps Bullet's algorithms from
      // the same configuration and serves as the reference.
      QuietAlgorithms quiet(ours, config);
      tube.setMargin(meshMargin);
      btCollisionObject wall;
      wall.setCollisionShape(&tube);
      wall.setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(2.0f, -1.0f, 5.0f)));
      wall.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
      for (const ShapeCase& shapeCase : shapes) {
        const std::unique_ptr<btCollisionShape> shape = shapeCase.Make();
        for (int trial = 0; trial < 30; ++trial) {
          SCOPED_TRACE(std::string(shapeCase.Name) + " trial " + std::to_string(trial) + (perturbed ? " perturbed" : "") +
                       " margin " + std::to_string(meshMargin));
          btCollisionObject body;
          body.setCollisionShape(shape.get());
          // A new collision object is static by default; setting the flags outright clears that as
          // well as asking for the callback.
          body.setCollisionFlags(btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);  // simulated: its contacts count
          // Somewhere along the wall, from a little inside it to well off it, turned any way.
          const float a = 6.2831853f * next(), off = 4.5f - 1.2f + 1.5f * next();
          btTransform pose(btQuaternion(btVector3(next() - 0.5f, next() - 0.5f, next() - 0.5f).normalized(), 6.2831853f * next()),
                           wall.getWorldTransform() * btVector3(off * std::cos(a), off * std::sin(a), 10.0f + 100.0f * next()));
          // Half the pairs have the mesh first.
          const bool meshFirst = trial % 2 == 1;
          btCollisionAlgorithm* algorithms[2] = {};
          btCollisionDispatcher* dispatchers[2] = {&own, &ours};
          // Sliding and turning along the wall for a few steps, so that points stay, merge and go.
          const btVector3 slide = btVector3(next() - 0.5f, next() - 0.5f, next() - 0.5f) * 0.08f;
          const btQuaternion turn(btVector3(next() - 0.5f, next() - 0.5f, next() - 0.5f).normalized(), 0.05f);
          for (int step = 0; step < 8; ++step) {
            body.setWorldTransform(pose);
            const btCollisionObjectWrapper bodyWrap(nullptr, shape.get(), &body, body.getWorldTransform(), -1, -1);
            const btCollisionObjectWrapper wallWrap(nullptr, &tube, &wall, wall.getWorldTransform(), -1, -1);
            const btCollisionObjectWrapper* w0 = meshFirst ? &wallWrap : &bodyWrap;
            const btCollisionObjectWrapper* w1 = meshFirst ? &bodyWrap : &wallWrap;
            btManifoldArray manifolds[2];
            for (int k = 0; k < 2; ++k) {
              // Made in the first step and kept for all eight, because the algorithm holds the
              // manifold. A new one each step would test only fresh contacts, never how old points
              // are refreshed and merged.
              if (!algorithms[k]) algorithms[k] = dispatchers[k]->findAlgorithm(w0, w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
              // The callback gets no user data, so this pointer decides whose list the next points
              // go to.
              heard = k == 0 ? &ownHeard : &oursHeard;
              heard->clear();
              btManifoldResult result(w0, w1);
              btDispatcherInfo info;
              algorithms[k]->processCollision(w0, w1, info, &result);
              algorithms[k]->getAllContactManifolds(manifolds[k]);
            }
            heard = nullptr;
            ++measures;
            // Fatal, unlike the checks after it: the loop below indexes both arrays with one
            // counter. The rider's children each bring a manifold, so there can be several.
            ASSERT_EQ(manifolds[0].size(), manifolds[1].size()) << "step " << step;
            EXPECT_EQ(ownHeard, oursHeard) << "step " << step;
            int here = 0;
            for (int m = 0; m < manifolds[0].size(); ++m) {
              EXPECT_EQ(Difference(*manifolds[0][m], *manifolds[1][m]), "") << "step " << step << " manifold " << m;
              here += manifolds[0][m]->getNumContacts();
            }
            points += here;
            if (here == 0) ++empty;
            // Moves after the measure, so step 0 sees the drawn pose. Each step shifts at most
            // 0.04 along an axis and turns by 0.05 radians about the body's origin.
            pose.setOrigin(pose.getOrigin() + slide);
            pose.setRotation(turn * pose.getRotation());
          }
          for (int k = 0; k < 2; ++k) {
            // The dispatcher placed the algorithm in its own memory, so it is destroyed by hand
            // and then given back to that same dispatcher; a plain delete would be wrong. This
            // happens while body and shape still exist.
            algorithms[k]->~btCollisionAlgorithm();
            dispatchers[k]->freeCollisionAlgorithm(algorithms[k]);
          }
          // Every manifold went with its algorithm, as Bullet's own do.
          EXPECT_EQ(own.getNumManifolds(), 0);
          EXPECT_EQ(ours.getNumManifolds(), 0);
        }
      }
    }
  }
  gContactAddedCallback = kept;
  // The poses touch the wall and keep off it, and the shortcut has triangles to leave out.
  EXPECT_GT(points, measures);
  // There are 2 * 2 * 7 * 30 * 8 = 6720 measures, so more than 672 must find no contact. Without
  // such poses, agreement on an empty result would go untested.
  EXPECT_GT(empty, measures / 10);
  // Over one triangle left out per measure on average; at zero, the equal contacts above would say
  // nothing about the shortcut.
  EXPECT_GT(ConvexMeshAlgorithm::TakeSkipped(), measures);
}

TEST(MeshContactsTest, AFastBodysTimeOfImpactWithAMeshIsBulletsOwn) {
  // For worlds that step continuously: the swept sphere's first touch along the body's move.
  const auto tubeMesh = WobblyTube(50, 20, 4.5f, 120.0f);
  btBvhTriangleMeshShape tube(tubeMesh.get(), true);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btCollisionObject wall;
  wall.setCollisionShape(&tube);
  wall.setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(2.0f, -1.0f, 5.0f)));
  btBoxShape crate(btVector3(0.3f, 0.3f, 0.3f));
  uint32_t seed = 99;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  int hits = 0;
  for (int trial = 0; trial < 200; ++trial) {
    btCollisionObject body;
    body.setCollisionShape(&crate);
    body.setCollisionFlags(0);
    body.setCcdSweptSphereRadius(0.2f);
    // Bullet sweeps a body only when its move reaches the threshold. The longest move here is
    // about 6.9, so 50 rules out the sweep in every seventh trial and the answer is 1.
    body.setCcdMotionThreshold(trial % 7 == 0 ? 50.0f : 0.1f);  // some move too little to be swept
    // Starts 2 to 4 from the axis, inside the narrowest ring at 4.23. With moves of up to 4 along
    // each axis, some reach the wall and others stop short.
    const float a = 6.2831853f * next(), off = 2.0f + 2.0f * next();
    const btVector3 start = wall.getWorldTransform() * btVector3(off * std::cos(a), off * std::sin(a), 10.0f + 100.0f * next());
    const btVector3 way = btVector3(next() - 0.5f, next() - 0.5f, next() - 0.5f) * 8.0f;
    body.setWorldTransform(btTransform(btQuaternion::getIdentity(), start));
    // The interpolation transform is the end of the move; the sweep runs to it from the world
    // transform.
    body.setInterpolationWorldTransform(btTransform(btQuaternion::getIdentity(), start + way));
    const bool meshFirst = trial % 2 == 1;
    btCollisionObject* a0 = meshFirst ? &wall : &body;
    btCollisionObject* a1 = meshFirst ? &body : &wall;
    const btCollisionObjectWrapper w0(nullptr, a0->getCollisionShape(), a0, a0->getWorldTransform(), -1, -1);
    const btCollisionObjectWrapper w1(nullptr, a1->getCollisionShape(), a1, a1->getWorldTransform(), -1, -1);
    btCollisionAlgorithmConstructionInfo ci(&dispatcher, 1);
    // The last argument tells the algorithm that the mesh comes first, so it takes the second
    // object as the convex one. Both algorithms live on the stack and give their manifolds back at
    // the end of each trial.
    btConvexConcaveCollisionAlgorithm own(ci, &w0, &w1, meshFirst);
    ConvexMeshAlgorithm ours(ci, &w0, &w1, meshFirst);
    btDispatcherInfo info;
    btManifoldResult result(&w0, &w1);
    body.setHitFraction(1.0f);
    const btScalar ownToi = own.calculateTimeOfImpact(a0, a1, info, &result);
    const btScalar ownFraction = body.getHitFraction();
    // Bullet only ever lowers the fraction and reports a hit only when it is nearer than the
    // stored one. Without this reset the second algorithm would start from the first one's hit and
    // return 1.
    body.setHitFraction(1.0f);
    const btScalar oursToi = ours.calculateTimeOfImpact(a0, a1, info, &result);
    EXPECT_TRUE(Same(ownToi, oursToi)) << "trial " << trial;
    EXPECT_TRUE(Same(ownFraction, body.getHitFraction())) << "trial " << trial;
    if (ownToi < 1.0f) ++hits;
  }
  // A time of 1 means no hit, so two algorithms that never hit would agree in every trial; this
  // makes sure real impacts were compared.
  EXPECT_GT(hits, 20);
  EXPECT_EQ(dispatcher.getNumManifolds(), 0);
}

}  // namespace
}  // namespace tb::detail
