#include "physics/internal/PhysicsScene.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "physics/Joint.h"
#include "physics/Rigidbody.h"
#include "physics/internal/BulletMath.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace tb::detail {

namespace {

// Sleep thresholds low enough that a marble rolling slowly along a track keeps rolling.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;
// Things code moves (kinematic bodies, static colliders) stay awake this many steps after a
// move, and this many after they appear (so that a trigger made around one reports).
constexpr int kAwakeAfterMove = 100;
constexpr int kAwakeAfterAppearing = 2;

const ActorInfo* Info(const btCollisionObject* o) { return o ? static_cast<const ActorInfo*>(o->getUserPointer()) : nullptr; }

// Each object's broadphase group carries what the pair filter most often needs, so that the
// common case (two simulated bodies) is decided from the two proxies alone: the layer in the
// low bits, whether it is a simulated body, and whether it needs the full look (satellites,
// bodies without solid colliders). The "present" bit keeps every group non-zero, which
// Bullet's own sweeps of fast bodies test.
constexpr int kGroupLayerBits = 31;
constexpr int kGroupSimulated = 1 << 5;
constexpr int kGroupSpecial = 1 << 6;
constexpr int kGroupPresent = 1 << 7;
constexpr int kMask = btBroadphaseProxy::AllFilter;

int GroupOf(const ActorInfo& info) {
  int group = kGroupPresent | (info.Layer & kGroupLayerBits);
  if (info.Dynamic) group |= kGroupSimulated;
  if (info.Collider && info.Body) group |= kGroupSpecial;  // a satellite: same-body test needed
  if (info.NoSolid) group |= kGroupSpecial;
  return group;
}

// Bullet's pair filter: two simulated bodies from their groups, anything else by the scene.
struct PairFilter final : btOverlapFilterCallback {
  explicit PairFilter(const PhysicsScene& scene) : Scene(scene) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const int a = p0->m_collisionFilterGroup, b = p1->m_collisionFilterGroup;
    if ((a & b & kGroupSimulated) && !((a | b) & kGroupSpecial)) {
      return !Scene.GetIgnoreLayerCollision(a & kGroupLayerBits, b & kGroupLayerBits);
    }
    return Scene.ShouldPair(static_cast<const btCollisionObject*>(p0->m_clientObject),
                            static_cast<const btCollisionObject*>(p1->m_clientObject));
  }
  const PhysicsScene& Scene;
};

// Wakes sleeping simulated bodies whose bounds meet a box (something moved next to them).
struct WakeCallback final : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const ActorInfo* info = Info(object);
    if (info && info->Dynamic && !object->isActive()) object->activate(true);
    return true;
  }
};

// Every new contact point: combined friction and bounce from the two colliders' materials,
// and smoothed normals on the inner edges of triangle meshes.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int /*part0*/, int index0,
                    const btCollisionObjectWrapper* w1, int /*part1*/, int index1) {
  const ActorInfo* a = Info(w0->getCollisionObject());
  const ActorInfo* b = Info(w1->getCollisionObject());
  if (!a || !b) return true;
  const ColliderSlot* ca = PhysicsScene::ColliderOf(*a, index0);
  const ColliderSlot* cb = PhysicsScene::ColliderOf(*b, index1);
  const PhysicsMaterial* ma = ca && ca->Component ? ca->Component->Material() : nullptr;
  const PhysicsMaterial* mb = cb && cb->Component ? cb->Component->Material() : nullptr;
  cp.m_combinedFriction = PhysicsMaterial::CombinedFriction(ma, mb);
  cp.m_combinedRestitution = PhysicsMaterial::CombinedBounciness(ma, mb);
  if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
    btAdjustInternalEdgeContacts(cp, w1, w0, cp.m_partId1, index1);
  } else if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
    btAdjustInternalEdgeContacts(cp, w0, w1, cp.m_partId0, index0);
  }
  return true;
}

// Bullet damps velocity by (1 - d)^dt per step; drag here shrinks it by 1 / (1 + c dt).
float BulletDamping(float drag, float dt) {
  if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
  return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
}

btTransform PivotOf(const Transform& t) { return MakeTransform(t.Position(), t.Rotation()); }

// The transform's version, read so that its next change counts: a transform nobody has read
// since its last change does not renew its version on the next one.
uint64_t SeeVersion(const Transform& t) {
  t.LocalToWorldMatrix();
  return t.ChangeVersion();
}

int DepthOf(const Transform& t) {
  int depth = 0;
  for (const Transform* p = t.Parent(); p; p = p->Parent()) ++depth;
  return depth;
}

// A hint to fetch a cache line before it is read; no effect on what the code does.
inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

template <typename T>
void EraseValue(std::vector<T*>& list, T* value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}


}  // namespace

