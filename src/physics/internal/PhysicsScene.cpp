// The physics scene's life and settings, and the registration of colliders, bodies and joints
// (each with its object's entry, the object's observer).

#include "physics/internal/PhysicsScene.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "physics/Joint.h"
#include "physics/Rigidbody.h"
#include "physics/internal/SceneHelpers.h"

#include <algorithm>
#include <cassert>

namespace tb::detail {

// =============================================================================================
// Life of the scene
// =============================================================================================

PhysicsScene::PhysicsScene(World& world) : _world(world) {
  _config = std::make_unique<btDefaultCollisionConfiguration>();
  _dispatcher = std::make_unique<btCollisionDispatcher>(_config.get());
  _quietAlgorithms = std::make_unique<QuietAlgorithms>(*_dispatcher, *_config);
  _pairCache = std::make_unique<PairCache>();
  _broadphase = std::make_unique<SplitBroadphase>(_pairCache.get(), _ignoreLayers);
  // Pairs are found once a step, the moving tree against the still one and itself, instead
  // of one query through both trees for every body that moves: a blast's hundreds of chips
  // inside a creature's thousands of still voxels each met the same part of the still tree.
  // The still tree is rebuilt whole when it has grown a lot (KeepStillTreeBalanced), so
  // Bullet's own slow rebalancing of it, which ran again on every arrival, is left off.
  for (btDbvtBroadphase* part : {&_broadphase->Main(), &_broadphase->Lone()}) {
    part->m_deferedcollide = true;
    part->m_fupdates = 0;
  }
  // The broadphase pads a moving leaf by this much so that it need not be moved in the tree at
  // every step, and keeps a pair while the padded leaves overlap. What moves here moves by
  // more than Bullet's 5 cm a step anyway (a chip, a rider, a marble), and the padding made a
  // blast's chips keep pairs with a ring of standing voxels they never reach. (Bullet's own
  // setting, the same for every world of the process.)
  gDbvtMargin = kTreeMargin;
  _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  _dynamics = std::make_unique<DynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(), _config.get(), _awake);
  _dynamics->setGravity(btVector3(0.0f, -9.81f, 0.0f));
  // Still bodies keep their bounds: only what moves renews them.
  _dynamics->setForceUpdateAllAabbs(false);
  _filter = MakePairFilter(*this);
  _dynamics->getPairCache()->setOverlapFilterCallback(_filter.get());
  gContactAddedCallback = ContactAddedHandler();
  _dispatcher->setNearCallback(NearCallbackHandler());
}

PhysicsScene::~PhysicsScene() {
  // Everything leaves Bullet's world before the world goes.
  for (auto& j : _joints) RemoveJoint(*j);
  for (auto& b : _bodies) RemoveBody(*b);
  for (auto& c : _colliders) RemoveOwn(*c);
  for (auto& b : _bodies) {
    if (b->Component) b->Component->_slot = nullptr;
  }
  for (auto& c : _colliders) {
    if (c->Component) c->Component->_slot = nullptr;
  }
  for (auto& j : _joints) {
    if (j->Component) j->Component->_slot = nullptr;
  }
  for (auto& e : _entries) e->Object->SetObserver(nullptr);
}

Vec3 PhysicsScene::Gravity() const { return ToVec(_dynamics->getGravity()); }

void PhysicsScene::SetGravity(Vec3 gravity) {
  _dynamics->setGravity(ToBt(gravity));
  for (BodySlot* b : _dynamicBodies) {
    if (b->Component && b->Component->UseGravity()) {
      b->Body->setGravity(ToBt(gravity));
      b->Body->activate(true);
    }
  }
}

void PhysicsScene::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    Log::Error("Physics: layer collision {0} with {1} asked for a layer outside 0..31", a, b);
    return;
  }
  const uint32_t ba = 1u << a, bb = 1u << b;
  if (ignore) {
    _ignoreLayers[a] |= bb;
    _ignoreLayers[b] |= ba;
  } else {
    _ignoreLayers[a] &= ~bb;
    _ignoreLayers[b] &= ~ba;
  }
  // Pairs already made go; the colliders on those layers are rebuilt so that the filter
  // looks at them afresh.
  for (auto& c : _colliders) {
    const int layer = c->Object->Layer();
    if (c->Active && (layer == a || layer == b)) MarkDirty(*c);
  }
}

bool PhysicsScene::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (_ignoreLayers[a] >> b) & 1u;
}

// =============================================================================================
// Registration
// =============================================================================================

