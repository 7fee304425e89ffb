// Stepping: take up the changes, step Bullet, put what code moves to sleep, write the
// simulated poses back to the transforms, report the events, free what died.

#include "engine/GameObject.h"
#include "physics/Rigidbody.h"
#include "physics/internal/PhysicsScene.h"

#include <chrono>
#include "physics/internal/SceneHelpers.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace tb::detail {

// =============================================================================================
// Stepping
// =============================================================================================

void PhysicsScene::WriteBack(float dt) {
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
    if (!awake) _fellAsleep.push_back(b);
    b->WasAwake = awake;
    // Bullet counts how long a body has been still (and resets the count when it moves); a
    // small body of boxes counts twice as fast.
    if (awake && b->QuickRest && body.getDeactivationTime() > 0.0f) body.setDeactivationTime(body.getDeactivationTime() + dt);
    const float maxSpin = b->MaxSpin;
    const btVector3 spin = body.getAngularVelocity();
    if (maxSpin > 0.0f && spin.length2() > maxSpin * maxSpin) body.setAngularVelocity(spin * (maxSpin / spin.length()));
    const btTransform pivot = body.getWorldTransform() * b->ComOffset.inverse();
    _writing = b->Entry;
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
    _writing = b->Entry;
    b->Xf->SetPositionAndRotation(ToVec(pivot.getOrigin()), ToQuat(pivot.getRotation()));
    written.push_back(b);
  }
  _writing = nullptr;
  _writeMoves.clear();
  // Versions are read once every pose is written (a parent's write changes its children's).
  for (BodySlot* b : written) b->Entry->SeenVersion = SeeVersion(*b->Xf);
  // What moved with them (their children) is left to take up; their own entries were not
  // listed for their writes, or leave the list now.
  ForgetSeenChanges();
}

// =============================================================================================
// Sleeping pairs
// =============================================================================================
//
// A pile of loose voxels asleep on the standing ones keeps thousands of broadphase pairs, and
// Bullet walks every pair and every contact manifold on each step (its dispatch, its islands)
// even when nothing on either side is awake. A body that falls asleep drops its pairs with
// things that are asleep or still too; when it wakes (a push, a body knocking into its island,
// something moved next to it) it finds them again in the broadphase before the next step's
// collisions. Pairs someone listens to are kept, so that resting contacts report as before.

void PhysicsScene::Park(BodySlot& b) {
  btBroadphaseProxy* proxy = b.Body->getBroadphaseHandle();
  if (b.Parked || b.Dead || !b.InWorld || !proxy || !b.Satellites.empty() || b.Body->isActive() || Listened(*b.Body)) return;
  std::vector<btBroadphaseProxy*> partners = b.Info.Partners;  // shortened by each removal
  for (btBroadphaseProxy* partner : partners) {
    const auto* other = static_cast<const btCollisionObject*>(partner->m_clientObject);
    if (!other || other->isActive() || Listened(*other)) continue;
    _pairCache->removeOverlappingPair(proxy, partner, _dispatcher.get());
  }
  b.Parked = true;
  _parked.push_back(&b);
}

namespace {
// Finds a woken body's pairs again: every proxy whose bounds meet its own.
struct Repair final : btBroadphaseAabbCallback {
  Repair(btBroadphaseProxy& self, btOverlappingPairCache& cache) : Self(self), Cache(cache) {}
  bool process(const btBroadphaseProxy* proxy) override {
    auto* other = const_cast<btBroadphaseProxy*>(proxy);
    if (other != &Self && TestAabbAgainstAabb2(Self.m_aabbMin, Self.m_aabbMax, other->m_aabbMin, other->m_aabbMax)) {
      Cache.addOverlappingPair(&Self, other);  // the pair filter decides; a pair kept is found, not doubled
    }
    return true;
  }
  btBroadphaseProxy& Self;
  btOverlappingPairCache& Cache;
};
}  // namespace

void PhysicsScene::Unpark(BodySlot& b) {
  b.Parked = false;
  btBroadphaseProxy* proxy = b.InWorld ? b.Body->getBroadphaseHandle() : nullptr;
  if (!proxy) return;
  Repair repair(*proxy, *_pairCache);
  _broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, repair);
}

