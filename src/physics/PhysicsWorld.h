#pragma once
// The 3D physics world of a World: every rigid body, collider and joint of its scenes, on
// Bullet. It steps once per fixed step (after the components' physics-step callbacks), writes
// the simulated bodies' poses to their transforms, then delivers trigger and contact events.
//
// Events go to the components of the collider's object and, when different, of its attached
// rigid body's object, in this order, for each pair of colliders:
//   - a pair with a trigger: OnTriggerEnter on the first step the two overlap, OnTriggerStay
//     on each following step, OnTriggerExit on the first step they no longer do;
//   - a pair of solid colliders: OnContactEnter / Stay / Exit likewise, with the contact
//     points of that pair.
// Pairs go in the order their colliders were made; within a pair the side made first hears
// first. A pair reports only when at least one side has a rigid body. Pairs of bodies that
// both sleep report no stay. Components on inactive objects hear nothing; disabled components
// do hear. A collider, body or object asked to be destroyed neither hears nor causes events
// from then on, and leaves the simulation when its destruction takes effect, without exit
// events; a collider that is deactivated or disabled leaves at the next step, with exit
// events to the other side.
//
// Kinematic bodies and static colliders (the riders, the scenery, a creature's still voxels)
// meet each other only while one moves relative to the other, so that thousands of still
// bodies cost nothing; anything meets a simulated body. Nothing is polled: a step takes up
// only the objects that moved or changed since the last one (their transforms and objects
// tell the physics world), and follows only the pairs of colliders that a component listens
// to (one that overrides a trigger or contact callback, on either side): a listener added
// while two colliders touch that nobody listened to hears their enter at the next step.
//
// Queries see the world as the last step left it, plus the colliders made since; a hit on
// something deactivated, disabled or being destroyed since then is skipped.

#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/WorldService.h"
#include "physics/RaycastHit.h"

#include <memory>
#include <optional>
#include <vector>

namespace tb {

class World;
class Collider;
namespace detail {
class PhysicsScene;
}

class PhysicsWorld : public WorldService {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;

  int Order() const override { return -100; }
  void OnFixedStep(float fixedDelta) override;

  Vec3 Gravity() const;
  void SetGravity(Vec3 gravity);
  /// Whether queries report triggers when they say UseGlobal (default true).
  bool QueriesHitTriggers() const;
  void SetQueriesHitTriggers(bool hit);
  /// Makes colliders on layers `a` and `b` pass through each other (or collide again).
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;

  /// The first hit along a ray of `maxDistance` (the direction need not be normalised; a zero
  /// direction hits nothing). Rays do not hit colliders from inside, nor triangle backs.
  std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask = LayerMask::All(),
                                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
  /// Every hit along the ray, nearest first.
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask = LayerMask::All(),
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
  /// The first collider a sphere of `radius` touches when swept from `origin` along
  /// `direction` up to `maxDistance`. The hit point lies on the collider's surface.
  std::optional<RaycastHit> SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                       LayerMask mask = LayerMask::All(),
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
  /// Colliders touching or inside the sphere, each once, in the order they joined the world.
  std::vector<Collider*> OverlapSphere(Vec3 centre, float radius, LayerMask mask = LayerMask::All(),
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;

  /// Takes up every transform change now (queries otherwise see them after the next step).
  void SyncTransforms();

  /// Counts for tests and measurements.
  struct Stats {
    int Bodies = 0;           ///< rigid bodies in the simulation
    int AwakeBodies = 0;      ///< of which awake
    int StaticColliders = 0;  ///< colliders without a body in the simulation
    int Pairs = 0;            ///< broadphase pairs
    int Manifolds = 0;        ///< contact manifolds (pairs Bullet computes contacts for)
    int TouchingPairs = 0;    ///< collider pairs reporting events
    int ObjectsTakenUp = 0;   ///< objects whose moves or changes the last step took up
    int Shapes = 0;           ///< distinct Bullet shapes of the colliders in the simulation
    int TriangleTreesBuilt = 0;  ///< triangle mesh trees built so far (a shared one counts once)
    /// Wall time spent inside Bullet's own step (collision detection, the solver,
    /// integration, continuous collision) since the scene was made, seconds: what a frame
    /// costs beyond it is ours.
    double BulletStepSeconds = 0.0;
  };
  Stats GetStats() const;

  /// The implementation (the physics layer's own code uses it).
  detail::PhysicsScene& Scene() { return *_scene; }
  const detail::PhysicsScene& Scene() const { return *_scene; }

 private:
  std::unique_ptr<detail::PhysicsScene> _scene;
};

}  // namespace tb
