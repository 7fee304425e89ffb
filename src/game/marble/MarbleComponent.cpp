#include "game/marble/MarbleComponent.h"

#include "engine/Clock.h"
#include "engine/ComponentIndex.h"
#include "engine/OwnerTimers.h"
#include "engine/Random.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/core/PrefabHolder.h"
#include "game/marble/MarbleController.h"
#include "game/voxel/CannonController.h"
#include "physics/Collider.h"
#include "physics/Collision.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"
#include "render/MeshRenderer.h"

namespace tb {

namespace {

constexpr float kMergeLock = 1.0f;       // seconds a new or merged marble can't merge
constexpr float kMergeDelay = 0.03f;     // the merged marble appears this long after the pair vanish
constexpr float kSettleRay = 100.0f;
constexpr float kRestHeight = 0.51f;     // of the marble's scale above the surface it rests on
constexpr float kThrowSpeed = 12.0f;     // horizontal speed of a new marble towards the player
constexpr float kThrowLift = 1.8f;
constexpr float kPopTime = 0.2f;

/// The unit direction from `from` to `to`, or zero when the two (almost) coincide.
Vec3 DirectionTo(Vec3 from, Vec3 to) {
  const Vec3 d = to - from;
  const float length = glm::length(d);
  return length < 0.00001f ? Vec3(0.0f) : d / length;
}

}  // namespace

void MarbleComponent::VisitFields(FieldVisitor& v) {
  v.Field("TubeLayer", TubeLayer);
  v.Field("PlayerActivationRange", PlayerActivationRange);
  v.Field("StartAsKinematic", StartAsKinematic);
  v.Field("RandomizeColor", RandomizeColor);
  v.Field("ColorGradient", ColorGradient);
}

Rigidbody* MarbleComponent::RB() const { return _rb.Get(); }

bool MarbleComponent::SingleSphere(const SphereCollider*& sphere) const {
  const auto& components = GetGameObject().Components();
  if (components.size() != _componentsSeen) {
    _componentsSeen = components.size();
    _sphere = Handle<SphereCollider>();
    int colliders = 0;
    SphereCollider* found = nullptr;
    for (const auto& c : components) {
      if (auto* collider = dynamic_cast<Collider*>(c.get())) {
        ++colliders;
        if (!found) found = dynamic_cast<SphereCollider*>(collider);
      }
    }
    _singleSphere = colliders == 0 || (colliders == 1 && found);
    if (_singleSphere && found) _sphere = Handle<SphereCollider>(found);
  }
  sphere = _sphere.Get();
  return _singleSphere;
}

bool MarbleComponent::IsPlayer() const {
  const Transform* parent = GetTransform().Parent();
  return parent && Player && parent == Player.Get();
}

// === Life ====================================================================================

void MarbleComponent::OnCreate() {
  // Listed so that the autopilot and the finish find the marbles without a scene walk.
  GetWorld().Service<ComponentIndex>().Add(*this);
  _rb = GetGameObject().GetComponent<Rigidbody>();
  if (Rigidbody* rb = _rb.Get()) {
    rb->SetIsKinematic(StartAsKinematic);
    SettleOnTrack();
  } else {
    // Without a body the marble never moves by physics: it counts as started and awake.
    _activated = true;
    _started = true;
  }
  // The player's own marble knows its controller at once: it is built with it.
  if (const Transform* parent = GetTransform().Parent()) {
    if (parent->GetGameObject().GetComponent<MarbleController>()) Player = const_cast<Transform*>(parent);
  }
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &MarbleComponent::OnLevelLoaded);
  MessageBusStatic::Bus().Bind<GameEvents::Start>(this, &MarbleComponent::OnStart);
  _bound = true;
  _mergeTimer = kMergeLock;
}

void MarbleComponent::OnDestroyed() {
  GetWorld().Service<ComponentIndex>().Remove(*this);
  if (!_bound) return;
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &MarbleComponent::OnLevelLoaded);
  MessageBusStatic::Bus().UnBind<GameEvents::Start>(this, &MarbleComponent::OnStart);
}

