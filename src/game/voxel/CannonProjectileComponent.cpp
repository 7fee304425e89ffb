#include "game/voxel/CannonProjectileComponent.h"

#include "engine/Log.h"
#include "engine/MeshData.h"
#include "engine/Random.h"
#include "engine/RoutineRunner.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/skate/SkateTubeController.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/Collider.h"
#include "physics/Collision.h"
#include "physics/MeshCollider.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"
#include "render/MeshRenderer.h"
#include "render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tb {

namespace {

// The two result lists keep this much room between impacts: an impact can reach hundreds.
constexpr size_t kVoxelCapacity = 1024;
constexpr size_t kInstantCapacity = 256;
constexpr int kVoxelsPerFrame = 20;
constexpr float kPlanesAfter = 0.15f;
constexpr float kColourRayLength = 5.0f;
constexpr float kParticlesPerRadius = 15.0f;

bool Exists(const Handle<GameObject>& voxel) { return voxel && !voxel->IsDestroying(); }

// The centre of a mesh collider's world bounds, as Collider::GetBounds gives it, without
// walking the mesh's vertices and the box's eight corners for every one of thousands of
// voxels: the bounds of a transformed box are centred on the transformed centre, and the
// voxels of a creature share a handful of meshes.
class BoundsCentres {
 public:
  Vec3 Of(const MeshCollider& shape) {
    const MeshData* mesh = shape.Mesh().Get();
    if (!mesh) return shape.GetBounds().Center;
    if (mesh != _mesh || mesh->Version() != _version) {
      _mesh = mesh;
      _version = mesh->Version();
      _local = mesh->ComputeBounds().Center;
    }
    return Vec3(shape.GetTransform().LocalToWorldMatrix() * Vec4(_local, 1.0f));
  }

 private:
  const MeshData* _mesh = nullptr;
  uint64_t _version = 0;
  Vec3 _local{0.0f};
};

}  // namespace

CannonProjectileComponent::CannonProjectileComponent() {
  _voxels.reserve(kVoxelCapacity);
  _instantDestroy.reserve(kInstantCapacity);
}

CannonProjectileComponent::CannonProjectileComponent(const CannonProjectileComponent& other)
    : Component(other),
      DestroyRadius(other.DestroyRadius),
      InstantDestroyRadiusPercent(other.InstantDestroyRadiusPercent),
      Force(other.Force),
      Torque(other.Torque),
      CubeParticles(other.CubeParticles) {
  _voxels.reserve(kVoxelCapacity);
  _instantDestroy.reserve(kInstantCapacity);
}

void CannonProjectileComponent::VisitFields(FieldVisitor& v) {
  v.Field("DestroyRadius", DestroyRadius);
  v.Field("InstantDestroyRadiusPercent", InstantDestroyRadiusPercent);
  v.Field("Force", Force);
  v.Field("Torque", Torque);
  v.Field("CubeParticles", CubeParticles);
}

void CannonProjectileComponent::OnCreate() {
  _player = GetWorld().FindObjectOfType<SkateTubeController>();
  _launcher = GetWorld().FindObjectOfType<SkateLauncher>();
}

void CannonProjectileComponent::OnContactEnter(const Collision& collision) {
  if (_collided) return;
  // Any other contact (the tube, the rider's own pieces) leaves the impact for a later voxel.
  if (!collision.OtherObject || !collision.OtherObject->CompareTag(R::Tag::Voxel)) return;

  if (SkateLauncher* launcher = _launcher.Get()) {
    const std::vector<float>& radii = launcher->ExplosionDestroyRadius;
    const int number = _player ? std::max(0, _player->GetNumber()) : 0;
    const size_t index = radii.empty() ? 0 : static_cast<size_t>(std::min(number, static_cast<int>(radii.size()) - 1));
    if (!radii.empty()) DestroyRadius = radii[index];
    if (launcher->ExplosionFXPrefab) {
      GameObject& fx = GetWorld().Instantiate(*launcher->ExplosionFXPrefab, GetTransform().Position(), IdentityQuat());
      const std::vector<float>& sizes = launcher->ExplosionFXSize;
      // A size table shorter than the radius table keeps its last size for the numbers beyond.
      if (!sizes.empty()) fx.GetTransform().SetLocalScale(Vec3(sizes[std::min(index, sizes.size() - 1)]));
    }
    if (CubeParticles) SpawnCubeParticles(collision, DestroyRadius * kParticlesPerRadius);
  }

  _collided = true;
  MessageBusStatic::Bus().Send(GameEvents::Impact{});
  ActivateVoxels(GetVoxelsInRadius(GetTransform().Position(), DestroyRadius, DestroyRadius * InstantDestroyRadiusPercent));
}

