/*
 * Keeps a creature's attached voxels, removed ids, health and aiming grid in step. OnCreate gives
 * the voxels their ids, builds the grid and replays the saved removals. Later losses go through
 * RemoveVoxel, called from outside or by DestroyVoxel, which first sets the voxel flying and hands
 * it to the loose-voxel watcher. RemoveVoxel gathers its health messages behind a timer, while
 * CheckDestroyPlanes sends one of its own. SaveVoxelData writes the removed ids, and they fit the
 * model again only while its hierarchy order stays the same.
 */
#include "game/voxel/VoxelObjectComponent.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/OwnerTimers.h"
#include "engine/Random.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/VoxelEnemyData.h"
#include "game/voxel/ComponentTypeCache.h"
#include "game/voxel/VoxelGrid.h"
#include "game/voxel/VoxelMarker.h"
#include "physics/BoxCollider.h"
#include "physics/MeshCollider.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace tb {

namespace {

const std::vector<std::string>& DirectionNames() {
  // The order follows the enum values 0 to 3, so a new direction goes in at the same place in
  // both.
  static const std::vector<std::string> names{"Up", "Down", "Left", "Right"};
  return names;
}

// Where a voxel stands for the cut planes: the centre of its collider's world bounds.
Vec3 VoxelPosition(const GameObject& voxel) {
  if (const auto* mesh = voxel.GetComponent<MeshCollider>()) return mesh->GetBounds().Center;
  if (const auto* collider = voxel.GetComponent<Collider>()) return collider->GetBounds().Center;
  return voxel.GetTransform().Position();
}

// Still part of the creature's body: not yet set flying by an impact.
bool IsStanding(const GameObject& voxel) {
  // A voxel without a body, or with a kinematic one, counts as attached; DestroyVoxel ends that by
  // turning the body dynamic.
  if (voxel.IsDestroying()) return false;
  const auto* body = voxel.GetComponent<Rigidbody>();
  return !body || body->IsKinematic();
}

// The axes are the plane object's own, so turning that object turns the direction of the cut with
// it.
Vec3 DirectionOf(const Transform& plane, VoxelObjectComponent::DestroyPlaneDirectionEnum direction) {
  using Direction = VoxelObjectComponent::DestroyPlaneDirectionEnum;
  switch (direction) {
    case Direction::Up:
      return plane.Up();
    case Direction::Down:
      return -plane.Up();
    case Direction::Left:
      return -plane.Right();
    case Direction::Right:
      return plane.Right();
  }
  return Vec3(0.0f);  // a number the game does not know selects nothing
}

int32_t SavedLevel() { return SaveData::Progression::Load().CurrentLevel; }

}  // namespace

void VoxelObjectComponent::SliceDestroyPlane::VisitFields(FieldVisitor& v) {
  // Voxelizer::TemplateJson writes these same keys, so a renamed key has to change in both places.
  v.Field("Object", Object);
  v.Enum("DestroyDirection", DestroyDirection, DirectionNames());
  v.Field("Activated", Activated);
}

// Defined here, like the destructor, because the header only forward-declares VoxelGrid and the
// unique_ptr member needs the full type.
VoxelObjectComponent::VoxelObjectComponent() = default;

// A copy takes the tuning and the state; the grid is laid out afresh by the copy's creation.
VoxelObjectComponent::VoxelObjectComponent(const VoxelObjectComponent& other)
    : Component(other),
      VoxelLayer(other.VoxelLayer),
      SliceDestroyPlanes(other.SliceDestroyPlanes),
      TotalDestructionThreshold(other.TotalDestructionThreshold),
      BackVoxels(other.BackVoxels),
      _startHealth(other._startHealth),
      _health(other._health),
      _voxels(other._voxels),
      _removedVoxels(other._removedVoxels),
      _removedSet(other._removedSet),
      _waitNotify(other._waitNotify),
      _destroyed(other._destroyed),
      _currentEnemyId(other._currentEnemyId),
      _voxelLayers(other._voxelLayers) {}