void MarbleComponent::SettleOnTrack() {
  if (TubeLayer.Value == 0) return;
  Transform& t = GetTransform();
  const Vec3 up(0.0f, 1.0f, 0.0f);
  const auto hit = Physics::Raycast(t.Position() + up, -up, kSettleRay, TubeLayer, QueryTriggerInteraction::Ignore);
  if (!hit) return;
  t.SetPosition(hit->Point + up * (t.LocalScale().y * kRestHeight));
}

void MarbleComponent::OnFirstFrame() {
  if (RandomizeColor) SetColor(ColorGradient.Evaluate(Random::Range(0.0f, 1.0f)));
  const MarbleController* controller = MarbleController::Instance().Get();
  const PrefabHolder* holder = PrefabHolder::Instance().Get();
  if (controller && controller->Merge && holder) {
    if (const Color* c = Clamped(holder->MergeColors, _mergeIndex)) SetColor(*c);
  }
}

void MarbleComponent::OnLevelLoaded(GameEvents::LevelLoaded) {
  MarbleController* controller = GetWorld().FindObjectOfType<MarbleController>();
  Player = controller ? &controller->GetTransform() : nullptr;
}

void MarbleComponent::OnStart(GameEvents::Start) {
  _started = true;
  if (Player && glm::distance(GetTransform().Position(), Player->Position()) < PlayerActivationRange) WakeUp();
}

void MarbleComponent::Activate() {
  _started = true;
  if (Rigidbody* rb = _rb.Get()) rb->SetIsKinematic(false);
  _mergeTimer = kMergeLock;
}

void MarbleComponent::WakeUp() {
  _activated = true;
  if (Rigidbody* rb = _rb.Get()) rb->SetIsKinematic(false);
}

void MarbleComponent::OnPhysicsStep() {
  if (!_started || _activated || !Player) return;
  if (glm::distance(GetTransform().Position(), Player->Position()) < PlayerActivationRange) WakeUp();
}

void MarbleComponent::OnUpdate() {
  if (_mergeTimer > 0.0f) _mergeTimer -= Time::DeltaTime();
}

// === Contacts ================================================================================

void MarbleComponent::OnContactEnter(const Collision& collision) {
  if (!_started || !_rb) return;
  GameObject* other = collision.OtherRigidbody ? &collision.OtherRigidbody->GetGameObject() : collision.OtherObject;
  if (!other) return;
  if (other->CompareTag(R::Tag::JumpTrigger)) {
    // Knocked out of the group for good: the magnet and the finish sweep pass it over.
    _canMagnet = false;
    _dropped = true;
    const Vec3 point = collision.Contacts.empty() ? GetTransform().Position() : collision.Contacts.front().Point;
    Rigidbody& rb = *_rb;
    rb.AddForce(DirectionTo(GetTransform().Position(), point), ForceMode::Impulse);
    rb.AddForce(Vec3(0.0f, 1.0f, 0.0f), ForceMode::Impulse);
  } else if (other->CompareTag(R::Tag::Player)) {
    Collect(*other);
  }
}

void MarbleComponent::Collect(GameObject& other) {
  Rigidbody& rb = *_rb;
  rb.SetIsKinematic(false);
  _canMagnet = true;
  // Tagged like the player, so that later marbles are collected by touching this one.
  GetGameObject().SetTag(R::Tag::Player);
  rb.SetDrag(0.0f);
  rb.SetAngularDrag(0.0f);
  if (SphereCollider* sphere = GetGameObject().GetComponent<SphereCollider>()) sphere->SetMaterial(nullptr);
  const MarbleController* controller = MarbleController::Instance().Get();
  if (controller && controller->Merge) TryMerge(other);
}