ObjectEntry& PhysicsScene::EntryFor(GameObject& object) {
  if (auto it = _entryOf.find(&object); it != _entryOf.end()) return *it->second;
  assert(!object.Observer() && "a scene object has one observer");
  auto e = std::make_unique<ObjectEntry>(*this, object);
  e->Index = _entries.size();
  e->SeenVersion = SeeVersion(*e->Xf);
  e->Layer = object.Layer();
  e->Active = object.ActiveInHierarchy() && !object.IsDestroying();
  e->Hears = HeardEvents(object);
  e->Listens = e->Hears != 0;
  _listeningEntries += e->Listens ? 1 : 0;
  object.SetObserver(e.get());
  ObjectEntry& ref = *e;
  _entryOf[&object] = e.get();
  _entries.push_back(std::move(e));
  return ref;
}

void PhysicsScene::ReleaseEntry(ObjectEntry& e) {
  if (e.Body || !e.Colliders.empty()) return;
  if (e.Listed) {
    assert(e.ListedAt < _changed.size() && _changed[e.ListedAt] == &e);
    _changed[e.ListedAt] = nullptr;  // a gap: thousands may go at once
  }
  _listeningEntries -= e.Listens ? 1 : 0;
  e.Object->SetObserver(nullptr);
  _entryOf.erase(e.Object);
  const size_t index = e.Index;
  if (index + 1 != _entries.size()) {
    _entries[index] = std::move(_entries.back());
    _entries[index]->Index = index;
  }
  _entries.pop_back();
}

BodySlot* PhysicsScene::BodyOn(const GameObject& object) const {
  auto it = _entryOf.find(&object);
  return it == _entryOf.end() ? nullptr : it->second->Body;
}

void PhysicsScene::Register(Collider& collider) {
  if (collider._slot) return;
  auto slot = std::make_unique<ColliderSlot>();
  slot->Component = &collider;
  slot->Object = &collider.GetGameObject();
  slot->Xf = &collider.GetTransform();
  slot->Serial = _nextSerial++;
  slot->Index = _colliders.size();
  slot->Enabled = collider.Enabled();
  slot->OwnInfo.Collider = slot.get();
  ObjectEntry& entry = EntryFor(*slot->Object);
  slot->Entry = &entry;
  entry.Colliders.push_back(slot.get());
  collider._slot = slot.get();
  ColliderSlot& ref = *slot;
  _colliders.push_back(std::move(slot));
  MarkDirty(ref);
}

void PhysicsScene::Unregister(Collider& collider) {
  ColliderSlot* c = collider._slot;
  if (!c) return;
  collider._slot = nullptr;
  Detach(*c);
  RemoveOwn(*c);
  c->Dead = true;
  c->Component = nullptr;
  EraseValue(_dirtyColliders, c);
  ObjectEntry& entry = *c->Entry;
  c->Entry = nullptr;
  EraseValue(entry.Colliders, c);
  ReleaseEntry(entry);
  // Swap out of the list; the slot itself lives until the next step has dropped its pairs.
  const size_t i = c->Index;
  std::unique_ptr<ColliderSlot> owned = std::move(_colliders[i]);
  if (i + 1 != _colliders.size()) {
    _colliders[i] = std::move(_colliders.back());
    _colliders[i]->Index = i;
  }
  _colliders.pop_back();
  _deadColliders.push_back(std::move(owned));
}

void PhysicsScene::ColliderChanged(Collider& collider) {
  if (!collider._slot) return;
  collider._slot->ShapeDirty = true;
  MarkDirty(*collider._slot);
}

void PhysicsScene::Register(Rigidbody& body) {
  if (body._slot) return;
  GameObject& object = body.GetGameObject();
  if (BodyOn(object)) {
    Log::Error("Rigidbody on {0}: the object already has a rigid body; this one is ignored", object.Name());
    return;
  }
  auto slot = std::make_unique<BodySlot>();
  slot->Component = &body;
  slot->Object = &object;
  slot->Xf = &object.GetTransform();
  slot->Serial = _nextSerial++;
  slot->Index = _bodies.size();
  slot->Info.Body = slot.get();
  btRigidBody::btRigidBodyConstructionInfo info(body.Mass(), nullptr, &_emptyShape);
  slot->BodyCell = &_bodyPool.Make(info);
  slot->Body = &slot->BodyCell->value();
  slot->Body->setUserPointer(&slot->Info);
  slot->Info.Object = slot->Body;
  ObjectEntry& entry = EntryFor(object);
  entry.Body = slot.get();
  slot->Entry = &entry;
  slot->Active = BodyActive(*slot);
  body._slot = slot.get();
  BodySlot& ref = *slot;
  _bodies.push_back(std::move(slot));
  MarkDirty(ref);
  // Colliders already on the object and below it now belong to this body.
  MarkSubtreeDirty(object);
}

