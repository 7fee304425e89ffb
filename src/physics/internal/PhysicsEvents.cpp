// Trigger and contact events: the contact manifolds Bullet left after a step, turned into
// enter / stay / exit per pair of colliders and delivered to the components. Only pairs with a
// listener on either side (a component that overrides a trigger or contact callback, on a
// collider's object or its body's) are followed, and of those only the kinds of event someone
// hears are built: a group of marbles that hears its first touches pays for no stays.

#include "engine/GameObject.h"
#include "physics/Collision.h"
#include "physics/Rigidbody.h"
#include "physics/internal/BulletMath.h"
#include "physics/internal/PhysicsScene.h"

#include <algorithm>
#include <limits>

namespace tb::detail {

namespace {
// A solid pair starts touching when its surfaces are this close; it keeps touching while
// Bullet keeps contact points for it (up to its breaking distance), so that resting
// contacts do not flicker between enter and exit.
constexpr float kTouchDistance = 0.001f;

uint64_t KeyOf(const ColliderSlot& a, const ColliderSlot& b) { return (static_cast<uint64_t>(a.Serial) << 32) | b.Serial; }

// The event callbacks the components that hear the collider override: on its object and on
// its body's (Callbacks bits).
uint32_t Heard(const ColliderSlot& c) {
  if (c.Dead) return 0;
  return c.Entry->Hears | (c.Attached && !c.Attached->Dead ? c.Attached->Entry->Hears : 0u);
}

constexpr uint32_t BitOf(bool trigger, bool enter, bool stay) {
  if (trigger) return enter ? Callbacks::TriggerEnter : stay ? Callbacks::TriggerStay : Callbacks::TriggerExit;
  return enter ? Callbacks::ContactEnter : stay ? Callbacks::ContactStay : Callbacks::ContactExit;
}

bool Dying(const ColliderSlot& c) {
  if (c.Dead || !c.Component || c.Component->IsDestroying() || c.Object->IsDestroying()) return true;
  return c.Attached && (!c.Attached->Component || c.Attached->Component->IsDestroying());
}
}  // namespace

// The scan keeps, per pair seen in this step, whether it is a trigger pair now.
void PhysicsScene::CollectEvents() {
  _events.clear();
  // With no listener in the world there is no pair to follow (the pairs still listed end).
  const int manifolds = _listeningEntries > 0 ? _dispatcher->getNumManifolds() : 0;
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = _dispatcher->getManifoldByIndexInternal(i);
    const int count = m->getNumContacts();
    if (count == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const ActorInfo* i0 = InfoOf(o0);
    const ActorInfo* i1 = InfoOf(o1);
    if (!i0 || !i1) continue;
    // Most objects hold one collider: their pair is the same for every point. A pair nobody
    // listens to is not followed at all (a creature's flying voxels touch by the thousand).
    const bool single = (i0->Collider || !i0->Body || !i0->Body->Compound) && (i1->Collider || !i1->Body || !i1->Body->Compound);
    if (single) {
      const ColliderSlot* c0 = ColliderOf(*i0, 0);
      const ColliderSlot* c1 = ColliderOf(*i1, 0);
      if (!c0 || !c1 || (Heard(*c0) | Heard(*c1)) == 0) continue;
    }
    const bool awake = o0->isActive() || o1->isActive();
    ColliderSlot* lastA = nullptr;
    PairState* pair = nullptr;
    bool swap = false;
    bool trigger = false;
    for (int k = 0; k < count; ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      if (!pair || !single) {
        ColliderSlot* c0 = ColliderOf(*i0, p.m_index0);
        ColliderSlot* c1 = ColliderOf(*i1, p.m_index1);
        if (!c0 || !c1 || c0 == c1 || c0->Dead || c1->Dead) continue;
        const uint32_t heard = Heard(*c0) | Heard(*c1);
        if (heard == 0) continue;
        swap = c1->Serial < c0->Serial;
        ColliderSlot* a = swap ? c1 : c0;
        ColliderSlot* b = swap ? c0 : c1;
        if (!pair || a != lastA || pair->B != b) {
          pair = &PairFor(KeyOf(*a, *b));
          lastA = a;
          trigger = a->Trigger || b->Trigger;
          if (pair->SeenStep != _step) {
            pair->SeenStep = _step;
            pair->A = a;
            pair->B = b;
            pair->Points.clear();
            pair->MinSeparation = std::numeric_limits<float>::max();
            pair->Awake = false;
            pair->NowTrigger = trigger;
            pair->Heard = heard;
            // The points go to a contact that begins this step and to the stays of those
            // who hear them.
            pair->KeepPoints = !trigger && (!pair->Entered || pair->Trigger || (heard & Callbacks::ContactStay));
          }
          pair->Awake = pair->Awake || awake;
        }
      }
      const float separation = p.getDistance();
      pair->MinSeparation = std::min(pair->MinSeparation, separation);
      if (pair->KeepPoints) {
        // Bullet's normal points from body 1 towards body 0.
        const btVector3 towardsA = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
        pair->Points.push_back({(p.m_positionWorldOnA + p.m_positionWorldOnB) * 0.5f, towardsA, separation, p.m_appliedImpulse});
      }
    }
  }

  // A pair dropped gives its place to the last one, not yet looked at: events keep pointing
  // at pairs already passed, which do not move.
  for (size_t i = 0; i < _pairs.size();) {
    PairState& pair = _pairs[i];
    const uint64_t key = pair.Key;
    if (pair.A->Dead || pair.B->Dead) {
      DropPair(i);
      continue;
    }
    const bool seen = pair.SeenStep == _step;
    // A pair whose body went says nothing more, not even its end. (Events of colliders and
    // objects being destroyed are dropped when they are delivered.)
    if (pair.Silenced) {
      if (!seen) {
        DropPair(i);
      } else {
        ++i;
      }
      continue;
    }
    // Whoever hears the pair now (a pair not seen this step was last looked at before).
    const uint32_t heard = seen ? pair.Heard : Heard(*pair.A) | Heard(*pair.B);
    if (pair.Entered && (!seen || pair.NowTrigger != pair.Trigger)) {
      if (heard & BitOf(pair.Trigger, false, false)) _events.push_back({EventKind::Exit, pair.Trigger, key, pair.A, pair.B, nullptr});
      pair.Entered = false;
    }
    if (!seen) {
      DropPair(i);
      continue;
    }
    if (pair.Entered) {
      if (pair.Awake && (heard & BitOf(pair.Trigger, false, true))) {
        _events.push_back({EventKind::Stay, pair.Trigger, key, pair.A, pair.B, &pair});
      }
    } else if (pair.MinSeparation <= (pair.NowTrigger ? 0.0f : kTouchDistance)) {
      pair.Entered = true;
      pair.Trigger = pair.NowTrigger;
      if (heard & BitOf(pair.Trigger, true, false)) _events.push_back({EventKind::Enter, pair.Trigger, key, pair.A, pair.B, &pair});
    }
    ++i;
  }
  // One order for every run: by pair, an exit before a new enter of the same pair.
  std::stable_sort(_events.begin(), _events.end(), [](const Event& x, const Event& y) { return x.Key < y.Key; });
}

bool PhysicsScene::EventStillValid(const ColliderSlot& a, const ColliderSlot& b) const { return !Dying(a) && !Dying(b); }

void PhysicsScene::DeliverEvents() {
  if (_events.empty()) return;
  _delivering = true;
  for (const Event& e : _events) {
    if (!EventStillValid(*e.A, *e.B)) continue;
    DeliverSide(e, *e.A, *e.B, true);
    if (!EventStillValid(*e.A, *e.B)) continue;
    DeliverSide(e, *e.B, *e.A, false);
  }
  _delivering = false;
  _events.clear();
}

void PhysicsScene::DeliverSide(const Event& e, ColliderSlot& self, ColliderSlot& other, bool selfIsA) {
  // Objects whose components do not override this callback are passed over.
  const uint32_t kind = BitOf(e.Trigger, e.Kind == EventKind::Enter, e.Kind == EventKind::Stay);
  const bool ownHears = (self.Entry->Hears & kind) != 0;
  const bool bodyHears = self.Attached && self.Attached->Object != self.Object && (self.Attached->Entry->Hears & kind);
  if (!ownHears && !bodyHears) return;
  if (!e.Trigger) {
    Collision& c = _collision;
    c.OtherCollider = other.Component;
    c.OtherRigidbody = other.Attached ? other.Attached->Component : nullptr;
    c.OtherObject = other.Object;
    c.Contacts.clear();
    btVector3 impulse(0.0f, 0.0f, 0.0f);
    if (e.Pair) {
      for (const PointRecord& p : e.Pair->Points) {
        const btVector3 normal = selfIsA ? p.NormalTowardsA : -p.NormalTowardsA;
        c.Contacts.push_back({ToVec(p.Point), ToVec(normal), self.Component, other.Component, p.Separation});
        impulse += normal * p.Impulse;
      }
    }
    c.Impulse = ToVec(impulse);
    auto velocity = [](const ColliderSlot& s) {
      return s.Attached && s.Attached->InWorld ? ToVec(s.Attached->Body->getLinearVelocity()) : Vec3(0.0f);
    };
    c.RelativeVelocity = velocity(other) - velocity(self);
  }

  // The collider's own object, then its body's object when that is another one.
  for (int target = 0; target < 2; ++target) {
    if (!EventStillValid(self, other)) return;
    GameObject* object = self.Object;
    if (target == 1) {
      if (!self.Attached || self.Attached->Object == self.Object) return;
      if (!(self.Attached->Entry->Hears & kind)) return;
      object = self.Attached->Object;
    } else if (!ownHears) {
      continue;
    }
    if (!object->ActiveInHierarchy() || object->IsDestroying()) continue;
    // An index walk: a handler may add components.
    for (size_t i = 0; i < object->Components().size(); ++i) {
      if (!EventStillValid(self, other)) return;
      if (target == 1 && (!self.Attached || self.Attached->Object != object)) return;
      if (!object->ActiveInHierarchy()) break;
      Component* component = object->Components()[i].get();
      if (component->IsDestroying()) continue;
      if (e.Trigger) {
        Collider& otherCollider = *other.Component;
        switch (e.Kind) {
          case EventKind::Enter: component->OnTriggerEnter(otherCollider); break;
          case EventKind::Stay: component->OnTriggerStay(otherCollider); break;
          case EventKind::Exit: component->OnTriggerExit(otherCollider); break;
        }
      } else {
        switch (e.Kind) {
          case EventKind::Enter: component->OnContactEnter(_collision); break;
          case EventKind::Stay: component->OnContactStay(_collision); break;
          case EventKind::Exit: component->OnContactExit(_collision); break;
        }
      }
    }
  }
}

PhysicsScene::PairState& PhysicsScene::PairFor(uint64_t key) {
  const uint32_t place = _pairPlaces.Find(key);
  if (place != PairIndex::kNone) return _pairs[place];
  _pairPlaces.Set(key, static_cast<uint32_t>(_pairs.size()));
  PairState& pair = _pairs.emplace_back();
  pair.Key = key;
  return pair;
}

void PhysicsScene::DropPair(size_t place) {
  _pairPlaces.Erase(_pairs[place].Key);
  if (place + 1 != _pairs.size()) {
    _pairs[place] = std::move(_pairs.back());
    _pairPlaces.Set(_pairs[place].Key, static_cast<uint32_t>(place));
  }
  _pairs.pop_back();
}

void PhysicsScene::SilencePairs(const ColliderSlot& c) {
  for (PairState& pair : _pairs) {
    if (pair.A == &c || pair.B == &c) pair.Silenced = true;
  }
}

void PhysicsScene::PurgeDeadPairs() {
  for (size_t i = 0; i < _pairs.size();) {
    if (_pairs[i].A->Dead || _pairs[i].B->Dead) {
      DropPair(i);
    } else {
      ++i;
    }
  }
}

}  // namespace tb::detail