VoxelObjectComponent::~VoxelObjectComponent() = default;

void VoxelObjectComponent::VisitFields(FieldVisitor& v) {
  v.Field("VoxelLayer", VoxelLayer);
  v.Field("SliceDestroyPlanes", SliceDestroyPlanes);
  v.Field("TotalDestructionThreshold", TotalDestructionThreshold);
  v.Field("BackVoxels", BackVoxels);
}

bool VoxelObjectComponent::Call(std::string_view method) {
  if (method == "SaveVoxelData") {
    SaveVoxelData();
  } else if (method == "CheckDestroyPlanes") {
    CheckDestroyPlanes();
  } else {
    return false;
  }
  return true;
}

int VoxelObjectComponent::GetId(const Transform& voxel) {
  const Transform* parent = voxel.Parent();
  const int parentIndex = parent ? parent->SiblingIndex() : -1;
  // Example: the voxel at place 7 under the third part (index 2) gets 7 + 10000 * 3 = 30007.
  // Without a parent the second term is 0. Place 10000 under one parent would give the same id as
  // place 0 under the next.
  return voxel.SiblingIndex() + 10000 * (parentIndex + 1);
}

// --- Start-up --------------------------------------------------------------------------------

namespace {

// The voxels of a model, in hierarchy order, each with its id. The id is worked out while
// walking, since asking every voxel for its place among thousands of siblings is slow.
struct FoundVoxel {
  GameObject* Object;
  int Id;
  bool Back;
};

// Walks depth first and hands each child its place in the list, so the id equals what GetId
// returns. The root itself is taken too if it carries a marker.
void CollectMarked(Transform& t, int index, int parentIndex, std::vector<FoundVoxel>& out, ComponentTypeCache<VoxelMarker>& markers) {
  GameObject& object = t.GetGameObject();
  // An inactive object cuts off its whole subtree, yet it still uses up a place among its
  // siblings, so the ids of the others do not shift.
  if (!object.ActiveInHierarchy()) return;
  if (const auto* marker = markers.First(object)) {
    out.push_back({&object, index + 10000 * (parentIndex + 1), marker->Back});
  }
  const std::vector<Transform*>& children = t.Children();
  for (size_t i = 0; i < children.size(); ++i) CollectMarked(*children[i], static_cast<int>(i), index, out, markers);
}

}  // namespace

