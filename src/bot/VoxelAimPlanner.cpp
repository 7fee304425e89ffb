#include "bot/VoxelAimPlanner.h"

#include "engine/ComponentIndex.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/BoxCollider.h"
#include "physics/MeshCollider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tb {

namespace {

constexpr float kYawPerUnit = 3.0f;  // the launcher's turn per unit of offset, degrees
// How far below the top a hit still breaks its way down to a plane (a small impact's radius).
constexpr float kReach = 2.5f;

using Direction = VoxelObjectComponent::DestroyPlaneDirectionEnum;

Vec3 DirectionOf(const Transform& plane, Direction d) {
  switch (d) {
    case Direction::Up: return plane.Up();
    case Direction::Down: return -plane.Up();
    case Direction::Left: return -plane.Right();
    case Direction::Right: return plane.Right();
  }
  return Vec3(0.0f);
}

/// Where a voxel stands, as the creature's own tests see it.
Vec3 VoxelCentre(const GameObject& voxel) {
  if (const auto* mesh = voxel.GetComponent<MeshCollider>()) return mesh->GetBounds().Center;
  return voxel.GetTransform().Position();
}

}  // namespace

float VoxelAimPlanner::OffsetToward(Vec3 launchPoint, Vec3 target, float maxOffset) {
  // The shot's line at the target's depth lies at x + depth * tan(3x degrees): it grows with
  // x, so halving the interval finds the one offset that reaches the target's side.
  const float depth = std::max(target.z - launchPoint.z, 1.0f);
  auto sideAt = [&](float x) { return x + depth * std::tan(glm::radians(kYawPerUnit * x)); };
  float lo = -maxOffset, hi = maxOffset;
  if (target.x <= sideAt(lo)) return lo;
  if (target.x >= sideAt(hi)) return hi;
  for (int i = 0; i < 40; ++i) {
    const float mid = 0.5f * (lo + hi);
    (sideAt(mid) < target.x ? lo : hi) = mid;
  }
  return 0.5f * (lo + hi);
}

std::optional<Vec3> VoxelAimPlanner::ChooseTarget(const SkateLauncher& launcher) const {
  const VoxelObjectComponent* creature = launcher.Creature();
  if (!creature || creature->GetVoxels().empty() || !launcher.LaunchPoint) return std::nullopt;
  const Transform* frame = launcher.LaunchPoint->Parent();
  auto toFrame = [&](Vec3 p) { return frame ? frame->InverseTransformPoint(p) : p; };

  std::vector<Vec3> standing;  // the attached voxels, in the launcher's frame
  for (const auto& [id, voxel] : creature->GetVoxels()) {
    if (voxel && voxel->ActiveInHierarchy()) standing.push_back(toFrame(VoxelCentre(*voxel)));
  }
  if (standing.empty()) return std::nullopt;

  // The shot comes down on the top of the creature along its line: a plane is in reach when
  // that top lies close above it.
  auto landingHeight = [&](float side) {
    float top = -std::numeric_limits<float>::infinity();
    for (const Vec3& v : standing) {
      if (std::abs(v.x - side) < 0.6f) top = std::max(top, v.y);
    }
    return top;
  };

  // The part of the creature beyond each armed plane: the biggest within reach is the best cut.
  int bestCount = 0;
  bool bestInReach = false;
  std::optional<Vec3> best;
  for (const VoxelObjectComponent::SliceDestroyPlane& plane : creature->SliceDestroyPlanes) {
    if (plane.Activated || !plane.Object) continue;
    const Vec3 origin = plane.Object->Position();
    const Vec3 dir = DirectionOf(*plane.Object, plane.DestroyDirection);
    int beyond = 0;
    for (const auto& [id, voxel] : creature->GetVoxels()) {
      if (voxel && voxel->ActiveInHierarchy() && glm::dot(dir, VoxelCentre(*voxel) - origin) > 0.0f) ++beyond;
    }
    const Vec3 local = toFrame(origin);
    const bool inReach = landingHeight(local.x) - local.y < kReach;
    if (beyond > 0 && (inReach > bestInReach || (inReach == bestInReach && beyond > bestCount))) {
      bestCount = beyond;
      bestInReach = inReach;
      best = origin;
    }
  }
  if (best) return best;

  // Every cut has been made: the middle of what still stands.
  Vec3 sum(0.0f);
  for (const Vec3& v : standing) sum += v;
  const Vec3 middle = sum / static_cast<float>(standing.size());
  return frame ? frame->TransformPoint(middle) : middle;
}

std::optional<float> VoxelAimPlanner::WantedOffset(const World& world) {
  const ComponentIndex* index = world.FindService<ComponentIndex>();
  SkateLauncher* launcher = index ? index->FindFirst<SkateLauncher>() : nullptr;
  if (!launcher || !launcher->IsAiming() || !launcher->LaunchPoint) {
    _aimedBy = {};
    return std::nullopt;
  }
  if (_aimedBy.Get() != launcher) {
    const std::optional<Vec3> target = ChooseTarget(*launcher);
    if (!target) return std::nullopt;
    _aimedBy = launcher;
    _target = *target;
  }
  // The launch point slides along its parent's x: work in that frame.
  const Transform& point = *launcher->LaunchPoint;
  const Transform* frame = point.Parent();
  const Vec3 local = frame ? frame->InverseTransformPoint(_target) : _target;
  return OffsetToward(point.LocalPosition(), local, MaxOffset);
}

}  // namespace tb