void CannonProjectileComponent::SpawnCubeParticles(const Collision& collision, float burstCount) {
  if (collision.Contacts.empty() || !collision.OtherObject) return;
  const MeshRenderer* renderer = collision.OtherObject->GetComponent<MeshRenderer>();
  const Material* material = renderer ? renderer->GetSharedMaterial() : nullptr;
  const TextureData* texture = material ? material->MainTexture.Get() : nullptr;
  if (!texture) return;  // nothing to take the colour from: no cubes

  // The spot under the contact, seen from just outside along the contact normal.
  const ContactPoint& contact = collision.Contacts.front();
  const Vec3 n = contact.Normal;
  const Vec3 down = glm::length(n) > 0.00001f ? -glm::normalize(n) : Vec3(0.0f);
  Vec2 uv(0.0f);
  if (const auto hit = Physics::Raycast(contact.Point + n, down, kColourRayLength, _launcher->VoxelLayer)) uv = hit->TextureCoord;
  const Color colour = texture->GetPixel(static_cast<int>(uv.x * static_cast<float>(texture->Width())),
                                         static_cast<int>(uv.y * static_cast<float>(texture->Height())));

  GameObject& cubes = GetWorld().Instantiate(*CubeParticles, contact.Point, IdentityQuat());
  ParticleSystem* particles = cubes.GetComponentInChildren<ParticleSystem>(true);
  if (!particles) {
    Log::Error("CannonProjectileComponent: the cube particles {} have no particle system", CubeParticles->Name());
    return;
  }
  particles->StartColor = colour;
  if (particles->Bursts.empty()) particles->Bursts.emplace_back();
  particles->Bursts.front().Count = static_cast<int>(std::lround(burstCount));
}

const std::vector<Handle<GameObject>>& CannonProjectileComponent::GetVoxelsInRadius(Vec3 point, float radius,
                                                                                   float instantDestroyRadius) {
  _voxels.clear();
  _instantDestroy.clear();
  _creature = GetWorld().FindObjectOfType<VoxelObjectComponent>();
  VoxelObjectComponent* creature = _creature.Get();
  if (!creature) return _voxels;

  BoundsCentres centres;
  auto measure = [&](const Handle<GameObject>& voxel) {
    if (!Exists(voxel)) return;
    const MeshCollider* shape = voxel->GetComponent<MeshCollider>();
    if (!shape) {
      Log::Error("No collider found");
      return;
    }
    const float d = glm::distance(point, centres.Of(*shape));
    if (d < instantDestroyRadius) {
      _instantDestroy.push_back(voxel);
    } else if (d < radius) {
      _voxels.push_back(voxel);
    }
  };
  // The creature's grid names the few voxels near the blast, in the map's order; without one,
  // every voxel is measured.
  const std::map<int, Handle<GameObject>>& attached = creature->GetVoxels();
  if (creature->VoxelIdsNear(point, std::max(radius, instantDestroyRadius), _near)) {
    for (int id : _near) {
      if (auto it = attached.find(id); it != attached.end()) measure(it->second);
    }
  } else {
    for (const auto& [id, voxel] : attached) measure(voxel);
  }
  // Removing changes the creature's map: the lists are complete before the first removal.
  for (auto it = _instantDestroy.rbegin(); it != _instantDestroy.rend(); ++it) {
    if (!Exists(*it)) continue;
    creature->RemoveVoxel(**it, true);
    (*it)->SetActive(false);
  }
  for (auto it = _voxels.rbegin(); it != _voxels.rend(); ++it) {
    if (Exists(*it)) creature->RemoveVoxel(**it, true);
  }
  return _voxels;
}

void CannonProjectileComponent::SetLoose(GameObject& voxel) {
  // On the loose voxels' layer before its body is rebuilt as simulated: one rebuild for both.
  voxel.SetLayer(LooseVoxels::ChipLayer);
  Rigidbody* body = voxel.GetComponent<Rigidbody>();
  if (!body) {
    body = &voxel.AddComponent<Rigidbody>();
    body->SetMass(0.1f);
    body->SetDrag(0.1f);
    body->SetAngularDrag(0.5f);
  }
  if (MeshCollider* shape = voxel.GetComponent<MeshCollider>()) shape->SetConvex(true);
  body->SetIsKinematic(false);
  body->AddExplosionForce(Force * Random::Range(0.1f, 1.0f), GetTransform().Position(), DestroyRadius, 0.0f, ForceMode::Impulse);
  body->AddTorque(Random::InsideUnitSphere() * Torque, ForceMode::Impulse);
  if (VoxelObjectComponent* creature = _creature.Get()) creature->KeepLoose(voxel);
}

void CannonProjectileComponent::ActivateVoxels(const std::vector<Handle<GameObject>>& voxels) {
  // The list is this body's own and no later impact refills it, so the routine (which ends
  // with the body) can walk it in place.
  const std::vector<Handle<GameObject>>* list = &voxels;
  StartRoutine(*this, [this, list, count = voxels.size(), i = size_t{0}, waited = false](RoutineContext&) mutable -> WaitFor {
    while (i < count) {
      const size_t at = i++;
      const Handle<GameObject>& voxel = (*list)[at];
      if (!Exists(voxel)) continue;
      SetLoose(*voxel);
      if (at % kVoxelsPerFrame == 0) return Wait::NextFrame();
    }
    if (!waited) {
      waited = true;
      return Wait::Seconds(kPlanesAfter);
    }
    if (VoxelObjectComponent* creature = _creature.Get()) creature->CheckDestroyPlanes();
    return Wait::Done();
  });
}

}  // namespace tb