void VoxelObjectComponent::OnCreate() {
  Transform& root = GetTransform();
  std::vector<FoundVoxel> found;
  ComponentTypeCache<VoxelMarker> markers;
  CollectMarked(root, root.SiblingIndex(), root.Parent() ? root.Parent()->SiblingIndex() : -1, found, markers);
  const bool marked = !found.empty();
  if (!marked) {
    // A model without markers: its direct children are the voxels, shown or not.
    const std::vector<Transform*>& children = root.Children();
    const int rootIndex = root.SiblingIndex();
    for (size_t i = 0; i < children.size(); ++i) {
      found.push_back({&children[i]->GetGameObject(), static_cast<int>(i) + 10000 * (rootIndex + 1), false});
    }
  }

  LooseVoxels::SetUpLayer(GetWorld());
  // A copied component arrives with the source's lists, whose handles name the source's voxels;
  // they are emptied before this model is entered.
  _voxels.clear();
  _removedVoxels.clear();
  _removedSet.clear();
  _idOf.clear();
  _idOf.reserve(found.size());
  int counted = 0;
  uint32_t layers = 0;
  for (const FoundVoxel& voxel : found) {
    auto [it, added] = _voxels.emplace(voxel.Id, Handle<GameObject>(voxel.Object));
    if (!added) {
      // Two voxels with one id could not both be saved and restored; the first one keeps it.
      Log::Error("VoxelObjectComponent: {0} voxels {1} and {2} have the same id {3}; {2} is left out", GetGameObject().Name(),
                 it->second->Name(), voxel.Object->Name(), voxel.Id);
      continue;
    }
    _idOf.emplace(voxel.Object, KnownId{voxel.Id, Handle<GameObject>(voxel.Object)});
    ++counted;
    // Gathered for the physics fallback of SphereCastVoxels, which casts against these layers
    // only.
    layers |= LayerMask::Of(voxel.Object->Layer()).Value;
    if (marked && voxel.Back) {
      voxel.Object->SetActive(false);
      BackVoxels += 1;
    }
  }
  _voxelLayers = LayerMask(layers);
  // Back voxels stay in _voxels but give no health: 1000 voxels with 300 at the back start at 700.
  _startHealth = _health = counted - BackVoxels;

  _grid = std::make_unique<VoxelGrid>();
  if (!_grid->Build(root, _voxels) && !_voxels.empty()) {
    Log::Info("VoxelObjectComponent: {0} voxels are not on one grid ({1}); aiming uses physics casts", GetGameObject().Name(),
              _grid->Reason());
  }
  // The grid stays owned by _grid; the watcher only gets a plain pointer, or null when the voxels
  // do not fit a grid.
  _loose.UseGrid(_grid->Usable() ? _grid.get() : nullptr, &root);

  SaveData::VoxelEnemyData data = SaveData::VoxelEnemyData::Load();
  if (!data.VoxelEnemy) {
    data.VoxelEnemy.emplace();
    SaveData::VoxelEnemyData::Save(data);
  } else if (auto entry = data.VoxelEnemy->find(data.CurrentEnemyId); entry != data.VoxelEnemy->end()) {
    // The creature number comes from the save, since Activate has not yet set _currentEnemyId. An
    // id listed twice costs one point only, because the first pass takes it out of _voxels.
    for (int id : entry->second) {
      auto voxel = _voxels.find(id);
      if (voxel == _voxels.end()) continue;  // not in this model: dropped at the next save
      // Fetched before RemoveVoxel, which erases this map entry and so ends the iterator.
      GameObject* object = voxel->second.Get();
      if (!object) continue;
      RemoveVoxel(*object, false);
      object->SetActive(false);
    }
  }

  Log::Info("VoxelObjectComponent: {0} start health: {1}, current health: {2}", GetGameObject().Name(), _startHealth, _health);
}

// --- Health ----------------------------------------------------------------------------------

void VoxelObjectComponent::Activate(int enemyId) {
  _currentEnemyId = enemyId;
  // Previous and current health are the same here, so listeners learn the value without seeing a
  // loss.
  MessageBusStatic::Bus().Send(GameEvents::HealthChanged{_startHealth, _health, _health});
}

// Takes the voxel out of the attached map and the grid, and lists its id as removed. Call it once
// per voxel: the health drops on each call, while the id is listed once.
void VoxelObjectComponent::RemoveVoxel(GameObject& voxel, bool notify) {
  const auto known = _idOf.find(&voxel);
  // The id noted at start-up is used only if its handle still names this very object; otherwise it
  // is worked out from the hierarchy.
  const int id = known != _idOf.end() && known->second.Voxel.Get() == &voxel ? known->second.Id : GetId(voxel.GetTransform());
  _voxels.erase(id);
  if (_grid) _grid->Remove(id);
  if (_removedSet.insert(id).second) _removedVoxels.push_back(id);
  _health -= 1;
  // Removals during an open window only lower the count. The timer reads _health when it fires, so
  // one message covers them all.
  if (!notify || _waitNotify) return;

  const int prevHealth = _health;
  // Rounded up: 0.2 of 501 is 100.2, so the creature falls apart at 101 voxels left, not at 100.
  const int thresholdHealth = static_cast<int>(std::ceil(TotalDestructionThreshold * static_cast<float>(_startHealth)));
  float window = 0.2f;
  if (_health <= thresholdHealth) {
    // The creature is beaten: everything still attached falls apart.
    _health = 0;
    _destroyed = true;
    // DestroyVoxel erases from _voxels, so the loop runs over a copied list of handles instead of
    // the map itself.
    std::vector<Handle<GameObject>> attached;
    attached.reserve(_voxels.size());
    for (const auto& [voxelId, handle] : _voxels) attached.push_back(handle);
    for (auto it = attached.rbegin(); it != attached.rend(); ++it) {
      if (GameObject* object = it->Get()) DestroyVoxel(*object);
    }
    // Drops entries whose object was already gone, and the ids that the loop above has just added
    // to the removed list.
    _voxels.clear();
    _removedVoxels.clear();
    _removedSet.clear();
    if (_grid) _grid->Clear();
    window = 1.0f;
  }
  _waitNotify = true;
  OwnerTimers::Start(*this, window, [this, prevHealth, thresholdHealth] {
    MessageBusStatic::Bus().Send(GameEvents::HealthChanged{_startHealth, prevHealth, _health});
    if (thresholdHealth >= _health) MessageBusStatic::Bus().Send(GameEvents::Completed{SavedLevel()});
    _waitNotify = false;
  });
}

