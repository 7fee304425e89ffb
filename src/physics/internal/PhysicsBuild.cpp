// Attaching colliders to bodies and building the Bullet objects: static colliders, bodies
// with their compound shapes and satellites, and joints. Everything is built lazily, from
// the dirty lists, at the next step (or when a query or a body's state needs it).

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "physics/Joint.h"
#include "physics/Rigidbody.h"
#include "physics/internal/PhysicsScene.h"
#include "physics/internal/SceneHelpers.h"

#include <algorithm>
#include <cmath>

namespace tb::detail {

namespace {
// Bullet damps velocity by (1 - d)^dt per step; drag here shrinks it by 1 / (1 + c dt).
float BulletDamping(float drag, float dt) {
  if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
  return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
}
// Whether a shape is made of boxes only (it cannot roll).
bool OnlyBoxes(const btCollisionShape& shape) {
  if (shape.getShapeType() == BOX_SHAPE_PROXYTYPE) return true;
  if (shape.getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
  const auto& compound = static_cast<const btCompoundShape&>(shape);
  for (int i = 0; i < compound.getNumChildShapes(); ++i) {
    if (compound.getChildShape(i)->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
  }
  return compound.getNumChildShapes() > 0;
}

// How a body comes to rest. Round bodies keep the low thresholds (a marble rolling slowly keeps
// rolling). A body of boxes cannot roll: what it turns by at rest is the solver rocking it on
// its contacts, so it is still while no point of it moves faster than the still speed (a
// loose voxel of 0.3 rocks at 0.1 to 0.2 turns a second, its corners at 3 to 5 centimetres a
// second). A small one rests after half of Bullet's still time: a pile of loose voxels then
// sleeps before its last ones have crept off their edges.
struct Rest {
  float Angular = kSleepAngular;
  bool Quick = false;
};
Rest RestFor(const btCollisionShape& shape) {
  Rest rest;
  if (!OnlyBoxes(shape)) return rest;
  btVector3 lo, hi;
  shape.getAabb(btTransform::getIdentity(), lo, hi);
  const float reach = 0.5f * (hi - lo).length();
  if (!(reach > 0.0f)) return rest;
  rest.Angular = std::max(kSleepAngular, kSleepLinear / reach);
  rest.Quick = reach <= kQuickRestReach;
  return rest;
}
}  // namespace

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
  // The object's scale places the collider's centre; the shape's own scale only sizes it.
  c.Shape = _shapes.Build(c.Component->Geometry(), scale * c.Component->ShapeScale(), hull, c.Object->Name());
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
  if (b.Parked) {
    b.Parked = false;
    EraseValue(_parked, &b);
  }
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
  b.MaxSpin = rb.MaxAngularVelocity();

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
  const Rest rest = RestFor(*shape);
  body.setSleepingThresholds(kSleepLinear, rest.Angular);
  b.QuickRest = rest.Quick && !kinematic;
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
  b.Entry->SeenVersion = SeeVersion(*b.Xf);
  b.Depth = DepthOf(*b.Xf);

  ActorInfo& info = b.Info;
  info = ActorInfo{};
  info.Object = &body;
  info.Body = &b;
  info.Layer = b.Object->Layer();
  // The object's layer is taken up by this build: a layer change told to the entry before it
  // needs no second build at the next sync.
  b.Entry->Layer = info.Layer;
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

}  // namespace tb::detail