void PhysicsScene::Unregister(Rigidbody& body) {
  BodySlot* b = body._slot;
  if (!b) return;
  body._slot = nullptr;
  // Keep what the body had, for a body later added to the same object.
  body._velocity = b->InWorld ? ToVec(b->Body->getLinearVelocity()) : body._velocity;
  RemoveBody(*b);
  b->Dead = true;
  b->Active = false;
  b->Component = nullptr;
  ObjectEntry& entry = *b->Entry;
  b->Entry = nullptr;
  entry.Body = nullptr;
  ReleaseEntry(entry);
  // Its contacts end without a word; its colliders stay on as static ones or join a body above.
  for (ColliderSlot* c : std::vector<ColliderSlot*>(b->Colliders)) {
    SilencePairs(*c);
    Detach(*c);
    MarkDirty(*c);
  }
  for (JointSlot* j : std::vector<JointSlot*>(b->Joints)) {
    if (j->A == b) j->A = nullptr;
    if (j->B == b) j->B = nullptr;
    MarkDirty(*j);
  }
  b->Joints.clear();
  EraseValue(_dirtyBodies, b);
  EraseValue(_moveTargets, b);
  EraseValue(_writeMoves, b);
  const size_t i = b->Index;
  std::unique_ptr<BodySlot> owned = std::move(_bodies[i]);
  if (i + 1 != _bodies.size()) {
    _bodies[i] = std::move(_bodies.back());
    _bodies[i]->Index = i;
  }
  _bodies.pop_back();
  _deadBodies.push_back(std::move(owned));
}

void PhysicsScene::BodyChanged(Rigidbody& body) {
  if (body._slot) MarkDirty(*body._slot);
}

void PhysicsScene::Register(Joint& joint) {
  if (joint._slot) return;
  auto slot = std::make_unique<JointSlot>();
  slot->Component = &joint;
  slot->Object = &joint.GetGameObject();
  joint._slot = slot.get();
  JointSlot& ref = *slot;
  _joints.push_back(std::move(slot));
  MarkDirty(ref);
}

void PhysicsScene::Unregister(Joint& joint) {
  JointSlot* j = joint._slot;
  if (!j) return;
  joint._slot = nullptr;
  RemoveJoint(*j);
  if (j->A) EraseValue(j->A->Joints, j);
  if (j->B) EraseValue(j->B->Joints, j);
  j->Dead = true;
  j->Component = nullptr;
  EraseValue(_dirtyJoints, j);
  auto it = std::find_if(_joints.begin(), _joints.end(), [&](const auto& p) { return p.get() == j; });
  if (it != _joints.end()) {
    _deadJoints.push_back(std::move(*it));
    _joints.erase(it);
  }
}

btRigidBody* PhysicsScene::Live(Rigidbody& body) {
  if (!body._slot) return nullptr;
  FlushPending();
  BodySlot* b = body._slot;
  return b && b->InWorld ? b->Body : nullptr;
}

const btRigidBody* PhysicsScene::Live(const Rigidbody& body) const {
  // A body waiting for its rebuild keeps its pose and velocity in Bullet's body.
  const BodySlot* b = body._slot;
  return b && b->InWorld ? b->Body : nullptr;
}

btTransform PhysicsScene::ComOffset(const Rigidbody& body) const {
  return body._slot ? body._slot->ComOffset : btTransform::getIdentity();
}

void PhysicsScene::SetMoveTarget(Rigidbody& body, const Vec3* position, const Quat* rotation) {
  BodySlot* b = body._slot;
  if (!b) return;
  if (position) {
    b->HasMovePosition = true;
    b->MovePosition = *position;
  }
  if (rotation) {
    b->HasMoveRotation = true;
    b->MoveRotation = glm::normalize(*rotation);
  }
  if (!b->MoveListed) {
    b->MoveListed = true;
    _moveTargets.push_back(b);
  }
}

void PhysicsScene::WakeUp(Rigidbody& body) {
  btRigidBody* live = Live(body);
  if (!live) return;
  BodySlot& b = *body._slot;
  if (b.Kinematic) {
    KeepAwake(b.Info, kAwakeAfterMove);
  } else {
    live->activate(true);
  }
}

}  // namespace tb::detail