// Callers announce the loss themselves: the removal at the end is made with notify off, so no
// window opens and the threshold is not tested.
void VoxelObjectComponent::DestroyVoxel(GameObject& voxel) {
  if (voxel.IsDestroying()) return;
  try {
    voxel.SetLayer(LooseVoxels::ChipLayer);  // before the body's rebuild, which takes it up
    auto* body = voxel.GetComponent<Rigidbody>();
    if (!body) body = &voxel.AddComponent<Rigidbody>();
    if (auto* mesh = voxel.GetComponent<MeshCollider>()) mesh->SetConvex(true);
    body->SetIsKinematic(false);
    // The strength is the length of a random vector inside the unit sphere, so from 0 to 1, and
    // differs from voxel to voxel.
    body->AddExplosionForce(glm::length(Random::InsideUnitSphere()), voxel.GetTransform().Position(), 1.0f, 1.0f,
                            ForceMode::Impulse);
    body->AddTorque(Random::InsideUnitSphere(), ForceMode::Impulse);
    _loose.Add(voxel, *body);
  } catch (const std::exception& e) {
    // A voxel that cannot be set flying is hidden instead, and the removal below still counts it.
    voxel.SetActive(false);
    Log::Error(std::string_view(e.what()));
  }
  RemoveVoxel(voxel, false);
}

void VoxelObjectComponent::KeepLoose(GameObject& voxel) {
  // A kinematic body is passed over, since it cannot fall and so has no rest to wait for.
  if (Rigidbody* body = voxel.GetComponent<Rigidbody>(); body && !body->IsKinematic()) _loose.Add(voxel, *body);
}

void VoxelObjectComponent::OnPhysicsStep() {
  if (!_loose.Empty()) _loose.Step(Time::DeltaTime());
}

// --- Saved damage ----------------------------------------------------------------------------

void VoxelObjectComponent::SaveVoxelData() {
  try {
    SaveData::VoxelEnemyData data = SaveData::VoxelEnemyData::Load();
    const int32_t key = data.CurrentEnemyId;
    if (!data.VoxelEnemy) data.VoxelEnemy.emplace();
    (*data.VoxelEnemy)[key] = std::vector<int32_t>(_removedVoxels.begin(), _removedVoxels.end());
    if (_destroyed) {
      // A finished creature leaves no wounds behind: the entry written just above goes away again
      // and the number moves on, for example from 4 to 5.
      data.VoxelEnemy->erase(key);
      // The creature numbers count up; the last one possible stays the last.
      data.CurrentEnemyId = _currentEnemyId < std::numeric_limits<int32_t>::max() ? _currentEnemyId + 1 : _currentEnemyId;
    }
    Log::Info("VoxelObjectComponent: {0} saved data: {1}, {2}", GetGameObject().Name(), data.CurrentEnemyId, _removedVoxels.size());
    if (!SaveData::VoxelEnemyData::Save(data)) {
      Log::Error("Error saving voxel data: the preferences store could not be written");
    }
  } catch (const std::exception& e) {
    Log::Error(std::string_view(std::string("Error saving voxel data: ") + e.what()));
  }
}

// --- Cut planes ------------------------------------------------------------------------------