// =============================================================================================
// Life of the scene
// =============================================================================================

PhysicsScene::PhysicsScene(World& world) : _world(world) {
  _config = std::make_unique<btDefaultCollisionConfiguration>();
  _dispatcher = std::make_unique<btCollisionDispatcher>(_config.get());
  _pairCache = std::make_unique<PairCache>();
  _broadphase = std::make_unique<btDbvtBroadphase>(_pairCache.get());
  _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  _dynamics = std::make_unique<btDiscreteDynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(), _config.get());
  _dynamics->setGravity(btVector3(0.0f, -9.81f, 0.0f));
  // Still bodies keep their bounds: only what moves renews them.
  _dynamics->setForceUpdateAllAabbs(false);
  _filter = std::make_unique<PairFilter>(*this);
  _dynamics->getPairCache()->setOverlapFilterCallback(_filter.get());
  gContactAddedCallback = &OnContactAdded;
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
  if (auto it = _entryOf.find(&object); it != _entryOf.end()) return _entries[it->second];
  ObjectEntry e;
  e.Object = &object;
  e.Xf = &object.GetTransform();
  e.SeenVersion = SeeVersion(*e.Xf);
  e.Layer = object.Layer();
  e.Active = object.ActiveInHierarchy() && !object.IsDestroying();
  _entryOf[&object] = static_cast<uint32_t>(_entries.size());
  _entries.push_back(std::move(e));
  return _entries.back();
}

void PhysicsScene::ReleaseEntry(uint32_t index) {
  ObjectEntry& e = _entries[index];
  if (e.Body || e.First || !e.More.empty()) return;
  _entryOf.erase(e.Object);
  const auto last = static_cast<uint32_t>(_entries.size() - 1);
  if (index != last) {
    _entries[index] = std::move(_entries[last]);
    ObjectEntry& moved = _entries[index];
    _entryOf[moved.Object] = index;
    if (moved.Body) moved.Body->Entry = index;
    if (moved.First) moved.First->Entry = index;
    for (ColliderSlot* c : moved.More) c->Entry = index;
  }
  _entries.pop_back();
}

void PhysicsScene::SetFirst(ObjectEntry& e, ColliderSlot* c) {
  e.First = c;
  e.FirstComponent = c ? c->Component : nullptr;
  e.FirstEnabled = c ? c->Enabled : true;
}

