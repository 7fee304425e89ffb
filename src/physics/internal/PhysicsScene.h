#pragma once
// Private to the physics layer: the Bullet world behind PhysicsWorld. It keeps a slot for
// every registered collider, rigid body and joint, takes up the scene's changes at each step
// (the objects that told their entries of a move or of a new state), builds the Bullet
// objects lazily, steps, writes poses back and turns the contact manifolds into trigger and
// contact events.
//
// Its parts: PhysicsScene.cpp (life, settings, registration), PhysicsSync.cpp (taking up
// changes, moves, keeping moved things awake), PhysicsBuild.cpp (attachment and building),
// PhysicsStep.cpp (the step and the write-back), PhysicsFilter.cpp (which objects meet),
// PhysicsEvents.cpp (trigger and contact events), PhysicsQueries.cpp (queries).

#include "physics/Collision.h"
#include "physics/PhysicsWorld.h"
#include "physics/internal/DynamicsWorld.h"
#include "physics/internal/ObjectPool.h"
#include "physics/internal/PairCache.h"
#include "physics/internal/PairIndex.h"
#include "physics/internal/QuietAlgorithms.h"
#include "physics/internal/ShapeCache.h"
#include "physics/internal/SplitBroadphase.h"
#include "physics/internal/Slots.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tb {
class World;
class Collider;
class Rigidbody;
class Joint;
}  // namespace tb

namespace tb::detail {

class PhysicsScene {
 public:
  explicit PhysicsScene(World& world);
  ~PhysicsScene();
  PhysicsScene(const PhysicsScene&) = delete;
  PhysicsScene& operator=(const PhysicsScene&) = delete;

  // --- Registration (the components call these) ----------------------------------------------
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  /// The collider's shape or trigger flag changed.
  void ColliderChanged(Collider& collider);
  void Register(Rigidbody& body);
  void Unregister(Rigidbody& body);
  /// A setting of the body that needs a rebuild (kinematic flag, mass, gravity ...).
  void BodyChanged(Rigidbody& body);
  void Register(Joint& joint);
  void Unregister(Joint& joint);

  /// The body's Bullet body once it is in the simulation (pending work is built first).
  btRigidBody* Live(Rigidbody& body);
  const btRigidBody* Live(const Rigidbody& body) const;
  /// Pivot-to-centre-of-mass offset of a live body.
  btTransform ComOffset(const Rigidbody& body) const;
  /// Records a MovePosition / MoveRotation, applied at the next step.
  void SetMoveTarget(Rigidbody& body, const Vec3* position, const Quat* rotation);
  /// Wakes a body; a kinematic one stays awake as if it had just moved.
  void WakeUp(Rigidbody& body);

  // --- Stepping ------------------------------------------------------------------------------
  void Step(float dt);
  /// Builds what was registered or changed since the last step, without taking up moves.
  void FlushPending();
  /// Takes up every change now (transform moves included).
  void SyncAll();

  // --- Settings --------------------------------------------------------------------------------
  Vec3 Gravity() const;
  void SetGravity(Vec3 gravity);
  bool QueriesHitTriggers() const { return _queriesHitTriggers; }
  void SetQueriesHitTriggers(bool hit) { _queriesHitTriggers = hit; }
  void IgnoreLayerCollision(int a, int b, bool ignore);
  bool GetIgnoreLayerCollision(int a, int b) const;

