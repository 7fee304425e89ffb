#pragma once
// The voxel ending made in code for the launcher and impact tests:
//
//   creature templates   Root (VoxelObjectComponent) / Body / Voxel0, Voxel1 ...  (one
//                        cube each: marker, mesh collider, textured renderer, kinematic
//                        body, tagged Voxel, on the voxel layer; ids 10000, 10001 ...)
//   Launcher             SkateLauncher, with LaunchPoint, CreaturePosition, Predictor
//                        (markers from a small template) and an inactive EndCam below it
//   templates            the launched body (simulated sphere with the impact behaviour),
//                        the explosion effect and the cube particles
//
// The rider comes from SkateRiderRig.

#include "game/SkateRiderRig.h"

#include "engine/TextureData.h"
#include "game/voxel/CannonProjectileComponent.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/TrajectoryPredictor.h"
#include "game/voxel/VoxelMarker.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/MeshCollider.h"
#include "physics/Physics.h"
#include "physics/SphereCollider.h"
#include "render/MeshBuilder.h"
#include "render/ParticleSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace tb::test {

inline constexpr int kVoxelLayer = 8;

/// Meshes, texture and material the creatures share; they must outlive the World.
struct VoxelAssets {
  std::shared_ptr<MeshData> Cube = MeshBuilder::Cube("VoxelCube", 1.0f);
  std::shared_ptr<TextureData> Skin = std::make_shared<TextureData>("VoxelSkin", 4, 4, Color(0.2f, 0.6f, 0.4f, 0.8f));
  std::shared_ptr<Material> Painted = MakePainted(Skin.get());
  std::shared_ptr<Material> Plain = std::make_shared<Material>("VoxelPlain");

  static std::shared_ptr<Material> MakePainted(TextureData* skin) {
    auto m = std::make_shared<Material>("VoxelPainted");
    m->MainTexture = skin;
    return m;
  }
};

