#pragma once
// Small voxel creatures built in code, laid out as the voxelizer lays them out: a root, one
// group object per horizontal layer, and under each group one cube object per voxel (a box or
// a mesh collider, a kinematic body, the Voxel tag, the voxel layer and a voxel marker). Also
// a recorder of the creature's events.

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/voxel/VoxelMarker.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/BoxCollider.h"
#include "physics/MeshCollider.h"
#include "physics/Rigidbody.h"
#include "render/MeshBuilder.h"

#include <fmt/format.h>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace tb::test {

constexpr int kVoxelLayer = 8;

enum class VoxelShape { Box, Mesh };

struct CreatureLayout {
  glm::ivec3 Size{4, 6, 4};  ///< voxels along x, y (one group per layer) and z
  float Cell = 1.0f;
  VoxelShape Shape = VoxelShape::Box;
  bool Markers = true;
  /// Which places hold a voxel (all when unset).
  std::function<bool(glm::ivec3)> Keep;
  /// Which voxels lie at the back of the model.
  std::function<bool(glm::ivec3)> Back;
  Vec3 Position{0.0f};
  Quat Rotation = IdentityQuat();
  float Scale = 1.0f;
  /// Called on the root before the target is added (tuning, planes; it may add the target
  /// itself).
  std::function<void(GameObject& root)> Prepare;
  /// Made as a template (nothing runs until it is instantiated), as creatures ship.
  bool AsTemplate = false;
};

struct CellLess {
  bool operator()(const glm::ivec3& a, const glm::ivec3& b) const {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  }
};

/// A creature in a World; the target's creation runs when it is added, after its voxels.
class VoxelCreature {
 public:
  VoxelCreature(World& world, const CreatureLayout& layout) : _layout(layout) {
    if (layout.Shape == VoxelShape::Mesh) _mesh = MeshBuilder::Cube("VoxelCube", layout.Cell);
    auto make = [&world, &layout](std::string name, Transform* parent) -> GameObject& {
      return layout.AsTemplate ? world.CreateTemplateObject(std::move(name), parent) : world.CreateObject(std::move(name), parent);
    };
    GameObject& root = make("Creature", nullptr);
    root.GetTransform().SetPosition(layout.Position);
    root.GetTransform().SetRotation(layout.Rotation);
    root.GetTransform().SetLocalScale(Vec3(layout.Scale));
    Root = &root;
    for (int y = 0; y < layout.Size.y; ++y) {
      GameObject& group = make(fmt::format("Layer{0}", y), &root.GetTransform());
      group.GetTransform().SetLocalPosition(Vec3(0.0f, static_cast<float>(y) * layout.Cell, 0.0f));
      for (int z = 0; z < layout.Size.z; ++z) {
        for (int x = 0; x < layout.Size.x; ++x) {
          const glm::ivec3 at(x, y, z);
          if (layout.Keep && !layout.Keep(at)) continue;
          GameObject& voxel = make(fmt::format("Voxel{0}_{1}_{2}", x, y, z), &group.GetTransform());
          voxel.GetTransform().SetLocalPosition(Vec3(static_cast<float>(x), 0.0f, static_cast<float>(z)) * layout.Cell);
          voxel.SetTag(R::Tag::Voxel);
          voxel.SetLayer(kVoxelLayer);
          if (layout.Shape == VoxelShape::Box) {
            voxel.AddComponent<BoxCollider>().SetSize(Vec3(layout.Cell));
          } else {
            voxel.AddComponent<MeshCollider>().SetMesh(_mesh.get());
          }
          voxel.AddComponent<Rigidbody>().SetIsKinematic(true);
          if (layout.Markers) voxel.AddComponent<VoxelMarker>().Back = layout.Back && layout.Back(at);
          At[at] = &voxel;
        }
      }
    }
    if (layout.Prepare) layout.Prepare(root);
    Target = root.GetComponent<VoxelObjectComponent>();  // Prepare may have added it
    if (!Target) Target = &root.AddComponent<VoxelObjectComponent>();
  }

  /// The voxel at a place, or null.
  GameObject* Voxel(int x, int y, int z) const {
    auto it = At.find(glm::ivec3(x, y, z));
    return it == At.end() ? nullptr : it->second;
  }
  /// Every voxel for which `pick` holds.
  std::vector<GameObject*> Where(const std::function<bool(glm::ivec3)>& pick) const {
    std::vector<GameObject*> out;
    for (const auto& [at, voxel] : At) {
      if (pick(at)) out.push_back(voxel);
    }
    return out;
  }

  GameObject* Root = nullptr;
  VoxelObjectComponent* Target = nullptr;
  std::map<glm::ivec3, GameObject*, CellLess> At;

 private:
  CreatureLayout _layout;
  std::shared_ptr<MeshData> _mesh;
};

/// Records the creature's events as the bus delivers them.
class CreatureEvents {
 public:
  CreatureEvents() {
    MessageBus& bus = MessageBusStatic::Bus();
    bus.Bind<GameEvents::HealthChanged>(this, &CreatureEvents::OnHealthChanged);
    bus.Bind<GameEvents::Completed>(this, &CreatureEvents::OnComplete);
  }
  ~CreatureEvents() {
    MessageBus& bus = MessageBusStatic::Bus();
    bus.UnBind<GameEvents::HealthChanged>(this, &CreatureEvents::OnHealthChanged);
    bus.UnBind<GameEvents::Completed>(this, &CreatureEvents::OnComplete);
  }
  CreatureEvents(const CreatureEvents&) = delete;
  CreatureEvents& operator=(const CreatureEvents&) = delete;

  void OnHealthChanged(GameEvents::HealthChanged e) { Health.push_back({e.MaxHealth, e.PrevHealth, e.Health}); }
  void OnComplete(GameEvents::Completed e) { Completed.push_back(e.Level); }

  /// (MaxHealth, PrevHealth, Health) of each HealthChanged.
  std::vector<std::tuple<int, int, int>> Health;
  std::vector<int> Completed;
};

}  // namespace tb::test