namespace {

// IsWithinBoxBounds with the box's world-to-local matrix worked out once for many points.
bool WithinBox(Vec3 point, const Mat4& worldToBox, const BoxCollider& box) {
  // The matrix takes up the box's position, turn and scale, so Center and Size can be used in the
  // box's own units.
  const Vec3 local = Vec3(worldToBox * Vec4(point, 1.0f));
  const Vec3 d = local - box.Center();
  const Vec3 half = box.Size() * 0.5f;
  return -half.x < d.x && d.x < half.x && -half.y < d.y && d.y < half.y && -half.z < d.z && d.z < half.z;
}

}  // namespace

bool VoxelObjectComponent::IsWithinBoxBounds(Vec3 point, const BoxCollider& box) {
  return WithinBox(point, box.GetTransform().WorldToLocalMatrix(), box);
}

bool VoxelObjectComponent::PlaneEmpty(size_t index, const Transform& planeObject, const BoxCollider& box) {
  // Growing keeps the lists already made, and the reference below stays valid because nothing
  // resizes the vector after it.
  if (_planeWatch.size() < SliceDestroyPlanes.size()) _planeWatch.resize(SliceDestroyPlanes.size());
  PlaneWatch& watch = _planeWatch[index];
  const Mat4 worldToBox = box.GetTransform().WorldToLocalMatrix();
  // An id from an old list may belong to a voxel that is gone or flying by now, so each candidate
  // is tested afresh.
  auto inside = [&](const GameObject* voxel) { return voxel && IsStanding(*voxel) && WithinBox(VoxelPosition(*voxel), worldToBox, box); };
  if (watch.Object == &planeObject) {
    // One of the voxels seen inside last time still standing there keeps the plane armed.
    for (int id : watch.Inside) {
      const auto it = _voxels.find(id);
      if (it != _voxels.end() && inside(it->second.Get())) return false;
    }
  }
  // Those have all gone (or the plane is new): the slab is empty only if no standing voxel at
  // all lies in it. The ones found are the plane's watch list from now on. The creature's grid
  // names the voxels near the slab (every one within the sphere round its box, and a few
  // more); without it every voxel is looked at.
  watch.Object = &planeObject;
  watch.Inside.clear();
  const Mat4& boxToWorld = box.GetTransform().LocalToWorldMatrix();
  const Vec3 centre = Vec3(boxToWorld * Vec4(box.Center(), 1.0f));
  float reach = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const Vec3 half = box.Size() * 0.5f;
    const Vec3 corner = box.Center() + Vec3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
    // Farthest corner from the centre, measured in world space so that scale counts. An unscaled
    // box of size (6, 2, 3) has half sizes (3, 1, 1.5) and a reach of sqrt(12.25) = 3.5.
    reach = std::max(reach, glm::distance(centre, Vec3(boxToWorld * Vec4(corner, 1.0f))));
  }
  _near.clear();
  if (_grid && _grid->IdsNear(GetTransform().LocalToWorldMatrix(), centre, reach, _near)) {
    for (int id : _near) {
      const auto it = _voxels.find(id);
      if (it != _voxels.end() && inside(it->second.Get())) watch.Inside.push_back(id);
    }
  } else {
    for (const auto& [id, handle] : _voxels) {
      if (inside(handle.Get())) watch.Inside.push_back(id);
    }
  }
  return watch.Inside.empty();
}