/// Local positions of an nx × ny × nz block of unit voxels starting at `origin`.
inline std::vector<Vec3> Block(int nx, int ny, int nz, Vec3 origin = Vec3(0.0f)) {
  std::vector<Vec3> out;
  for (int x = 0; x < nx; ++x)
    for (int y = 0; y < ny; ++y)
      for (int z = 0; z < nz; ++z) out.push_back(origin + Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
  return out;
}

struct CreatureOptions {
  float VoxelSize = 1.0f;
  bool Painted = true;
  /// Indexes of voxels made without a mesh collider.
  std::vector<int> WithoutCollider;
  /// One cut plane, high above every voxel (so always empty), pointing up at nothing.
  bool EmptyPlane = false;
};

/// A creature template of voxels at `voxels` (local positions).
inline GameObject& CreatureTemplate(World& w, const VoxelAssets& assets, const std::string& name, const std::vector<Vec3>& voxels,
                                    const CreatureOptions& options = {}) {
  GameObject& root = w.CreateTemplateObject(name);
  GameObject& body = w.CreateTemplateObject("Body", &root.GetTransform());
  for (size_t i = 0; i < voxels.size(); ++i) {
    GameObject& v = w.CreateTemplateObject("Voxel" + std::to_string(i), &body.GetTransform());
    v.SetTag("Voxel");
    v.SetLayer(kVoxelLayer);
    v.GetTransform().SetLocalPosition(voxels[i]);
    v.GetTransform().SetLocalScale(Vec3(options.VoxelSize));
    v.AddComponent<VoxelMarker>();
    const bool noCollider = std::find(options.WithoutCollider.begin(), options.WithoutCollider.end(), static_cast<int>(i)) !=
                            options.WithoutCollider.end();
    if (!noCollider) v.AddComponent<MeshCollider>().SetMesh(assets.Cube.get());
    v.AddComponent<MeshRenderer>().SetSharedMaterial(options.Painted ? assets.Painted.get() : assets.Plain.get());
    v.AddComponent<Rigidbody>().SetIsKinematic(true);
  }
  auto& creature = root.AddComponent<VoxelObjectComponent>();
  if (options.EmptyPlane) {
    GameObject& plane = w.CreateTemplateObject("Plane", &root.GetTransform());
    plane.GetTransform().SetLocalPosition(Vec3(0.0f, 50.0f, 0.0f));
    plane.AddComponent<BoxCollider>().SetSize(Vec3(4.0f, 0.2f, 4.0f));
    plane.GetComponent<BoxCollider>()->SetIsTrigger(true);
    VoxelObjectComponent::SliceDestroyPlane slice;
    slice.Object = &plane.GetTransform();
    creature.SliceDestroyPlanes.push_back(slice);
  }
  return root;
}

/// The launcher with its parts; the creature templates and launched body are set by the test.
struct LauncherParts {
  SkateLauncher* Launcher = nullptr;
  Transform* LaunchPoint = nullptr;
  Transform* CreaturePosition = nullptr;
  TrajectoryPredictor* Predictor = nullptr;
  GameObject* EndCam = nullptr;
  GameObject* BodyTemplate = nullptr;
  GameObject* FxTemplate = nullptr;
  GameObject* CubesTemplate = nullptr;
};

/// Builds the launcher (its creation runs at the end, so the creature is put in then).
/// `setUp` fills in the tuning before that.
template <typename SetUp>
LauncherParts BuildLauncher(World& w, Vec3 launchPoint, Vec3 creaturePosition, SetUp&& setUp) {
  LauncherParts p;
  w.BeginCreationBatch();
  GameObject& marker = w.CreateTemplateObject("Marker");
  marker.AddComponent<MeshRenderer>();
  GameObject& launcherObject = w.CreateObject("Launcher");
  GameObject& point = w.CreateObject("LaunchPoint", &launcherObject.GetTransform());
  point.GetTransform().SetPosition(launchPoint);
  p.LaunchPoint = &point.GetTransform();
  GameObject& at = w.CreateObject("CreaturePosition");
  at.GetTransform().SetPosition(creaturePosition);
  p.CreaturePosition = &at.GetTransform();
  GameObject& predictor = w.CreateObject("Predictor");
  p.Predictor = &predictor.AddComponent<TrajectoryPredictor>();
  p.Predictor->MarkerPrefab = &marker;
  GameObject& cam = w.CreateObject("EndCam");
  cam.SetActive(false);
  p.EndCam = &cam;

  GameObject& body = w.CreateTemplateObject("LaunchedBody");
  body.AddComponent<SphereCollider>().SetRadius(0.5f);
  body.AddComponent<Rigidbody>();
  body.AddComponent<CannonProjectileComponent>();
  p.BodyTemplate = &body;
  p.FxTemplate = &w.CreateTemplateObject("Explosion");
  p.CubesTemplate = &w.CreateTemplateObject("Cubes");
  ParticleSystem& cubes = p.CubesTemplate->AddComponent<ParticleSystem>();
  cubes.Bursts.emplace_back();

  SkateLauncher& l = launcherObject.AddComponent<SkateLauncher>();
  l.LaunchPoint = p.LaunchPoint;
  l.VoxelObjectPosition = p.CreaturePosition;
  l.TrajectoryPredictor = p.Predictor;
  l.EndCam = &cam;
  l.BulletProxy = &body;
  l.VoxelLayer = LayerMask::Of(kVoxelLayer);
  l.ExplosionFXPrefab = p.FxTemplate;
  l.ExplosionDestroyRadius = {1.0f, 1.5f, 2.0f};
  l.ExplosionFXSize = {3.0f, 4.0f, 5.0f};
  p.Launcher = &l;
  setUp(p);
  w.EndCreationBatch();
  return p;
}

/// The voxels of a creature instance, attached or not, in hierarchy order.
inline std::vector<GameObject*> VoxelsOf(const VoxelObjectComponent& creature) {
  std::vector<GameObject*> out;
  for (VoxelMarker* m : creature.GetGameObject().GetComponentsInChildren<VoxelMarker>(true)) out.push_back(&m->GetGameObject());
  return out;
}

/// Voxels whose body is simulated (set loose).
inline int LooseCount(const VoxelObjectComponent& creature) {
  int n = 0;
  for (GameObject* v : VoxelsOf(creature)) {
    const Rigidbody* b = v->GetComponent<Rigidbody>();
    if (b && !b->IsKinematic()) ++n;
  }
  return n;
}

}  // namespace tb::test