BodySlot* PhysicsScene::BodyOn(const GameObject& object) const {
  auto it = _entryOf.find(&object);
  return it == _entryOf.end() ? nullptr : _entries[it->second].Body;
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
  slot->Entry = _entryOf[slot->Object];
  if (!entry.First) {
    SetFirst(entry, slot.get());
  } else {
    entry.More.push_back(slot.get());
  }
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
  ObjectEntry& entry = _entries[c->Entry];
  if (entry.First == c) {
    SetFirst(entry, entry.More.empty() ? nullptr : entry.More.front());
    if (!entry.More.empty()) entry.More.erase(entry.More.begin());
  } else {
    EraseValue(entry.More, c);
  }
  ReleaseEntry(c->Entry);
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
  EntryFor(object).Body = slot.get();
  slot->Entry = _entryOf[&object];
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
  _entries[b->Entry].Body = nullptr;
  ReleaseEntry(b->Entry);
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

// =============================================================================================
// Dirty lists and attachment
// =============================================================================================

bool PhysicsScene::ColliderActive(const ColliderSlot& c) const {
  return !c.Dead && c.Component && c.Object->ActiveInHierarchy() && !c.Object->IsDestroying() && c.Component->Enabled() &&
         !c.Component->IsDestroying();
}

bool PhysicsScene::BodyActive(const BodySlot& b) const {
  return !b.Dead && b.Component && b.Object->ActiveInHierarchy() && !b.Object->IsDestroying() && !b.Component->IsDestroying();
}

bool PhysicsScene::Usable(const ColliderSlot& c) {
  if (c.Dead || !c.Component || c.Role == ColliderRole::None) return false;
  if (!c.Object->ActiveInHierarchy() || !c.Component->Enabled() || c.Component->IsDestroying()) return false;
  return !c.Attached || !c.Attached->Component || !c.Attached->Component->IsDestroying();
}

void PhysicsScene::MarkDirty(ColliderSlot& c) {
  if (c.Dirty || c.Dead) return;
  c.Dirty = true;
  _dirtyColliders.push_back(&c);
}

void PhysicsScene::MarkDirty(BodySlot& b) {
  if (b.Dirty || b.Dead) return;
  b.Dirty = true;
  _dirtyBodies.push_back(&b);
}

void PhysicsScene::MarkDirty(JointSlot& j) {
  if (j.Dirty || j.Dead) return;
  j.Dirty = true;
  _dirtyJoints.push_back(&j);
}

void PhysicsScene::MarkSubtreeDirty(GameObject& root) {
  for (const auto& component : root.Components()) {
    if (auto* collider = dynamic_cast<Collider*>(component.get()); collider && collider->_slot) MarkDirty(*collider->_slot);
  }
  for (Transform* child : root.GetTransform().Children()) MarkSubtreeDirty(child->GetGameObject());
}

BodySlot* PhysicsScene::FindBodyFor(const ColliderSlot& c) const {
  for (const Transform* t = c.Xf; t; t = t->Parent()) {
    BodySlot* b = BodyOn(t->GetGameObject());
    if (b && b->Active) return b;
  }
  return nullptr;
}

void PhysicsScene::Detach(ColliderSlot& c) {
  if (!c.Attached) return;
  BodySlot& b = *c.Attached;
  EraseValue(b.Colliders, &c);
  MarkDirty(b);
  if (c.Role == ColliderRole::Satellite) {
    RemoveOwn(c);
    EraseValue(b.Satellites, &c);
  }
  c.Attached = nullptr;
  c.Role = ColliderRole::None;
}

void PhysicsScene::Resolve(ColliderSlot& c) {
  c.Dirty = false;
  if (c.Dead) return;
  c.Active = ColliderActive(c);
  c.Enabled = c.Component->Enabled();
  if (_entries[c.Entry].First == &c) _entries[c.Entry].FirstEnabled = c.Enabled;
  BodySlot* body = c.Active ? FindBodyFor(c) : nullptr;
  if (body != c.Attached) {
    Detach(c);
    if (body) {
      c.Attached = body;
      body->Colliders.push_back(&c);
    }
  }
  if (body) {
    MarkDirty(*body);
    return;
  }
  RemoveOwn(c);
  c.Role = ColliderRole::None;
  if (c.Active) BuildStatic(c);
}

void PhysicsScene::FlushPending() {
  // Colliders first (they mark their bodies), then bodies, then the joints between them.
  while (!_dirtyColliders.empty() || !_dirtyBodies.empty()) {
    std::vector<ColliderSlot*> colliders;
    colliders.swap(_dirtyColliders);
    for (ColliderSlot* c : colliders) Resolve(*c);
    std::vector<BodySlot*> bodies;
    bodies.swap(_dirtyBodies);
    for (BodySlot* b : bodies) BuildBody(*b);
  }
  if (!_dirtyJoints.empty()) {
    std::vector<JointSlot*> joints;
    joints.swap(_dirtyJoints);
    for (JointSlot* j : joints) BuildJoint(*j);
  }
  FinishMoves();
}

// =============================================================================================
// Building
// =============================================================================================

bool PhysicsScene::EnsureShape(ColliderSlot& c, bool hull) {
  const Vec3 scale = c.Xf->LossyScale();
  if (!c.ShapeDirty && scale == c.BuiltScale && hull == c.BuiltHull) return c.Shape.Shape != nullptr;
  c.Shape = _shapes.Build(c.Component->Geometry(), scale, hull, c.Object->Name());
  c.BuiltScale = scale;
  c.BuiltHull = hull;
  c.ShapeDirty = false;
  return c.Shape.Shape != nullptr;
}

void PhysicsScene::RemoveOwn(ColliderSlot& c) {
  if (c.Own && c.OwnInWorld) _dynamics->removeCollisionObject(c.Own.get());
  c.OwnInWorld = false;
  ForgetAwake(c.OwnInfo);
}

void PhysicsScene::BuildStatic(ColliderSlot& c) {
  if (!EnsureShape(c, false)) return;
  c.Trigger = c.Component->IsTrigger();
  if (!c.Own) c.Own = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *c.Own;
  o.setCollisionShape(c.Shape.Shape.get());
  int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (c.Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  const ColliderGeometry g = c.Component->Geometry();
  c.LocalPose = btTransform(btQuaternion::getIdentity(), ToBt(g.Center * c.BuiltScale));
  o.setWorldTransform(PivotOf(*c.Xf) * c.LocalPose);
  o.setUserPointer(&c.OwnInfo);
  c.OwnInfo = ActorInfo{};
  c.OwnInfo.Object = &o;
  c.OwnInfo.Collider = &c;
  c.OwnInfo.Layer = c.Object->Layer();
  c.OwnInfo.LayerBits = 1u << c.OwnInfo.Layer;
  c.OwnInfo.Trigger = c.Trigger;
  c.OwnInfo.AppearedStep = _step;
  _dynamics->addCollisionObject(&o, GroupOf(c.OwnInfo), kMask);
  c.OwnInWorld = true;
  c.Role = ColliderRole::Static;
  KeepAwake(c.OwnInfo, kAwakeAfterAppearing);
}

btTransform PhysicsScene::RelativePose(const ColliderSlot& c, const BodySlot& b) const {
  const ColliderGeometry g = c.Component->Geometry();
  const Vec3 centre = g.Type == ColliderGeometry::Kind::Mesh ? Vec3(0.0f) : g.Center * c.Xf->LossyScale();
  if (c.Object == b.Object) return btTransform(btQuaternion::getIdentity(), ToBt(centre));
  const Quat bodyRotation = b.Xf->Rotation();
  const Quat inverse = glm::inverse(bodyRotation);
  const Quat rotation = glm::normalize(inverse * c.Xf->Rotation());
  const Vec3 position = inverse * (c.Xf->Position() - b.Xf->Position()) + rotation * centre;
  return MakeTransform(position, rotation);
}

void PhysicsScene::BuildSatellite(ColliderSlot& c, BodySlot& b, const btTransform& pivot) {
  if (!c.Own) c.Own = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *c.Own;
  o.setCollisionShape(c.Shape.Shape.get());
  int flags = btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (c.Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  o.setWorldTransform(pivot * c.LocalPose);
  c.OwnInfo = ActorInfo{};
  c.OwnInfo.Object = &o;
  c.OwnInfo.Body = &b;
  c.OwnInfo.Collider = &c;
  c.OwnInfo.Layer = c.Object->Layer();  // its own object: its own layer, for pairs too
  c.OwnInfo.LayerBits = 1u << c.OwnInfo.Layer;
  c.OwnInfo.Trigger = c.Trigger;
  c.OwnInfo.Dynamic = !b.Kinematic;
  c.OwnInfo.AppearedStep = _step;
  o.setUserPointer(&c.OwnInfo);
  _dynamics->addCollisionObject(&o, GroupOf(c.OwnInfo), kMask);
  c.OwnInWorld = true;
  c.Role = ColliderRole::Satellite;
  b.Satellites.push_back(&c);
  if (b.Kinematic) {
    KeepAwake(c.OwnInfo, kAwakeAfterAppearing);
  } else {
    o.activate(true);
  }
}

void PhysicsScene::RemoveBody(BodySlot& b) {
  for (JointSlot* j : b.Joints) {
    RemoveJoint(*j);
    MarkDirty(*j);
  }
  for (ColliderSlot* c : b.Satellites) {
    RemoveOwn(*c);
    c->Role = ColliderRole::None;
  }
  b.Satellites.clear();
  for (ColliderSlot* c : b.Children) c->Role = ColliderRole::None;
  b.Children.clear();
  if (b.InWorld) _dynamics->removeRigidBody(b.Body);
  b.InWorld = false;
  ForgetAwake(b.Info);
  b.Body->setCollisionShape(&_emptyShape);
  b.Compound.reset();
  SetDynamicListed(b, false);
}

void PhysicsScene::SetDynamicListed(BodySlot& b, bool listed) {
  auto it = std::find(_dynamicBodies.begin(), _dynamicBodies.end(), &b);
  if (listed && it == _dynamicBodies.end()) {
    _dynamicBodies.push_back(&b);
    _dynamicOrderDirty = true;
  } else if (!listed && it != _dynamicBodies.end()) {
    _dynamicBodies.erase(it);
  }
}

void PhysicsScene::BuildBody(BodySlot& b) {
  RemoveBody(b);
  b.Dirty = false;
  if (b.Dead) return;
  b.Active = BodyActive(b);
  if (!b.Active) return;
  const Rigidbody& rb = *b.Component;
  const bool kinematic = rb.IsKinematic();
  b.Kinematic = kinematic;

  // Sort the attached colliders: solids make the body's shape; triggers, and triangle meshes
  // that cannot be part of it, follow it as satellites.
  std::vector<ColliderSlot*> solids, satellites;
  for (ColliderSlot* c : b.Colliders) {
    c->Role = ColliderRole::None;
    c->Active = ColliderActive(*c);
    if (!c->Active) continue;
    c->Trigger = c->Component->IsTrigger();
    const ColliderGeometry g = c->Component->Geometry();
    // A simulated body cannot hold a triangle mesh: it collides with the mesh's hull.
    const bool hull = !kinematic && g.Type == ColliderGeometry::Kind::Mesh && !g.Convex && !c->Trigger;
    if (hull && !c->WarnedHull) {
      c->WarnedHull = true;
      Log::Error("MeshCollider on {0}: a simulated body needs a convex mesh; its convex hull is used", c->Object->Name());
    }
    if (!EnsureShape(*c, hull)) continue;
    c->LocalPose = RelativePose(*c, b);
    (c->Trigger || c->Shape.Concave() ? satellites : solids).push_back(c);
  }
  // A kinematic body whose only solid collider is a triangle mesh in place keeps it as its
  // own shape (a creature's voxels); other triangle meshes stay satellites.
  if (solids.empty()) {
    ColliderSlot* mesh = nullptr;
    int meshes = 0;
    for (ColliderSlot* c : satellites) {
      if (!c->Trigger) {
        ++meshes;
        mesh = c;
      }
    }
    if (meshes == 1 && IsIdentity(mesh->LocalPose)) {
      solids.push_back(mesh);
      EraseValue(satellites, mesh);
    }
  }

  btRigidBody& body = *b.Body;
  btCollisionShape* shape = &_emptyShape;
  btVector3 inertia(0.0f, 0.0f, 0.0f);
  const float mass = kinematic ? 0.0f : std::max(rb.Mass(), 1e-6f);
  b.ComOffset = btTransform::getIdentity();
  if (solids.size() == 1 && IsIdentity(solids[0]->LocalPose)) {
    ColliderSlot* c = solids[0];
    shape = c->Shape.Shape.get();
    c->Role = ColliderRole::Direct;
    c->ChildIndex = 0;
    if (!kinematic) shape->calculateLocalInertia(mass, inertia);
  } else if (!solids.empty()) {
    b.Compound = std::make_unique<btCompoundShape>(true, static_cast<int>(solids.size()));
    std::vector<float> masses;
    float volumeSum = 0.0f;
    for (size_t i = 0; i < solids.size(); ++i) {
      ColliderSlot* c = solids[i];
      b.Compound->addChildShape(c->LocalPose, c->Shape.Shape.get());
      c->Role = ColliderRole::Child;
      c->ChildIndex = static_cast<int>(i);
      btVector3 lo, hi;
      c->Shape.Shape->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 e = hi - lo;
      masses.push_back(std::max(e.x() * e.y() * e.z(), 1e-9f));
      volumeSum += masses.back();
    }
    if (!kinematic) {
      // Mass spread by volume; the body turns about the centre of mass of its colliders.
      for (float& m : masses) m = mass * m / volumeSum;
      btTransform principal;
      b.Compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
      const btTransform inverse = principal.inverse();
      for (int i = 0; i < b.Compound->getNumChildShapes(); ++i) {
        b.Compound->updateChildTransform(i, inverse * b.Compound->getChildTransform(i), false);
      }
      b.Compound->recalculateLocalAabb();
      b.ComOffset = principal;
    }
    shape = b.Compound.get();
  } else if (!kinematic) {
    const float r2 = 0.25f;  // a body without solid colliders spins like a ball of radius 0.5
    inertia = btVector3(0.4f * mass * r2, 0.4f * mass * r2, 0.4f * mass * r2);
  }
  b.Children = solids;

  body.setCollisionShape(shape);
  body.setMassProps(mass, inertia);
  int flags = body.getCollisionFlags();
  flags &= ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
             btCollisionObject::CF_NO_CONTACT_RESPONSE);
  flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  // A kinematic body joins Bullet as a static one that moves: Bullet's per-body loops then
  // skip it (thousands of still voxels cost nothing), and this scene gives it the velocity of
  // its moves and keeps it awake while it moves.
  if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT;
  if (solids.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  const float dt = _world.GetClock().FixedDeltaTime;
  body.setDamping(BulletDamping(rb.Drag(), dt), BulletDamping(rb.AngularDrag(), dt));
  body.setSleepingThresholds(kSleepLinear, kSleepAngular);
  body.setFlags(rb.UseGravity() ? 0 : BT_DISABLE_WORLD_GRAVITY);
  body.setGravity(rb.UseGravity() && !kinematic ? _dynamics->getGravity() : btVector3(0.0f, 0.0f, 0.0f));
  if (!kinematic && !solids.empty()) {
    // Small fast bodies are swept between steps so that they do not pass through thin
    // surfaces.
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 e = hi - lo;
    const float smallest = std::min({e.x(), e.y(), e.z()});
    body.setCcdMotionThreshold(0.5f * smallest);
    body.setCcdSweptSphereRadius(0.4f * smallest);
  } else {
    body.setCcdMotionThreshold(0.0f);
  }
  body.updateInertiaTensor();

  const btTransform pivot = PivotOf(*b.Xf);
  const btVector3 linear = body.getLinearVelocity(), angular = body.getAngularVelocity();
  body.setWorldTransform(pivot * b.ComOffset);
  body.setInterpolationWorldTransform(pivot * b.ComOffset);
  if (kinematic) {
    body.setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
  } else if (!b.EverBuilt) {
    body.setLinearVelocity(ToBt(rb._velocity));
    body.setAngularVelocity(ToBt(rb._angularVelocity));
  } else {
    body.setLinearVelocity(linear);
    body.setAngularVelocity(angular);
  }
  body.clearForces();
  b.EverBuilt = true;
  _entries[b.Entry].SeenVersion = SeeVersion(*b.Xf);
  b.Depth = DepthOf(*b.Xf);

  ActorInfo& info = b.Info;
  info = ActorInfo{};
  info.Object = &body;
  info.Body = &b;
  info.Layer = b.Object->Layer();
  info.NoSolid = solids.empty();
  info.Dynamic = !kinematic;
  info.AppearedStep = _step;
  for (ColliderSlot* c : solids) info.LayerBits |= 1u << c->Object->Layer();
  body.setUserPointer(&info);
  _dynamics->addRigidBody(&body, GroupOf(info), kMask);
  if (!rb.UseGravity() || kinematic) body.setGravity(btVector3(0.0f, 0.0f, 0.0f));
  b.InWorld = true;
  if (kinematic) {
    KeepAwake(info, kAwakeAfterAppearing);
  } else {
    body.activate(true);
  }
  b.WasAwake = true;
  if (!kinematic) SetDynamicListed(b, true);

  for (ColliderSlot* c : satellites) BuildSatellite(*c, b, pivot);
  for (JointSlot* j : b.Joints) MarkDirty(*j);
  // Joints that wait for this body (made before it) look again.
  for (auto& j : _joints) {
    if (!j->InWorld && !j->Dead) MarkDirty(*j);
  }
}

void PhysicsScene::RemoveJoint(JointSlot& j) {
  if (j.Constraint && j.InWorld) _dynamics->removeConstraint(j.Constraint.get());
  j.InWorld = false;
  j.Constraint.reset();
}

void PhysicsScene::BuildJoint(JointSlot& j) {
  RemoveJoint(j);
  j.Dirty = false;
  if (j.Dead || !j.Component) return;
  Joint& joint = *j.Component;
  if (!j.Object->ActiveInHierarchy() || joint.IsDestroying()) return;
  BodySlot* b = BodyOn(*j.Object);
  if (!b) {
    if (!j.Warned) {
      j.Warned = true;
      Log::Error("{0} on {1} needs a Rigidbody on the same object", joint.TypeName(), j.Object->Name());
    }
    return;
  }
  Rigidbody* connected = joint.ConnectedBody.Get();
  BodySlot* a = connected ? connected->_slot : nullptr;
  if (!b->InWorld || (connected && (!a || !a->InWorld))) return;  // waits for its bodies
  if (j.FramesSet && j.Connected && !connected) return;           // the connected body is gone
  if (a == b) {
    if (!j.Warned) {
      j.Warned = true;
      Log::Error("{0} on {1} is connected to its own body", joint.TypeName(), j.Object->Name());
    }
    return;
  }
  if (!j.FramesSet) {
    // The joint's frame in the world, now: its rest pose.
    const Transform& t = *b->Xf;
    const Vec3 anchor = t.TransformPoint(joint.Anchor);
    Vec3 x = SafeNormalize(t.TransformDirection(joint.Axis));
    if (glm::dot(x, x) < 0.5f) x = t.Right();
    Vec3 y = t.TransformDirection(joint.SecondaryAxis());
    y = SafeNormalize(y - x * glm::dot(x, y));
    if (glm::dot(y, y) < 0.5f) y = SafeNormalize(glm::cross(std::fabs(x.y) < 0.9f ? Axis::Up : Axis::Right, x));
    const Vec3 z = glm::cross(x, y);
    const btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    const btTransform frame(basis, ToBt(anchor));
    j.FrameInPivotB = PivotOf(t).inverse() * frame;
    j.FrameInPivotA = a ? PivotOf(*a->Xf).inverse() * frame : frame;
    j.FramesSet = true;
    j.Connected = connected != nullptr;
  }
  const btTransform frameB = b->ComOffset.inverse() * j.FrameInPivotB;
  if (a) {
    const btTransform frameA = a->ComOffset.inverse() * j.FrameInPivotA;
    j.Constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*a->Body, *b->Body, frameA, frameB);
  } else {
    j.Constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*b->Body, frameB);
  }
  const JointLimits limits = joint.Limits();
  j.Constraint->setLinearLowerLimit(btVector3(0.0f, 0.0f, 0.0f));
  j.Constraint->setLinearUpperLimit(btVector3(0.0f, 0.0f, 0.0f));
  j.Constraint->setAngularLowerLimit(ToBt(limits.Lower * Deg2Rad));
  j.Constraint->setAngularUpperLimit(ToBt(limits.Upper * Deg2Rad));
  _dynamics->addConstraint(j.Constraint.get(), !joint.EnableCollision);
  j.InWorld = true;
  j.A = a;
  j.B = b;
  if (std::find(b->Joints.begin(), b->Joints.end(), &j) == b->Joints.end()) b->Joints.push_back(&j);
  if (a && std::find(a->Joints.begin(), a->Joints.end(), &j) == a->Joints.end()) a->Joints.push_back(&j);
  b->Body->activate(true);
  if (a) a->Body->activate(true);
}

// =============================================================================================
// Taking up the scene's changes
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
    _entries[b.Entry].SeenVersion = SeeVersion(*b.Xf);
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

void PhysicsScene::FinishMoves() {
  if (!_moveTargets.empty()) {
    std::vector<BodySlot*> targets;
    targets.swap(_moveTargets);
    for (BodySlot* b : targets) ApplyMoveTarget(*b);
  }
  // Bounds are renewed only once every pose of this round is set, so that things that move
  // together are judged together by the pair filter.
  WakeCallback wake;
  for (ActorInfo* info : _moved) {
    btCollisionObject* o = info->Object;
    if (!o->getBroadphaseHandle()) continue;
    _dynamics->updateSingleAabb(o);
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    _broadphase->aabbTest(lo, hi, wake);
  }
  _moved.clear();
}

void PhysicsScene::PollEntries() {
  // One pass over the objects, each read once: activity, layer, the colliders' enabled
  // flags, and whether the transform changed.
  // The objects lie scattered in memory: ask for the lines of the objects a few places ahead
  // while this one is read, so that their cache misses overlap.
  constexpr size_t kAhead = 16;
  const size_t count = _entries.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const ObjectEntry& next = _entries[i + kAhead];
      Prefetch(&next.Object->Tag() + 1);  // the object's layer and active flags follow its tag
      Prefetch(reinterpret_cast<const char*>(next.Xf) + sizeof(Transform) - 1);  // the version ends it
      if (next.FirstComponent) Prefetch(next.FirstComponent);
    }
    ObjectEntry& e = _entries[i];
    const GameObject& o = *e.Object;
    const bool active = o.ActiveInHierarchy() && !o.IsDestroying();
    const int layer = o.Layer();
    if (active != e.Active || layer != e.Layer) {
      e.Active = active;
      e.Layer = layer;
      if (e.Body) {
        e.Body->Active = BodyActive(*e.Body);
        MarkDirty(*e.Body);
      }
      if (e.First) MarkDirty(*e.First);
      for (ColliderSlot* c : e.More) MarkDirty(*c);
    }
    if (e.FirstComponent && e.FirstComponent->Enabled() != e.FirstEnabled) {
      e.FirstEnabled = !e.FirstEnabled;
      e.First->Enabled = e.FirstEnabled;
      MarkDirty(*e.First);
    }
    for (ColliderSlot* c : e.More) {
      if (c->Component->Enabled() != c->Enabled) {
        c->Enabled = !c->Enabled;
        MarkDirty(*c);
      }
    }
    if (e.Xf->ChangeVersion() == e.SeenVersion) continue;
    e.SeenVersion = SeeVersion(*e.Xf);
    if (e.Active) EntryMoved(e);
  }
}