  // --- Queries (PhysicsQueries.cpp) ------------------------------------------------------------
  std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                    QueryTriggerInteraction triggers);
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                     QueryTriggerInteraction triggers);
  std::optional<RaycastHit> SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, LayerMask mask,
                                       QueryTriggerInteraction triggers);
  std::vector<Collider*> OverlapSphere(Vec3 centre, float radius, LayerMask mask, QueryTriggerInteraction triggers);

  PhysicsWorld::Stats GetStats() const;

  // --- Shared with the filter, the queries and the event scan -------------------------------
  /// Whether the broadphase should pair two collision objects (see PhysicsWorld.h).
  bool ShouldPair(const btCollisionObject* a, const btCollisionObject* b) const;
  static const ActorInfo* InfoOf(const btCollisionObject* object);
  /// The collider of `info` that the shape part `index` belongs to (null if none).
  static ColliderSlot* ColliderOf(const ActorInfo& info, int index);
  /// True when the collider may take part right now (live, active, enabled, not dying).
  static bool Usable(const ColliderSlot& slot);
  bool HitsTriggers(QueryTriggerInteraction triggers) const {
    return triggers == QueryTriggerInteraction::Collide ||
           (triggers == QueryTriggerInteraction::UseGlobal && _queriesHitTriggers);
  }
  btDiscreteDynamicsWorld& Dynamics() const { return *_dynamics; }

  /// An entry's object moved (`state` false) or changed its state; listed until the next sync.
  void EntryChanged(ObjectEntry& e, bool state);

 private:
  // Entries and changes (PhysicsScene.cpp, PhysicsSync.cpp).
  ObjectEntry& EntryFor(GameObject& object);
  void ReleaseEntry(ObjectEntry& e);
  /// The trigger and contact callbacks the object's components override (Callbacks bits).
  static uint32_t HeardEvents(const GameObject& object);
  void TakeUpChanges();
  void TakeUpState(ObjectEntry& e);
  void ForgetSeenChanges();
  void EntryMoved(ObjectEntry& e);
  void ColliderMoved(ColliderSlot& c);
  // Attachment and building (PhysicsBuild.cpp).
  void MarkDirty(ColliderSlot& c);
  void MarkDirty(BodySlot& b);
  void MarkDirty(JointSlot& j);
  void MarkSubtreeDirty(GameObject& root);
  BodySlot* BodyOn(const GameObject& object) const;
  void Resolve(ColliderSlot& c);
  BodySlot* FindBodyFor(const ColliderSlot& c) const;
  void Detach(ColliderSlot& c);
  bool EnsureShape(ColliderSlot& c, bool hull);
  void BuildStatic(ColliderSlot& c);
  void BuildBody(BodySlot& b);
  void BuildSatellite(ColliderSlot& c, BodySlot& b, const btTransform& pivot);
  void BuildJoint(JointSlot& j);
  void RemoveOwn(ColliderSlot& c);
  void RemoveBody(BodySlot& b);
  void RemoveJoint(JointSlot& j);
  void SetDynamicListed(BodySlot& b, bool listed);
  btTransform RelativePose(const ColliderSlot& c, const BodySlot& b) const;
  bool ColliderActive(const ColliderSlot& c) const;
  bool BodyActive(const BodySlot& b) const;
  // Moves and sleep (PhysicsSync.cpp).
  void NoteMove(ActorInfo& info);
  /// Keeps something code moves awake for `steps` more steps.
  void KeepAwake(ActorInfo& info, int steps);
  void ForgetAwake(ActorInfo& info);
  void SleepIdle();
  void TeleportBody(BodySlot& b);
  void ApplyMoveTarget(BodySlot& b);
  void FinishMoves();
  /// Whether a simulated body, or a part that follows one, sleeps.
  bool AnySimulatedAsleep() const;
  // Stepping (PhysicsStep.cpp).
  void WriteBack(float dt);
  /// Rebuilds a broadphase's tree of still things top down once it has grown by half since
  /// the last rebuild (a creature of thousands of voxels, or a blast's chips, have just
  /// arrived in it).
  void KeepStillTreeBalanced();
  // Sleeping pairs (PhysicsStep.cpp).
  void Park(BodySlot& b);
  void Unpark(BodySlot& b);
  void UnparkWoken();
  /// Measures the touches of a sleeping body that has just found its pairs again.
  void FindRestingContacts(BodySlot& b);
  void FreeDead();

  // Events (PhysicsEvents.cpp).
  struct PointRecord {
    btVector3 Point;
    btVector3 NormalTowardsA;  // from the B side towards the A side
    float Separation;
    float Impulse;
  };
  struct PairState {
    uint64_t Key = 0;
    ColliderSlot* A = nullptr;  // the lower serial
    ColliderSlot* B = nullptr;
    bool Trigger = false;       // the kind it entered as
    bool NowTrigger = false;    // the kind this step's scan saw
    bool Entered = false;
    bool Silenced = false;      // a side was being destroyed: no more events for this pair
    int64_t SeenStep = -1;
    float MinSeparation = 0.0f;
    bool Awake = false;
    bool KeepPoints = false;    // this step's points are recorded (someone may read them)
    uint32_t Heard = 0;         // the event callbacks either side hears, as this step saw them
    std::vector<PointRecord> Points;
  };
  enum class EventKind : uint8_t { Enter, Stay, Exit };
  struct Event {
    EventKind Kind;
    bool Trigger;
    uint64_t Key;
    ColliderSlot* A;
    ColliderSlot* B;
    PairState* Pair;  // null for exits
  };
  void CollectEvents();
  /// The followed pair of `key`, new (and empty) when it was not followed.
  PairState& PairFor(uint64_t key);
  /// Stops following the pair at `place` (the last one takes its place).
  void DropPair(size_t place);
  void DeliverEvents();
  void DeliverSide(const Event& e, ColliderSlot& self, ColliderSlot& other, bool selfIsA);
  bool EventStillValid(const ColliderSlot& a, const ColliderSlot& b) const;
  void PurgeDeadPairs();
  void SilencePairs(const ColliderSlot& c);

  World& _world;
  // Bullet's world, in construction order (destroyed in reverse, after every object is out).
  std::unique_ptr<btDefaultCollisionConfiguration> _config;
  std::unique_ptr<btCollisionDispatcher> _dispatcher;
  std::unique_ptr<QuietAlgorithms> _quietAlgorithms;  // in the dispatcher
  std::unique_ptr<PairCache> _pairCache;
  std::unique_ptr<SplitBroadphase> _broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> _solver;
  std::unique_ptr<DynamicsWorld> _dynamics;
  std::unique_ptr<btOverlapFilterCallback> _filter;
  btEmptyShape _emptyShape;
  ShapeCache _shapes;

  ObjectPool<btRigidBody> _bodyPool;
  std::vector<std::unique_ptr<ColliderSlot>> _colliders;
  std::vector<std::unique_ptr<BodySlot>> _bodies;
  std::vector<std::unique_ptr<JointSlot>> _joints;
  std::vector<std::unique_ptr<ObjectEntry>> _entries;
  std::unordered_map<const GameObject*, ObjectEntry*> _entryOf;
  std::vector<ObjectEntry*> _changed;   // entries told of a change since the last sync
  std::vector<ObjectEntry*> _changing;  // the list being taken up
  ObjectEntry* _writing = nullptr;      // the entry whose pose the write-back is setting
  std::vector<std::unique_ptr<ColliderSlot>> _deadColliders;
  std::vector<std::unique_ptr<BodySlot>> _deadBodies;
  std::vector<std::unique_ptr<JointSlot>> _deadJoints;

  std::vector<ColliderSlot*> _dirtyColliders;
  std::vector<BodySlot*> _dirtyBodies;
  std::vector<JointSlot*> _dirtyJoints;
  std::vector<BodySlot*> _moveTargets;
  std::vector<ActorInfo*> _awake;        // code-moved things kept awake, with their sleep step
  std::vector<BodySlot*> _writeMoves;   // kinematic bodies whose transform follows their move
  std::vector<BodySlot*> _written;      // bodies whose transform the last step wrote
  std::vector<ActorInfo*> _moved;       // moved this sync; their bounds are renewed together
  std::vector<BodySlot*> _dynamicBodies;  // simulated bodies in the world, parents first
  std::vector<BodySlot*> _fellAsleep;     // the last write-back's bodies that have just slept
  std::vector<BodySlot*> _parked;         // sleeping bodies whose sleeping pairs are dropped
  bool _unparkAll = false;                // someone began to listen: every pair is back
  bool _dynamicOrderDirty = false;

  int _takenUp = 0;           // entries the last sync took up
  int _listeningEntries = 0;  // entries with a trigger or contact listener on their object
  std::vector<PairState> _pairs;  // the followed pairs, in no order (events are sorted by key)
  PairIndex _pairPlaces;         // where each key's pair stands in _pairs
  std::vector<Event> _events;
  Collision _collision;  // reused for every contact callback
  bool _delivering = false;

  int _stillLeavesBalanced[2] = {};  // leaves of each part's still tree at its last rebuild
  double _bulletStepSeconds = 0.0;  // inside Bullet's step, summed
  uint32_t _nextSerial = 1;
  int64_t _step = 0;  // the step being prepared (moves between steps count for the next one)
  bool _queriesHitTriggers = true;
  uint32_t _ignoreLayers[32] = {};
};

}  // namespace tb::detail
