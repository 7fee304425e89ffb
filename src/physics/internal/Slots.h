#pragma once
// Private to the physics layer: what the physics world keeps for each collider, rigid body
// and joint, and for each Bullet collision object it adds.

#include "engine/Math.h"
#include "engine/ObjectObserver.h"
#include "physics/Collider.h"
#include "physics/internal/ShapeCache.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tb {
class GameObject;
class Transform;
class Rigidbody;
class Joint;
}  // namespace tb

namespace tb::detail {

struct BodySlot;
struct ColliderSlot;
struct JointSlot;
class PhysicsScene;

/// A scene object with physics components. Its object tells it of each change (it is the
/// object's observer), and it lists itself with the scene once until the scene takes the
/// change up: nothing is polled.
struct ObjectEntry final : ObjectObserver {
  ObjectEntry(PhysicsScene& scene, GameObject& object);
  void OnTransformChanged(Transform& transform) override;
  void OnObjectChanged(GameObject& object) override;

  PhysicsScene* Scene;
  GameObject* Object;
  Transform* Xf;
  size_t Index = 0;         ///< place in the scene's list (the order changes are taken up in)
  uint64_t SeenVersion = 0; ///< the transform's version as last taken up
  int Layer = 0;
  bool Active = false;      ///< active in the hierarchy and not being destroyed, as last seen
  bool Listens = false;     ///< a component on it hears trigger or contact events
  uint32_t Hears = 0;       ///< which of them (Callbacks::TriggerEnter ... ContactExit)
  bool Listed = false;      ///< in the scene's list of changed entries
  size_t ListedAt = 0;      ///< its place there
  bool StateChanged = false;  ///< activity, layer, components or enabled flags, not yet taken up
  BodySlot* Body = nullptr;
  std::vector<ColliderSlot*> Colliders;  ///< in registration order
};

/// What the pair filter, the queries and the event scan know about one collision object.
struct ActorInfo {
  btCollisionObject* Object = nullptr;
  BodySlot* Body = nullptr;          ///< the rigid body it belongs to, or null (static)
  // Beside Body: the pair cache reads both for every pair Bullet makes or drops.
  std::vector<btBroadphaseProxy*> Partners;  ///< its broadphase pairs (kept by the pair cache)
  /// Where each partner stands in Partners, kept once the list is long (a rider flung through
  /// a creature meets its voxels by the thousand).
  std::unique_ptr<std::unordered_map<const btBroadphaseProxy*, uint32_t>> PartnerPlaces;
  ColliderSlot* Collider = nullptr;  ///< its one collider; null for a body's main object
  uint32_t LayerBits = 0;            ///< layers of its colliders
  int Layer = 0;                     ///< layer for the collision matrix
  bool Trigger = false;
  bool NoSolid = false;              ///< a body's main object when the body has no solid collider
  bool Dynamic = false;              ///< moved by the simulation
  int64_t MovedStep = -1;            ///< the step for which code last moved it
  int64_t AppearedStep = -1;         ///< the step for which it was added
  int64_t SleepAtStep = -1;          ///< code-moved things: when they may sleep again
  bool InAwakeList = false;
  btTransform PrevPose = btTransform::getIdentity();  ///< pose before that move
};

/// How a collider takes part.
enum class ColliderRole : uint8_t {
  None,       ///< out of the simulation
  Static,     ///< its own static object
  Direct,     ///< the one shape of its body
  Child,      ///< a child of its body's compound shape
  Satellite,  ///< its own object that follows its body (triggers, triangle meshes)
};

struct ColliderSlot {
  Collider* Component = nullptr;
  GameObject* Object = nullptr;
  Transform* Xf = nullptr;
  uint32_t Serial = 0;  ///< order of registration, never reused
  size_t Index = 0;     ///< place in the scene's list
  bool Dead = false;

  ObjectEntry* Entry = nullptr;  ///< its object's entry
  bool Enabled = true;  ///< the component's flag as last seen
  bool Active = false;  ///< taking part: object active, component enabled, not being destroyed
  bool Dirty = false;   ///< listed for re-attachment
  bool ShapeDirty = true;

  // As built.
  BuiltShape Shape;
  Vec3 BuiltScale{1.0f};
  bool BuiltHull = false;
  bool Trigger = false;
  BodySlot* Attached = nullptr;
  ColliderRole Role = ColliderRole::None;
  int ChildIndex = -1;
  /// Pose in its body's pivot frame (Direct, Child, Satellite) or in its own object's (Static).
  btTransform LocalPose = btTransform::getIdentity();
  std::unique_ptr<btCollisionObject> Own;  ///< Static and Satellite
  ActorInfo OwnInfo;
  bool OwnInWorld = false;
  bool WarnedHull = false;
};

struct BodySlot {
  Rigidbody* Component = nullptr;
  GameObject* Object = nullptr;
  Transform* Xf = nullptr;
  uint32_t Serial = 0;
  size_t Index = 0;
  bool Dead = false;

  ObjectEntry* Entry = nullptr;
  bool Active = false;  ///< object active, not being destroyed (as last built)
  bool Dirty = false;

  btRigidBody* Body = nullptr;                 ///< in the scene's body pool
  std::optional<btRigidBody>* BodyCell = nullptr;
  ActorInfo Info;
  std::unique_ptr<btCompoundShape> Compound;
  btTransform ComOffset = btTransform::getIdentity();  ///< pivot -> centre of mass
  bool InWorld = false;
  bool EverBuilt = false;
  bool Kinematic = false;
  bool WasAwake = false;
  float MaxSpin = 0.0f;  ///< the component's MaxAngularVelocity, read without visiting it
  bool QuickRest = false;  ///< a small simulated body of boxes: its still time counts double
  bool Parked = false;     ///< asleep, its pairs with other sleeping things dropped until it wakes
  int Depth = 0;
  std::vector<ColliderSlot*> Colliders;   ///< every collider attached to it
  std::vector<ColliderSlot*> Children;    ///< by compound child index (Direct: the one)
  std::vector<ColliderSlot*> Satellites;
  std::vector<JointSlot*> Joints;

  bool HasMovePosition = false, HasMoveRotation = false, MoveListed = false, WriteMove = false;
  Vec3 MovePosition{0.0f};
  Quat MoveRotation = IdentityQuat();
};

struct JointSlot {
  Joint* Component = nullptr;
  GameObject* Object = nullptr;
  bool Dead = false;
  bool Dirty = false;
  bool FramesSet = false;
  bool Connected = false;   ///< made with a connected body (not to the world)
  bool Warned = false;
  btTransform FrameInPivotA = btTransform::getIdentity();  ///< in the connected body's pivot frame (or world)
  btTransform FrameInPivotB = btTransform::getIdentity();  ///< in the joint body's pivot frame
  BodySlot* A = nullptr;  ///< connected body (null: the world)
  BodySlot* B = nullptr;  ///< the joint's own body
  std::unique_ptr<btGeneric6DofSpring2Constraint> Constraint;
  bool InWorld = false;
};

}  // namespace tb::detail
