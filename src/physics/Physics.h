#pragma once
// The game's access to the physics world of the current World (World::Current()): queries,
// gravity and the layer matrix. Every query takes a layer mask (default: every layer).

#include "engine/Camera.h"
#include "engine/Fields.h"
#include "physics/RaycastHit.h"

#include <limits>
#include <optional>
#include <vector>

namespace tb {

class Collider;

class Physics {
 public:
  static constexpr float Infinity = std::numeric_limits<float>::infinity();

  /// Gravity of the current world; (0, -9.81, 0) unless set.
  static Vec3 Gravity();
  static void SetGravity(Vec3 gravity);
  static bool QueriesHitTriggers();
  static void SetQueriesHitTriggers(bool hit);
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  static bool GetIgnoreLayerCollision(int a, int b);
  /// Takes up transform changes at once instead of at the next step.
  static void SyncTransforms();

  /// The first hit along the ray, or nothing.
  static std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance = Infinity,
                                           LayerMask mask = LayerMask::All(),
                                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = Infinity, LayerMask mask = LayerMask::All(),
                                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// Every hit along the ray, nearest first.
  static std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = Infinity,
                                            LayerMask mask = LayerMask::All(),
                                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// The first collider met by a sphere of `radius` swept along the ray.
  static std::optional<RaycastHit> SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance = Infinity,
                                              LayerMask mask = LayerMask::All(),
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// Colliders touching or inside the sphere, in a stable order (the order they were made).
  static std::vector<Collider*> OverlapSphere(Vec3 centre, float radius, LayerMask mask = LayerMask::All(),
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
};

}  // namespace tb