void MarbleComponent::TryMerge(GameObject& other) {
  if (_mergeTimer > 0.0f) return;
  MarbleComponent* b = other.GetComponent<MarbleComponent>();
  if (!b || b == this) return;
  if (b->_mergeTimer > 0.0f || b->_mergeIndex != _mergeIndex || b->_merged || _merged) return;

  const Vec3 pos = 0.5f * (GetTransform().Position() + b->GetTransform().Position());
  _mergeTimer = kMergeLock;
  // Both flags at once: the same contact reaches the other marble's handler too, and it must
  // find the pair taken, so that exactly one merged marble is made.
  b->_merged = true;
  _merged = true;
  MessageBusStatic::Bus().Send(GameEvents::Absorbed{});
  GetGameObject().SetActive(false);
  b->GetGameObject().SetActive(false);

  Handle<GameObject> self(&GetGameObject());
  Handle<GameObject> partner(&b->GetGameObject());
  const Handle<GameObject> gate = _duplicated;
  const int next = _mergeIndex + 1;
  // The timer belongs to this marble, which is only hidden (timers go on while inactive).
  OwnerTimers::Start(*this, kMergeDelay, [this, pos, gate, next, self, partner] {
    GameObject* made = InstantiateMarble(pos, gate, next);
    if (MarbleComponent* merged = made ? made->GetComponent<MarbleComponent>() : nullptr) {
      // Made of two collected marbles, it is collected from birth: otherwise one that is not
      // thrown into the group before the finish would be lost to the cannon.
      merged->_canMagnet = true;
      made->SetTag(R::Tag::Player);
      const MarbleController* controller = MarbleController::Instance().Get();
      CannonController* cannon = GetWorld().FindObjectOfType<CannonController>();
      if (controller && controller->HandedOver() && cannon) {
        // The finish sweep has already passed: the merged marble follows the others at once.
        cannon->AddBall(next, merged->CurrentColor());
        GetWorld().Destroy(*made);
      }
    }
    if (self) GetWorld().Destroy(*self);
    if (partner) GetWorld().Destroy(*partner);
  });
}

void MarbleComponent::OnTriggerEnter(Collider& other) {
  if (!other.GetGameObject().CompareTag(R::Tag::Finish)) return;
  if (_canMagnet) {
    if (CannonController* cannon = GetWorld().FindObjectOfType<CannonController>()) cannon->AddBall(_mergeIndex, CurrentColor());
  }
  GetWorld().Destroy(GetGameObject());
}

// === Colour ==================================================================================

void MarbleComponent::SetColor(Color color) {
  if (MeshRenderer* r = GetGameObject().GetComponentInChildren<MeshRenderer>(true)) r->SetColorOverride(color);
}

Color MarbleComponent::CurrentColor() const {
  if (const MeshRenderer* r = GetGameObject().GetComponentInChildren<MeshRenderer>(true)) return r->DrawnColor();
  return Color(1.0f, 1.0f, 1.0f, 1.0f);
}

// === Making marbles ==========================================================================

GameObject* MarbleComponent::InstantiateMarble(Vec3 position, const Handle<GameObject>& gate, int mergeIndex) {
  const PrefabHolder* holder = PrefabHolder::Instance().Get();
  if (!holder || !holder->Marble) return nullptr;
  const GameObject& source = *holder->Marble;
  float m = 1.0f;
  if (mergeIndex > 0) {
    if (const float* entry = Clamped(holder->MergeSizeMultipliers, mergeIndex)) m = *entry;
  }
  const Vec3 s = source.GetTransform().LocalScale();
  World& world = source.GetWorld();
  const Vec3 up(0.0f, 1.0f, 0.0f);
  GameObject& made = world.Instantiate(source, position + up * (m * s.y * kRestHeight), IdentityQuat());
  Transform& t = made.GetTransform();
  t.SetLocalScale(s * m);
  if (mergeIndex >= 1) TweenScale(t, s * m * 2.0f, s * m, kPopTime);

  MarbleComponent* marble = made.GetComponent<MarbleComponent>();
  if (!marble) return &made;
  marble->_mergeIndex = mergeIndex;
  marble->_duplicated = gate;
  marble->StartAsKinematic = false;
  marble->Activate();
  marble->_mergeTimer = kMergeLock;

  Vec3 target = t.Position();
  if (const MarbleController* controller = MarbleController::Instance().Get()) {
    target = controller->PlayerModel ? controller->PlayerModel->Position() : controller->GetTransform().Position();
  }
  const Vec3 d = DirectionTo(t.Position(), target);
  if (Rigidbody* rb = marble->RB()) rb->AddForce(Vec3(kThrowSpeed * d.x, kThrowLift, kThrowSpeed * d.z), ForceMode::VelocityChange);
  return &made;
}

}  // namespace tb
