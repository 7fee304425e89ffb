// Taking up the scene's changes: the objects that told their entries of a move or a change of
// state since the last step (nothing is polled), the moves code asked for, and keeping what
// code moves awake until it rests.

#include "engine/GameObject.h"
#include "physics/Rigidbody.h"
#include "physics/internal/PhysicsScene.h"
#include "physics/internal/SceneHelpers.h"

#include <algorithm>

namespace tb::detail {

namespace {
// Wakes sleeping simulated bodies whose bounds meet a box (something moved next to them).
struct WakeCallback final : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const ActorInfo* info = InfoOfObject(object);
    if (info && info->Dynamic && !object->isActive()) object->activate(true);
    return true;
  }
};
}  // namespace

// =============================================================================================
// Keeping what code moves awake
// =============================================================================================

void PhysicsScene::KeepAwake(ActorInfo& info, int steps) {
  info.Object->activate(true);
  info.SleepAtStep = std::max(info.SleepAtStep, _step + steps);
  if (!info.InAwakeList) {
    info.InAwakeList = true;
    _awake.push_back(&info);
  }
}

void PhysicsScene::ForgetAwake(ActorInfo& info) {
  if (!info.InAwakeList) return;
  info.InAwakeList = false;
  EraseValue(_awake, &info);
}

void PhysicsScene::SleepIdle() {
  // Bullet puts only simulated bodies to sleep; what code moves sleeps here once it rests.
  for (size_t i = 0; i < _awake.size();) {
    ActorInfo* info = _awake[i];
    if (_step < info->SleepAtStep) {
      ++i;
      continue;
    }
    info->Object->forceActivationState(ISLAND_SLEEPING);
    info->InAwakeList = false;
    _awake[i] = _awake.back();
    _awake.pop_back();
  }
}

// =============================================================================================
// Moves
// =============================================================================================

void PhysicsScene::NoteMove(ActorInfo& info) {
  if (info.MovedStep != _step) {
    info.PrevPose = info.Object->getWorldTransform();
    info.MovedStep = _step;
  }
  _moved.push_back(&info);
}

void PhysicsScene::TeleportBody(BodySlot& b) {
  btRigidBody& body = *b.Body;
  NoteMove(b.Info);
  const btTransform pivot = PivotOf(*b.Xf);
  if (b.Kinematic) {
    // Both the pose and the pose the step measures its way from: a teleport gives no
    // velocity.
    body.setWorldTransform(pivot * b.ComOffset);
    body.setInterpolationWorldTransform(pivot * b.ComOffset);
    body.setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    KeepAwake(b.Info, kAwakeAfterMove);
  } else {
    body.setCenterOfMassTransform(pivot * b.ComOffset);
    body.activate(true);
  }
  for (ColliderSlot* c : b.Satellites) {
    NoteMove(c->OwnInfo);
    c->Own->setWorldTransform(pivot * c->LocalPose);
    if (b.Kinematic) {
      KeepAwake(c->OwnInfo, kAwakeAfterMove);
    } else {
      c->Own->activate(true);
    }
  }
  const int depth = DepthOf(*b.Xf);
  if (depth != b.Depth) {
    b.Depth = depth;
    _dynamicOrderDirty = true;
  }
}