// Planes are tested in list order, so voxels broken off by one plane can empty the slab of a later
// one in the same call; an earlier one has to wait for the next call. A slab with no voxel in it
// from the start fires at the first test.
void VoxelObjectComponent::CheckDestroyPlanes() {
  const int prevHealth = _health;
  bool fired = false;
  std::vector<GameObject*> beyond;
  for (SliceDestroyPlane& plane : SliceDestroyPlanes) {
    if (plane.Activated) continue;
    Transform* planeObject = plane.Object.Get();
    const BoxCollider* box = planeObject ? planeObject->GetGameObject().GetComponent<BoxCollider>() : nullptr;
    if (!box) {
      Log::Error("VoxelObjectComponent: {0} has a cut plane {1} without a box collider; it is skipped", GetGameObject().Name(),
                 planeObject ? planeObject->GetGameObject().Name() : std::string("(none)"));
      continue;
    }
    // The index is the plane's place in the vector, which is also its place in _planeWatch.
    if (!PlaneEmpty(static_cast<size_t>(&plane - SliceDestroyPlanes.data()), *planeObject, *box)) continue;

    plane.Activated = true;
    Log::Info(std::string_view("VoxelObjectComponent: " + GetGameObject().Name() + " plane: " +
                               planeObject->GetGameObject().Name() + " is empty, destroy voxels"));
    const Vec3 dir = DirectionOf(*planeObject, plane.DestroyDirection);
    const Vec3 origin = planeObject->Position();
    beyond.clear();
    for (const auto& [id, handle] : _voxels) {
      GameObject* voxel = handle.Get();
      if (!voxel || !IsStanding(*voxel)) continue;
      // Only the side is tested, not the distance: with direction Up and the plane at height 2, a
      // voxel at 2.5 breaks off and one at exactly 2 stays.
      if (glm::dot(dir, VoxelPosition(*voxel) - origin) > 0.0f) beyond.push_back(voxel);
    }
    // Broken off one by one: each leaves the attached voxels, so hold them by handle.
    std::vector<Handle<GameObject>> collected(beyond.begin(), beyond.end());
    for (const Handle<GameObject>& voxel : collected) {
      if (GameObject* object = voxel.Get()) DestroyVoxel(*object);
    }
    Log::Info(std::string_view("Destroyed " + std::to_string(collected.size()) + " voxels"));
    fired = true;
  }
  // One message covers all planes that fired, measured from the health before the first of them.
  if (fired) MessageBusStatic::Bus().Send(GameEvents::HealthChanged{_startHealth, prevHealth, _health});
}

// --- Blast search ----------------------------------------------------------------------------

bool VoxelObjectComponent::VoxelIdsNear(Vec3 centre, float radius, std::vector<int>& ids) const {
  ids.clear();
  // Voxels without mesh colliders are reported one by one by the full walk: leave them to it.
  if (!_grid || !_grid->MeshShapes()) return false;
  // The search may have put ids in before giving up, so the list is emptied for the caller, who
  // then walks all voxels.
  if (!_grid->IdsNear(GetTransform().LocalToWorldMatrix(), centre, radius, ids)) {
    ids.clear();
    return false;
  }
  // Ascending ids give the same order as walking the map from GetVoxels.
  std::sort(ids.begin(), ids.end());
  return true;
}

// --- Aim search ------------------------------------------------------------------------------

bool VoxelObjectComponent::SphereCastVoxels(Vec3 origin, Vec3 direction, float radius, float maxDistance, Vec3& hitPoint,
                                            GameObject*& hitVoxel) const {
  if (_grid) {
    VoxelGrid::Hit hit;
    // A miss from the grid is final; only Unsupported goes on to the physics cast. The output
    // arguments are written on a hit only.
    switch (_grid->SphereCast(GetTransform().LocalToWorldMatrix(), origin, direction, radius, maxDistance, hit)) {
      case VoxelGrid::CastResult::HitVoxel:
        hitPoint = hit.Point;
        hitVoxel = hit.Voxel;
        return true;
      case VoxelGrid::CastResult::Miss:
        return false;
      case VoxelGrid::CastResult::Unsupported:
        break;
    }
  }
  // Voxels off any grid (or a creature scaled unevenly): the physics world answers.
  PhysicsWorld* physics = GetWorld().FindService<PhysicsWorld>();
  // An empty mask means start-up found no voxels, so there is nothing to cast against.
  if (!physics || _voxelLayers.Value == 0) return false;
  const std::optional<RaycastHit> hit = physics->SphereCast(origin, radius, direction, maxDistance, _voxelLayers);
  if (!hit) return false;
  hitPoint = hit->Point;
  hitVoxel = hit->Object;
  return true;
}

}  // namespace tb
