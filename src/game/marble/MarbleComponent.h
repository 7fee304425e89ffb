#pragma once
// One marble of the marble runner: a small ball with its own rigid body. Marbles wait on the
// track (kinematic) until the player comes near, are collected when they touch the player or
// an already collected marble (they take the tag Player, and the magnet pulls them along),
// leave the group for good when they hit an object tagged JumpTrigger, and, with merging on,
// two collected marbles of one merge index that touch become one marble of the next index.
// At the finish the collected ones are handed to the cannon.
//
// Marbles are also made during play (gates, merges, the player passing a gate) through
// InstantiateMarble: those start awake and are thrown towards the player.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Transform.h"
#include "game/core/GameEvents.h"

namespace tb {

class Rigidbody;
class RendererComponent;
class SphereCollider;

class MarbleComponent : public Component {
 public:
  TB_COMPONENT(MarbleComponent)

  LayerMask TubeLayer;                ///< the track surface a new marble settles onto
  float PlayerActivationRange = 15.0f;
  bool StartAsKinematic = true;
  bool RandomizeColor = false;
  Gradient ColorGradient;

  Rigidbody* RB() const;
  /// Whether the colliders on the marble's own object are at most one sphere (as on every
  /// marble the game makes); `sphere` is that one, or null when the object has none.
  bool SingleSphere(const SphereCollider*& sphere) const;
  bool CanMagnet() const { return _canMagnet; }
  void SetCanMagnet(bool value) { _canMagnet = value; }
  bool Dropped() const { return _dropped; }
  const Handle<GameObject>& Duplicated() const { return _duplicated; }
  void SetDuplicated(const Handle<GameObject>& gatePiece) { _duplicated = gatePiece; }
  int MergeIndex() const { return _mergeIndex; }
  void SetMergeIndex(int index) { _mergeIndex = index; }
  Handle<Transform> Player;  ///< the marble controller's transform, found when the level loads

  /// True for the player's own marble: a direct child of the controller's object.
  bool IsPlayer() const;
  /// Starts play for this marble at once: awake, and no merge for one second.
  void Activate();
  /// Makes a marble of `mergeIndex` from PrefabHolder's Marble template just above
  /// `position`, remembers `gate` as the piece that made it, and throws it towards the
  /// player. Returns the new marble's object, or null without a template.
  static GameObject* InstantiateMarble(Vec3 position, const Handle<GameObject>& gate, int mergeIndex);

  /// The colour its renderer draws with (the colour the cannon is handed).
  Color CurrentColor() const;
  /// The entry of `list` for a merge index: the last one for an index beyond its end.
  template <typename T>
  static const T* Clamped(const std::vector<T>& list, int index) {
    if (list.empty()) return nullptr;
    const size_t i = index < 0 ? 0 : static_cast<size_t>(index);
    return &list[i < list.size() ? i : list.size() - 1];
  }

  void OnStart(GameEvents::Start e);
  void OnLevelLoaded(GameEvents::LevelLoaded e);

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnUpdate() override;
  void OnPhysicsStep() override;
  void OnContactEnter(const Collision& collision) override;
  void OnTriggerEnter(Collider& other) override;
  void OnDestroyed() override;

  // Read-only views for tests and the autopilot.
  bool IsActivated() const { return _activated; }
  bool IsStarted() const { return _started; }
  bool IsMerged() const { return _merged; }
  float MergeTimer() const { return _mergeTimer; }
  void SetMergeTimer(float seconds) { _mergeTimer = seconds; }

 private:
  void SettleOnTrack();
  void WakeUp();
  void Collect(GameObject& other);
  void TryMerge(GameObject& other);
  void SetColor(Color color);

  Handle<Rigidbody> _rb;
  bool _canMagnet = false;
  bool _dropped = false;
  Handle<GameObject> _duplicated;
  int _mergeIndex = 0;
  float _mergeTimer = 0.0f;
  bool _activated = false;
  bool _started = false;
  bool _merged = false;
  bool _bound = false;
  // What SingleSphere found, and the number of components it looked at (a component added or
  // removed since makes it look again).
  mutable Handle<SphereCollider> _sphere;
  mutable size_t _componentsSeen = 0;
  mutable bool _singleSphere = false;
};

}  // namespace tb