void PhysicsScene::ApplyMoveTarget(BodySlot& b) {
  b.MoveListed = false;
  if (b.Dead || !b.InWorld) {
    b.HasMovePosition = b.HasMoveRotation = false;
    return;
  }
  btRigidBody& body = *b.Body;
  const btTransform current = body.getWorldTransform() * b.ComOffset.inverse();
  const Vec3 position = b.HasMovePosition ? b.MovePosition : ToVec(current.getOrigin());
  const Quat rotation = b.HasMoveRotation ? b.MoveRotation : ToQuat(current.getRotation());
  b.HasMovePosition = b.HasMoveRotation = false;
  const btTransform pivot = MakeTransform(position, rotation);
  NoteMove(b.Info);
  if (b.Kinematic) {
    // Only the pose: the step gives the body the velocity of the way from where it was (that
    // is what it pushes simulated bodies with), and takes it back at the next step unless
    // it moves again.
    body.setWorldTransform(pivot * b.ComOffset);
    if (!b.WriteMove) _writeMoves.push_back(&b);
    b.WriteMove = true;
    KeepAwake(b.Info, kAwakeAfterMove);
  } else {
    body.setCenterOfMassTransform(pivot * b.ComOffset);
    b.Xf->SetPositionAndRotation(position, rotation);
    b.Entry->SeenVersion = SeeVersion(*b.Xf);
    body.activate(true);
  }
  for (ColliderSlot* c : b.Satellites) {
    NoteMove(c->OwnInfo);
    c->Own->setWorldTransform(pivot * c->LocalPose);
    if (b.Kinematic) {
      KeepAwake(c->OwnInfo, kAwakeAfterMove);
    } else {
      c->Own->activate(true);
    }
  }
}

bool PhysicsScene::AnySimulatedAsleep() const {
  // What the wake test wakes: simulated bodies and the parts that follow them.
  for (const BodySlot* b : _dynamicBodies) {
    if (!b->Body->isActive()) return true;
    for (const ColliderSlot* c : b->Satellites) {
      if (c->OwnInWorld && !c->Own->isActive()) return true;
    }
  }
  return false;
}

void PhysicsScene::FinishMoves() {
  if (!_moveTargets.empty()) {
    std::vector<BodySlot*> targets;
    targets.swap(_moveTargets);
    for (BodySlot* b : targets) ApplyMoveTarget(*b);
  }
  // Bounds are renewed only once every pose of this round is set, so that things that move
  // together are judged together by the pair filter.
  WakeCallback wake;
  int asleep = -1;  // whether anything the wake test could wake sleeps, once asked
  for (ActorInfo* info : _moved) {
    btCollisionObject* o = info->Object;
    if (!o->getBroadphaseHandle()) continue;
    _dynamics->updateSingleAabb(o);
    // Most levels have no simulated body asleep: their moves ask the broadphase nothing.
    if (asleep < 0) asleep = AnySimulatedAsleep() ? 1 : 0;
    if (asleep == 0) continue;
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    _broadphase->aabbTest(lo, hi, wake);
  }
  _moved.clear();
}

// =============================================================================================
// Changed objects
// =============================================================================================

ObjectEntry::ObjectEntry(PhysicsScene& scene, GameObject& object) : Scene(&scene), Object(&object), Xf(&object.GetTransform()) {}

void ObjectEntry::OnTransformChanged(Transform& /*transform*/) { Scene->EntryChanged(*this, false); }

void ObjectEntry::OnObjectChanged(GameObject& /*object*/) { Scene->EntryChanged(*this, true); }

void PhysicsScene::EntryChanged(ObjectEntry& e, bool state) {
  if (!state && &e == _writing) return;  // the step's own write of a body's pose
  if (state) e.StateChanged = true;
  if (e.Listed) return;
  e.Listed = true;
  e.ListedAt = _changed.size();
  _changed.push_back(&e);
}

uint32_t PhysicsScene::HeardEvents(const GameObject& object) {
  uint32_t heard = 0;
  for (const auto& c : object.Components()) {
    if (!c->IsDestroying()) heard |= c->OverriddenEventCallbacks();
  }
  return heard;
}

void PhysicsScene::TakeUpChanges() {
  _takenUp = 0;
  if (_changed.empty()) return;
  std::vector<ObjectEntry*>& changed = _changing;
  changed.swap(_changed);
  changed.erase(std::remove(changed.begin(), changed.end(), nullptr), changed.end());
  _takenUp = static_cast<int>(changed.size());
  // In the entries' order, as a walk over them all would meet them: the order things are
  // rebuilt and moved in is the order Bullet meets them.
  if (changed.size() > 1) {
    std::sort(changed.begin(), changed.end(), [](const ObjectEntry* x, const ObjectEntry* y) { return x->Index < y->Index; });
  }
  for (ObjectEntry* entry : changed) {
    ObjectEntry& e = *entry;
    e.Listed = false;
    if (e.StateChanged) {
      e.StateChanged = false;
      TakeUpState(e);
    }
    if (e.Xf->ChangeVersion() == e.SeenVersion) continue;
    e.SeenVersion = SeeVersion(*e.Xf);
    if (e.Active) EntryMoved(e);
  }
  changed.clear();
}