void PhysicsScene::EntryMoved(ObjectEntry& e) {
  if (BodySlot* b = e.Body; b && b->InWorld && !b->Dirty) TeleportBody(*b);
  if (e.First && e.First->Active && !e.First->Dirty) ColliderMoved(*e.First);
  for (ColliderSlot* c : e.More) {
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
  PollEntries();
  FlushPending();
}

// =============================================================================================
// Stepping
// =============================================================================================

void PhysicsScene::WriteBack() {
  if (_dynamicOrderDirty) {
    // Parents before children: writing a parent's pose drags its children's transforms.
    std::stable_sort(_dynamicBodies.begin(), _dynamicBodies.end(),
                     [](const BodySlot* x, const BodySlot* y) { return x->Depth < y->Depth; });
    _dynamicOrderDirty = false;
  }
  std::vector<BodySlot*>& written = _written;
  written.clear();
  for (BodySlot* b : _dynamicBodies) {
    btRigidBody& body = *b->Body;
    const bool awake = body.isActive();
    if (!awake && !b->WasAwake) continue;
    b->WasAwake = awake;
    const float maxSpin = b->Component->MaxAngularVelocity();
    const btVector3 spin = body.getAngularVelocity();
    if (maxSpin > 0.0f && spin.length2() > maxSpin * maxSpin) body.setAngularVelocity(spin * (maxSpin / spin.length()));
    const btTransform pivot = body.getWorldTransform() * b->ComOffset.inverse();
    b->Xf->SetPositionAndRotation(ToVec(pivot.getOrigin()), ToQuat(pivot.getRotation()));
    for (ColliderSlot* c : b->Satellites) {
      c->Own->setWorldTransform(pivot * c->LocalPose);
      if (awake) {
        c->Own->activate(true);
      } else {
        c->Own->forceActivationState(ISLAND_SLEEPING);
      }
      _dynamics->updateSingleAabb(c->Own.get());
    }
    written.push_back(b);
  }
  // Kinematic bodies moved through MovePosition / MoveRotation: the transform follows.
  for (BodySlot* b : _writeMoves) {
    if (b->Dead || !b->WriteMove) continue;
    b->WriteMove = false;
    if (!b->InWorld) continue;
    const btTransform pivot = b->Body->getWorldTransform() * b->ComOffset.inverse();
    b->Xf->SetPositionAndRotation(ToVec(pivot.getOrigin()), ToQuat(pivot.getRotation()));
    written.push_back(b);
  }
  _writeMoves.clear();
  // Versions are read once every pose is written (a parent's write changes its children's).
  for (BodySlot* b : written) _entries[b->Entry].SeenVersion = SeeVersion(*b->Xf);
}

void PhysicsScene::Step(float dt) {
  SyncAll();
  _dynamics->stepSimulation(dt, 0);
  SleepIdle();
  WriteBack();
  CollectEvents();
  // What the event handlers change (moves, new colliders) belongs to the next step.
  ++_step;
  DeliverEvents();
  FreeDead();
}

void PhysicsScene::FreeDead() {
  if (_delivering) return;
  if (_deadColliders.empty() && _deadBodies.empty() && _deadJoints.empty()) return;
  PurgeDeadPairs();
  _deadColliders.clear();
  for (auto& b : _deadBodies) _bodyPool.Free(*b->BodyCell);
  _deadBodies.clear();
  _deadJoints.clear();
}

PhysicsWorld::Stats PhysicsScene::GetStats() const {
  PhysicsWorld::Stats s;
  for (const auto& b : _bodies) {
    if (!b->InWorld) continue;
    ++s.Bodies;
    if (b->Body->isActive()) ++s.AwakeBodies;
  }
  for (const auto& c : _colliders) {
    if (c->Role == ColliderRole::Static) ++s.StaticColliders;
  }
  s.Pairs = _dynamics->getPairCache()->getNumOverlappingPairs();
  s.Manifolds = _dispatcher->getNumManifolds();
  for (const auto& [key, pair] : _pairs) {
    if (pair.Entered) ++s.TouchingPairs;
  }
  return s;
}

// =============================================================================================
// Filter
// =============================================================================================

const ActorInfo* PhysicsScene::InfoOf(const btCollisionObject* object) { return Info(object); }

ColliderSlot* PhysicsScene::ColliderOf(const ActorInfo& info, int index) {
  if (info.Collider) return info.Collider;
  if (!info.Body) return nullptr;
  const std::vector<ColliderSlot*>& children = info.Body->Children;
  if (info.Body->Compound) {
    return index >= 0 && static_cast<size_t>(index) < children.size() ? children[static_cast<size_t>(index)] : nullptr;
  }
  return children.empty() ? nullptr : children.front();
}

bool PhysicsScene::ShouldPair(const btCollisionObject* a, const btCollisionObject* b) const {
  const ActorInfo* ia = Info(a);
  const ActorInfo* ib = Info(b);
  if (!ia || !ib) return true;
  if (ia->Body && ia->Body == ib->Body) return false;
  if (!ia->Body && !ib->Body) return false;  // static scenery never meets itself
  if (ia->NoSolid || ib->NoSolid) return false;
  if ((_ignoreLayers[ia->Layer] >> ib->Layer) & 1u) return false;
  if (ia->Dynamic || ib->Dynamic) return true;
  // Kinematic bodies and static colliders meet only while they move relative to each
  // other, or when a trigger has just appeared around one of them.
  if ((ia->Trigger || ib->Trigger) && (ia->AppearedStep == _step || ib->AppearedStep == _step)) return true;
  const bool movedA = ia->MovedStep == _step, movedB = ib->MovedStep == _step;
  if (!movedA && !movedB) return false;
  const btTransform& nowA = a->getWorldTransform();
  const btTransform& nowB = b->getWorldTransform();
  const btTransform& beforeA = movedA ? ia->PrevPose : nowA;
  const btTransform& beforeB = movedB ? ib->PrevPose : nowB;
  return !NearlyEqual(beforeA.inverseTimes(beforeB), nowA.inverseTimes(nowB), 1e-5f);
}

}  // namespace tb::detail
