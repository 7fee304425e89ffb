// A fast body's sweep through the world finds what Bullet's own sweep finds, bit for bit: the
// triangles it passes by are only those whose measure could not change the result.

#include "engine/MeshData.h"
#include "physics/internal/DynamicsWorld.h"
#include "physics/internal/ShapeCache.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace tb::detail {
namespace {

/// A tube of `rings` rings of `sides` quads along +z, seen from inside (the game's winding).
std::shared_ptr<MeshData> Tube(int rings, int sides, float radius, float length) {
  auto mesh = std::make_shared<MeshData>("Tube");
  for (int r = 0; r <= rings; ++r) {
    for (int s = 0; s < sides; ++s) {
      const float a = 6.2831853f * static_cast<float>(s) / static_cast<float>(sides);
      const float wobble = 1.0f + 0.05f * std::sin(0.9f * static_cast<float>(r) + a);
      mesh->Positions.emplace_back(radius * wobble * std::cos(a), radius * wobble * std::sin(a), length * static_cast<float>(r) / static_cast<float>(rings));
    }
  }
  const auto at = [sides](int r, int s) { return static_cast<uint32_t>(r * sides + (s % sides)); };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < sides; ++s) {
      mesh->Indices.insert(mesh->Indices.end(), {at(r, s), at(r, s + 1), at(r + 1, s), at(r + 1, s), at(r, s + 1), at(r + 1, s + 1)});
    }
  }
  return mesh;
}

bool Same(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(float)) == 0; }

TEST(SweepsTest, AFastBodysSweepFindsWhatBulletsOwnFinds) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  const std::vector<ActorInfo*> awake;
  DynamicsWorld world(&dispatcher, &broadphase, &solver, &config, awake);

  const auto tube = Tube(60, 24, 4.5f, 120.0f);
  const std::filesystem::path kept = ShapeCache::TreeFolder();
  ShapeCache::SetTreeFolder({});  // the tree is built here, not kept for other runs
  ShapeCache shapes;
  ColliderGeometry g;
  g.Type = ColliderGeometry::Kind::Mesh;
  g.Mesh = tube.get();
  const BuiltShape built = shapes.Build(g, Vec3(1.0f), false, "tube");
  ASSERT_TRUE(built.Concave());
  btCollisionObject wall;
  wall.setCollisionShape(built.Shape.get());
  wall.setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(2.0f, -1.0f, 5.0f)));
  world.addCollisionObject(&wall, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
  btBoxShape crateShape(btVector3(0.5f, 0.5f, 0.5f));
  btCollisionObject crate;
  crate.setCollisionShape(&crateShape);
  crate.setWorldTransform(wall.getWorldTransform() * btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -3.0f, 40.0f)));
  world.addCollisionObject(&crate, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);

  // Sweeps into the wall, across the tube, out through it, flung a long way through and past
  // it, and riding along it; spheres from a chip's to a rider's.
  int hits = 0, sweeps = 0;
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 700; ++i) {
    const float radius = 0.02f + 0.3f * next();
    const float a = 6.2831853f * next();
    btVector3 start, way;
    if (i < 400) {
      const float depth = 3.6f + 0.9f * next();
      start = wall.getWorldTransform() * btVector3(depth * std::cos(a), depth * std::sin(a), 5.0f + 110.0f * next());
      const float reach = i % 5 == 0 ? 3000.0f * next() : 6.0f * next();
      // Every other one heads out towards the wall.
      const btVector3 outward = i % 2 == 0 ? wall.getWorldTransform().getBasis() * btVector3(std::cos(a), std::sin(a), 0.0f) : btVector3(0, 0, 0);
      way = (outward + btVector3(next() - 0.5f, next() - 0.5f, next() - 0.5f)).normalized() * reach;
    } else {
      // Riding along the wobbling wall, just off it or into it, down the tube or around it.
      const float depth = 4.3f - radius + 0.3f * next();
      start = wall.getWorldTransform() * btVector3(depth * std::cos(a), depth * std::sin(a), 5.0f + 110.0f * next());
      const btVector3 along(-std::sin(a) * (next() - 0.5f), std::cos(a) * (next() - 0.5f), next() - 0.5f);
      way = wall.getWorldTransform().getBasis() * along.normalized() * (0.3f + 8.0f * next());
    }
    const btSphereShape sphere(radius);
    const btTransform from(btQuaternion(btVector3(0, 0, 1), a), start), to(btQuaternion(btVector3(0, 0, 1), a), start + way);
    btCollisionWorld::ClosestConvexResultCallback own(from.getOrigin(), to.getOrigin());
    DynamicsWorld::NearestSweepHit ours(from.getOrigin(), to.getOrigin());
    world.convexSweepTest(&sphere, from, to, own);
    world.Sweep(sphere, from, to, ours);
    ++sweeps;
    ASSERT_EQ(ours.hasHit(), own.hasHit()) << "sweep " << i;
    EXPECT_EQ(std::memcmp(&ours.m_closestHitFraction, &own.m_closestHitFraction, sizeof(float)), 0) << "sweep " << i;
    if (!own.hasHit()) continue;
    ++hits;
    EXPECT_EQ(ours.m_hitCollisionObject, own.m_hitCollisionObject) << "sweep " << i;
    EXPECT_TRUE(Same(ours.m_hitNormalWorld, own.m_hitNormalWorld)) << "sweep " << i;
    EXPECT_TRUE(Same(ours.m_hitPointWorld, own.m_hitPointWorld)) << "sweep " << i;
  }
  EXPECT_GT(hits, sweeps / 4) << "the sweeps meet the wall";
  EXPECT_LT(hits, sweeps) << "and some pass along it";
  world.removeCollisionObject(&crate);
  world.removeCollisionObject(&wall);
  ShapeCache::SetTreeFolder(kept);
}

}  // namespace
}  // namespace tb::detail