void PhysicsScene::ForgetSeenChanges() {
  // An entry whose move the scene made itself (and has seen) leaves the list; what moved with
  // it stays.
  size_t kept = 0;
  for (ObjectEntry* e : _changed) {
    if (!e) continue;
    if (e->StateChanged || e->Xf->ChangeVersion() != e->SeenVersion) {
      e->ListedAt = kept;
      _changed[kept++] = e;
    } else {
      e->Listed = false;
    }
  }
  _changed.resize(kept);
}

void PhysicsScene::TakeUpState(ObjectEntry& e) {
  const GameObject& o = *e.Object;
  const bool active = o.ActiveInHierarchy() && !o.IsDestroying();
  const int layer = o.Layer();
  const uint32_t hears = HeardEvents(o);
  const bool listens = hears != 0;
  e.Hears = hears;
  _listeningEntries += (listens ? 1 : 0) - (e.Listens ? 1 : 0);
  if (listens && !e.Listens) _unparkAll = true;  // its sleeping neighbours' contacts are heard now
  e.Listens = listens;
  if (active != e.Active || layer != e.Layer) {
    e.Active = active;
    e.Layer = layer;
    if (e.Body) {
      e.Body->Active = BodyActive(*e.Body);
      MarkDirty(*e.Body);
    }
    for (ColliderSlot* c : e.Colliders) MarkDirty(*c);
  }
  for (ColliderSlot* c : e.Colliders) {
    if (c->Component->Enabled() != c->Enabled) {
      c->Enabled = !c->Enabled;
      MarkDirty(*c);
    }
  }
}

void PhysicsScene::EntryMoved(ObjectEntry& e) {
  if (BodySlot* b = e.Body; b && b->InWorld && !b->Dirty) TeleportBody(*b);
  for (ColliderSlot* c : e.Colliders) {
    if (c->Active && !c->Dirty) ColliderMoved(*c);
  }
}

void PhysicsScene::ColliderMoved(ColliderSlot& c) {
  if (c.Xf->LossyScale() != c.BuiltScale) {
    c.ShapeDirty = true;
    MarkDirty(c);
    return;
  }
  BodySlot* b = c.Attached;
  if (b && b->Object == c.Object) return;  // moves with its body
  if (FindBodyFor(c) != b) {
    MarkDirty(c);
    return;
  }
  if (!b) {
    if (c.Role != ColliderRole::Static || !c.OwnInWorld) return;
    NoteMove(c.OwnInfo);
    c.Own->setWorldTransform(PivotOf(*c.Xf) * c.LocalPose);
    KeepAwake(c.OwnInfo, kAwakeAfterMove);
    return;
  }
  if (b->Dirty || !b->InWorld) return;
  const btTransform local = RelativePose(c, *b);
  if (NearlyEqual(local, c.LocalPose)) return;
  c.LocalPose = local;
  switch (c.Role) {
    case ColliderRole::Child:
      b->Compound->updateChildTransform(c.ChildIndex, b->ComOffset.inverse() * local, true);
      NoteMove(b->Info);
      break;
    case ColliderRole::Satellite:
      NoteMove(c.OwnInfo);
      c.Own->setWorldTransform(b->Body->getWorldTransform() * b->ComOffset.inverse() * local);
      KeepAwake(c.OwnInfo, kAwakeAfterMove);
      break;
    case ColliderRole::Direct:
      MarkDirty(*b);  // no longer in place: the body needs a compound shape
      break;
    case ColliderRole::None:
    case ColliderRole::Static:
      break;
  }
}

void PhysicsScene::SyncAll() {
  TakeUpChanges();
  FlushPending();
}

}  // namespace tb::detail
