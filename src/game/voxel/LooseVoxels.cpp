#include "game/voxel/LooseVoxels.h"

#include "engine/Tags.h"
#include "engine/World.h"
#include "game/voxel/VoxelGrid.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"

#include <algorithm>

namespace tb {

namespace {

// How far below a voxel's corner something must be for the voxel to count as lying on it.
constexpr float kSupportGap = 0.1f;

}  // namespace

void LooseVoxels::SetUpLayer(World& world) {
  LayerNames::Set(ChipLayer, ChipLayerName);
  world.Service<PhysicsWorld>().IgnoreLayerCollision(ChipLayer, ChipLayer, true);
}

void LooseVoxels::Add(GameObject& voxel, Rigidbody& body) {
  voxel.SetLayer(ChipLayer);
  // Taken up with the body's rebuild as simulated, which is pending: no second rebuild.
  Collider* shape = voxel.GetComponent<Collider>();
  if (shape) shape->SetShapeScale(ShapeScale);
  // Only attached voxels are knocked off, each once, so a voxel is not listed twice (and the
  // final break-up lists thousands at once: no search here).
  _loose.push_back({Handle<GameObject>(&voxel), Handle<Rigidbody>(&body), shape ? Handle<Collider>(shape) : Handle<Collider>(),
                    voxel.GetTransform().Position().y});
}

bool LooseVoxels::Supported(const GameObject& voxel, const Collider* shape) const {
  // From the voxel's centre to just below its lowest point (rays do not hit the voxel's own
  // collider from inside).
  const Bounds b = shape ? shape->GetBounds() : Bounds{voxel.GetTransform().Position(), Vec3(0.0f)};
  // Most of a blast's voxels come to rest in its crater, on standing voxels: the creature's
  // grid knows those without a ray through thousands of shapes. It is asked at two points of
  // the ray's own path below the voxel, so that it answers yes only where the ray would hit a
  // standing voxel; what it does not hold (the ground, pinned rubble, the rider) the ray finds.
  if (_grid && _root) {
    const Mat4& rootToWorld = _root->LocalToWorldMatrix();
    const Vec3 bottom = b.Center - Vec3(0.0f, b.Extents.y, 0.0f);
    if (_grid->SolidAt(rootToWorld, bottom - Vec3(0.0f, 0.5f * kSupportGap, 0.0f)) ||
        _grid->SolidAt(rootToWorld, bottom - Vec3(0.0f, kSupportGap, 0.0f))) {
      return true;
    }
  }
  return Physics::Raycast(b.Center, Vec3(0.0f, -1.0f, 0.0f), b.Extents.y + kSupportGap, LayerMask::All(), QueryTriggerInteraction::Ignore)
      .has_value();
}

void LooseVoxels::Step(float dt) {
  size_t kept = 0;
  for (size_t i = 0; i < _loose.size(); ++i) {
    Loose& l = _loose[i];
    GameObject* voxel = l.Voxel.Get();
    Rigidbody* body = l.Body.Get();
    // Gone, hidden, or made kinematic by someone else: nothing left to watch.
    if (!voxel || !body || voxel->IsDestroying() || !voxel->ActiveInHierarchy() || body->IsKinematic()) continue;
    l.Age += dt;
    if (voxel->GetTransform().Position().y < l.StartY - FallDepth) {
      voxel->SetActive(false);
      continue;
    }
    // Damped harder the longer it has been loose: a blast's chips fly, then settle quickly
    // instead of creeping over the rubble for seconds.
    const float shrink = 1.0f / (1.0f + std::min(MostDamping, DampingGrowth * l.Age) * dt);
    const Vec3 velocity = body->Velocity() * shrink;
    const Vec3 spin = body->AngularVelocity() * shrink;
    body->SetVelocity(velocity);
    body->SetAngularVelocity(spin);
    const float speed = glm::length(velocity);
    l.Still = speed < RestSpeed && glm::length(spin) < RestSpin ? l.Still + dt : 0.0f;
    if (l.Still >= SureRestTime ||
        ((l.Still >= RestTime || (l.Age >= PinAfter && speed < SlowSpeed)) && Supported(*voxel, l.Shape.Get()))) {
      // At rest where it lies: a kinematic body that sleeps, as the standing voxels do.
      body->SetIsKinematic(true);
      continue;
    }
    if (kept != i) _loose[kept] = std::move(l);
    ++kept;
  }
  _loose.resize(kept);
}

}  // namespace tb