void PhysicsScene::UnparkWoken() {
  for (size_t i = 0; i < _parked.size();) {
    BodySlot* b = _parked[i];
    const bool asleep = !b->Body->isActive();
    if (!_unparkAll && asleep) {
      ++i;
      continue;
    }
    Unpark(*b);
    // Someone began to listen: Bullet does not look at a pair of two sleeping things, so the
    // resting touches this body dropped are measured here, for the listener to hear them begin.
    if (asleep) FindRestingContacts(*b);
    _parked[i] = _parked.back();
    _parked.pop_back();
  }
  _unparkAll = false;
}

void PhysicsScene::FindRestingContacts(BodySlot& b) {
  btBroadphaseProxy* proxy = b.InWorld ? b.Body->getBroadphaseHandle() : nullptr;
  if (!proxy) return;
  const btDispatcherInfo& info = _dynamics->getDispatchInfo();
  for (btBroadphaseProxy* partner : b.Info.Partners) {
    btBroadphasePair* pair = _pairCache->findPair(proxy, partner);
    if (!pair) continue;
    const auto* o0 = static_cast<const btCollisionObject*>(pair->m_pProxy0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(pair->m_pProxy1->m_clientObject);
    if (o0->isActive() || o1->isActive()) continue;  // the step measures it
    btCollisionObjectWrapper w0(nullptr, o0->getCollisionShape(), o0, o0->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, o1->getCollisionShape(), o1, o1->getWorldTransform(), -1, -1);
    if (!pair->m_algorithm) pair->m_algorithm = _dispatcher->findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!pair->m_algorithm) continue;
    btManifoldResult result(&w0, &w1);
    pair->m_algorithm->processCollision(&w0, &w1, info, &result);
  }
}

void PhysicsScene::Step(float dt) {
  SyncAll();
  UnparkWoken();
  const auto bulletBegan = std::chrono::steady_clock::now();
  _dynamics->stepSimulation(dt, 0);
  _bulletStepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - bulletBegan).count();
  KeepStillTreeBalanced();
  SleepIdle();
  WriteBack(dt);
  for (BodySlot* b : _fellAsleep) Park(*b);
  _fellAsleep.clear();
  CollectEvents();
  // What the event handlers change (moves, new colliders) belongs to the next step.
  ++_step;
  DeliverEvents();
  FreeDead();
}

void PhysicsScene::KeepStillTreeBalanced() {
  // Bullet moves what has not moved for a couple of steps into its still tree one leaf at a
  // time, each inserted where it fits best at that moment: thousands of voxels arriving in
  // grid order make a deep, overlapping tree that every query and pair search then walks.
  constexpr int kFewLeaves = 256;
  // Bullet pairs up groups this small by trying every pair (its default of 128 costs more
  // than the rest of the rebuild); splitting on down to them builds as good a tree.
  constexpr int kBottomUpLeaves = 8;
  btDbvtBroadphase* parts[2] = {&_broadphase->Main(), &_broadphase->Lone()};
  for (int i = 0; i < 2; ++i) {
    // Bullet's own rebalancing goes on for one leaf a step for as many steps as the tree has
    // leaves after every arrival. The lone layer's still tree is a blast's rubble: there it is
    // left off, or it would keep every step busy for seconds after the rubble has settled (the
    // rebuild below keeps that tree in shape).
    if (parts[i] == &_broadphase->Lone()) parts[i]->m_fixedleft = 0;
    btDbvt& still = parts[i]->m_sets[1];
    int& balanced = _stillLeavesBalanced[i];
    const int leaves = still.m_leaves;
    if (leaves < balanced) balanced = leaves;
    if (leaves < kFewLeaves || leaves - balanced < std::max(kFewLeaves, balanced / 2)) continue;
    still.optimizeTopDown(kBottomUpLeaves);
    parts[i]->m_fixedleft = 0;
    balanced = leaves;
  }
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
  s.BulletStepSeconds = _bulletStepSeconds;
  for (const PairState& pair : _pairs) {
    if (pair.Entered) ++s.TouchingPairs;
  }
  s.ObjectsTakenUp = _takenUp;
  std::unordered_set<const btCollisionShape*> shapes;
  for (const auto& c : _colliders) {
    if (c->Role != ColliderRole::None && c->Shape.Shape) shapes.insert(c->Shape.Shape.get());
  }
  s.Shapes = static_cast<int>(shapes.size());
  s.TriangleTreesBuilt = _shapes.TreesBuilt();
  return s;
}

}  // namespace tb::detail
