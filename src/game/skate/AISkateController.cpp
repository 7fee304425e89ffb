/*
 * Moves a rival rider along a spline through the tube at a pace tied to the player's progress. The
 * frame update decides: it turns _splineRotation toward a random target and sets the base speed
 * and the catch-up. The physics step then carries this out, sliding the follower along the spline
 * and hanging the body off the rotator, the follower's first child. Riding needs the spline,
 * follower and rotator, and a game state of Playing. Limit triggers change the spline and the
 * angle range under way. Once _enabled is cleared, by a fall or by removal, updates and triggers
 * do nothing more.
 */
#include "game/skate/AISkateController.h"

#include "engine/Camera.h"
#include "engine/ComponentIndex.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/core/GameUtils.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/skate/SkateTubeController.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace tb {

namespace {

// Everyone starts within reach; an activating trigger lifts the reach so that he always rides.
constexpr float kStartActivationDistance = 30.0f;
// Catch-up: gained while well behind, lost all the time; behind the player that nets 2 u/s².
constexpr float kCatchUpGain = 4.0f;
constexpr float kCatchUpLoss = 2.0f;
// A share of the whole spline: he counts as well behind once the player leads by more than 2.5% of
// its length.
constexpr float kFarBehind = -0.025f;
// What the rider's progress gap reads when he is not on the player's spline.
constexpr float kOtherSplineGap = 0.5f;
// In degrees: this close to the target angle, Steer draws a new one.
constexpr float kRetargetWithin = 0.1f;

constexpr float kBoardTween2048 = 0.05f;
constexpr float kBoardTween = 0.2f;
constexpr float kBalanceTurn = 0.15f;
constexpr float kRagdollLift = 0.5f;

/// Where a body is as the physics world holds it (its transform when it has no body).
Vec3 BodyPosition(const GameObject& object) {
  if (const Rigidbody* body = object.GetComponent<Rigidbody>()) return body->Position();
  return object.GetTransform().Position();
}

/// 2 to the power `exponent` as a label shows it (exponents below 0 show 1).
std::string PowerOfTwoText(int exponent) {
  // The upper bound keeps the shift inside 64 bits, where shifting by 64 or more would be
  // undefined. Exponent 5 gives "32".
  const int e = std::clamp(exponent, 0, 62);
  return std::to_string(uint64_t{1} << e);
}

}  // namespace

void AISkateController::VisitFields(FieldVisitor& v) {
  v.Field("TubeSpline", TubeSpline);
  v.Field("TubeFollower", TubeFollower);
  v.Field("PlayerModel", PlayerModel);
  v.Field("RagdollModel", RagdollModel);
  v.Field("PlayerMat", PlayerMat);
  v.Field("NumberMat", NumberMat);
  v.Field("SkateMat", SkateMat);
  v.Field("RagPlayerMat", RagPlayerMat);
  v.Field("RagNumberMat", RagNumberMat);
  v.Field("SkateBoard", SkateBoard);
  v.Field("Animator", Animator);
  v.Field("ModelCharacterRoot", ModelCharacterRoot);
  v.Field("StartSizeRange", StartSizeRange);
  v.Field("StartSize", StartSize);
  v.Field("NumberText", NumberText);
  v.Field("RotationLimits", RotationLimits);
  v.Field("ConstantForwardSpeed", ConstantForwardSpeed);
  v.Field("DefaultForwardSpeed", DefaultForwardSpeed);
  v.Field("SideSpeed", SideSpeed);
  v.Field("PlayerOffset", PlayerOffset);
  v.Field("SlopeSpeedMultiplier", SlopeSpeedMultiplier);
  v.Field("FixedRotation", FixedRotation);
  v.Field("RotationAngle", RotationAngle);
  v.Field("ActivationDistance", ActivationDistance);
}

// =============================================================================================
// Lifecycle
// =============================================================================================

void AISkateController::OnCreate() {
  _enabled = true;
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &AISkateController::OnLevelLoaded);
  _gm = GameManager::Instance();
  // Without a child on the follower _rotator stays empty, and both the placement on level load and
  // the physics step return early.
  if (TubeFollower && TubeFollower->ChildCount() > 0) _rotator = &TubeFollower->GetChild(0);
  // Replaces whatever value the field held before creation.
  ActivationDistance = kStartActivationDistance;
  GetWorld().Service<ComponentIndex>().Add(*this);
}

// Undoes both registrations made in OnCreate; a new one added there needs its counterpart here.
void AISkateController::OnDestroyed() {
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &AISkateController::OnLevelLoaded);
  GetWorld().Service<ComponentIndex>().Remove(*this);
}

void AISkateController::OnFirstFrame() {
  _player = GetWorld().FindObjectOfType<SkateTubeController>();
  // Without a player the number stays 0 and OnUpdate stops after steering, so no forward speed is
  // worked out either.
  if (!_player) {
    Log::Error("AISkateController on {0}: no SkateTubeController in the scene to keep pace with", GetGameObject().Name());
    return;
  }
  if (_player->UseSkaterSize) {
    // Rounded up to a whole number: a draw of 0.502 becomes 50.2 and then 51. The body scale
    // follows from that number, and this mode wins if Use2048 is set too.
    _number = static_cast<int>(std::ceil(Random::Range(StartSizeRange.x, StartSizeRange.y) * 100.0f));
    GetTransform().SetLocalScale(Vec3(SkateTubeController::CalculateSizeFromNumber(_number)));
    SetNumber();
  } else if (_player->Use2048) {
    _number = StartSize;
    SetNumber();
    // Here the number is an exponent and an index into the player's tables. GrowSkate may cap it,
    // then stores the capped value and refreshes label and colours.
    GrowSkate(_number);
  } else if (NumberText) {
    NumberText->GetGameObject().SetActive(false);
  }
}

// A missing game manager counts as not playing, which keeps the rider still.
bool AISkateController::IsPlaying() const { return _gm && _gm->GetState() == GameStateEnum::Playing; }

// =============================================================================================
// Placement on the tube
// =============================================================================================

void AISkateController::OnLevelLoaded(GameEvents::LevelLoaded e) {
  // A spline already assigned to this rider wins over the level's own.
  if (!TubeSpline && e.LevelComponent) TubeSpline = e.LevelComponent->Spline;
  if (!TubeSpline || !TubeFollower || !_rotator) return;
  const SplineSample s = SnapFollowerToSpline();
  PlaceBodyBelowFollower();
  if (FixedRotation) SetRotatorAngle(RotationAngle);
  if (PlayerModel) {
    // Only the yaw is taken from the spline; the model keeps its own pitch and roll.
    const Vec3 euler = PlayerModel->LocalEulerAngles();
    PlayerModel->SetLocalEulerAngles(Vec3(euler.x, Yaw(s.Rotation), euler.z));
  }
  // Read after the rotator may have been turned to RotationAngle, so the body stands by the final
  // angle.
  GetTransform().SetUp(_rotator->Up());
}

// Returns the sample from before any further movement, so callers can use its direction and
// rotation without projecting again. The rotator's local angle is left alone, as only its parent
// is moved.
SplineSample AISkateController::SnapFollowerToSpline() {
  const SplineSample s = TubeSpline->Project(TubeFollower->Position());
  TubeFollower->SetPosition(s.Position);
  TubeFollower->SetForward(s.Forward);
  return s;
}

// The rotator's up points from the body toward the follower. With an offset of 3.5 and up at (0,
// 1, 0), a follower at height 10 puts the body at 6.5; turning the rotator swings the body around
// the tube wall.
Vec3 AISkateController::PositionBelowFollower() const {
  return TubeFollower->Position() - _rotator->Up() * PlayerOffset;
}

void AISkateController::PlaceBodyBelowFollower() {
  // Outside the physics step: a teleport, which the body takes up at the next step.
  GetTransform().SetPosition(PositionBelowFollower());
}

// Stores the angle as well as applying it, because the physics step writes _splineRotation back to
// the rotator and would undo a turn made on the transform alone.
void AISkateController::SetRotatorAngle(float degrees) {
  _splineRotation = degrees;
  _rotator->SetLocalEulerAngles(Vec3(0.0f, 0.0f, degrees));
}

// The body is placed before the rotator is turned, so one pass uses the angle from before the
// call. PlaceToTube relies on this order when it runs two passes.
void AISkateController::TubePlacerEditor() {
  if (!TubeSpline) {
    Transform& root = GetTransform().Root();
    TubeSpline = root.GetGameObject().GetComponentInChildren<SplineComponent>();
  }
  if (!TubeSpline) {
    Log::Error("No tube spline set or found");
    return;
  }
  // Covers a rotator that OnCreate has not looked up.
  if (!_rotator && TubeFollower && TubeFollower->ChildCount() > 0) _rotator = &TubeFollower->GetChild(0);
  if (!TubeFollower || !_rotator) {
    Log::Error("AISkateController on {0}: TubeFollower with a rotator child is needed to place it", GetGameObject().Name());
    return;
  }
  SnapFollowerToSpline();
  PlaceBodyBelowFollower();
  if (FixedRotation) SetRotatorAngle(RotationAngle);
}

void AISkateController::PlaceToTube() {
  // The second pass places the body from the angle the first one gave the rotator.
  TubePlacerEditor();
  TubePlacerEditor();
}

// =============================================================================================
// Riding
// =============================================================================================

void AISkateController::OnUpdate() {
  if (!_enabled || !IsPlaying()) return;
  const float dt = GetWorld().GetClock().DeltaTime;

  // Steering needs neither player nor spline, so it comes before the check for them.
  if (!FixedRotation) Steer(dt);
  if (!_player || !TubeSpline) return;

  const GameObject& playerObject = _player->GetGameObject();
  const Vec3 ownPosition = BodyPosition(GetGameObject());
  const Vec3 playerPosition = BodyPosition(playerObject);
  float gap = kOtherSplineGap;
  // On different splines the two positions can't be compared and the gap stays 0.5, which gives a
  // factor of 1 - 2 × 0.5 = 0: he gets no base speed unless ConstantForwardSpeed is set.
  if (TubeSpline == _player->TubeSpline) {
    gap = TubeSpline->Project(ownPosition).Percent - _player->BodyPercentOn(*TubeSpline, playerPosition);
  }

  if (ConstantForwardSpeed) {
    _forwardSpeed = DefaultForwardSpeed;
  } else {
    // Only a positive gap recomputes the base speed; level with the player or behind, the last
    // value stays. At a default speed of 8, a gap of 0.25 gives 8 × (1 - 0.5) = 4.
    if (gap > 0.0f) {
      // Ahead: the base speed falls linearly to nothing at half a spline ahead.
      _forwardSpeed = DefaultForwardSpeed * (1.0f - std::min(1.0f, 2.0f * gap));
    } else if (gap < kFarBehind) {
      // There is no upper limit: three seconds well behind leave about 6 u/s, which takes three
      // more to fade.
      _speedAddition += kCatchUpGain * dt;
    }
    // The catch-up fades away, down to nothing (never into a brake).
    if (_speedAddition > 0.0f) _speedAddition = std::max(0.0f, _speedAddition - kCatchUpLoss * dt);
  }

  // Straight-line distance, not distance along the spline. The check comes last so that it also
  // overrides the constant speed; it clears the base speed alone, and the physics step still adds
  // catch-up and slope.
  const float distance = glm::length(ownPosition - playerPosition);
  if (ActivationDistance > 0.0f && distance > ActivationDistance) _forwardSpeed = 0.0f;
}

// Changes only the stored angle; the physics step turns the rotator. Angle and target both start
// at 0, so the first call draws a target at once.
void AISkateController::Steer(float dt) {
  float diff = _aiRotation - _splineRotation;
  if (std::fabs(diff) < kRetargetWithin) {
    _aiRotation = Random::Range(RotationLimits.x, RotationLimits.y);
    diff = _aiRotation - _splineRotation;
  }
  const float step = SideSpeed * dt;
  // Landing exactly on the target avoids swinging back and forth across it. At 100 degrees per
  // second and a dt of 0.02 the step is 2: from 10 toward 11.5 he lands on 11.5, toward 30 he
  // reaches 12.
  if (std::fabs(diff) <= step) {
    _splineRotation = _aiRotation;
  } else {
    _splineRotation += diff > 0.0f ? step : -step;
  }
}

void AISkateController::OnPhysicsStep() {
  if (!_enabled || !IsPlaying()) return;
  if (!TubeSpline || !TubeFollower || !_rotator) return;
  const float dt = GetWorld().GetClock().DeltaTime;

  // The previous step moved the follower along a straight tangent; projecting first brings it back
  // onto the curve before the next move.
  const SplineSample s = SnapFollowerToSpline();
  // Folding makes 350 degrees read as -10. With the multiplier at 0.4 the slope term is then -4
  // u/s, where the raw angle would add 140.
  const float pitch = GameUtils::FoldAngle(TubeFollower->LocalEulerAngles().x);
  const float speed = _speedAddition + _forwardSpeed + SlopeSpeedMultiplier * pitch;
  TubeFollower->SetPosition(TubeFollower->Position() + s.Forward * speed * dt);

  const Vec3 position = PositionBelowFollower();
  Transform& self = GetTransform();
  // Applies just the turn that takes the body's up to the rotator's up, on top of its present
  // rotation, instead of rebuilding the rotation and losing the heading.
  const Quat rotation = FromToRotation(self.Up(), _rotator->Up()) * self.Rotation();
  if (Rigidbody* body = GetGameObject().GetComponent<Rigidbody>()) {
    // Through the step, so that the body pushes what it meets on its way.
    body->MovePosition(position);
    body->MoveRotation(rotation);
  } else {
    self.SetPositionAndRotation(position, rotation);
  }
  if (PlayerModel) {
    const Vec3 euler = PlayerModel->LocalEulerAngles();
    PlayerModel->SetLocalEulerAngles(Vec3(euler.x, Yaw(s.Rotation), euler.z));
  }

  // Turned after the body's position was worked out, so a new angle shows in the body's place one
  // physics step later.
  _rotator->SetLocalEulerAngles(Vec3(0.0f, 0.0f, _splineRotation));
}

void AISkateController::OnLateUpdate() {
  if (!NumberText) return;
  // Sharing the camera's forward keeps the label parallel to the screen, wherever on it the rider
  // is.
  if (Camera* cam = Camera::Main()) NumberText->GetTransform().SetForward(cam->GetTransform().Forward());
}

// =============================================================================================
// Number, board and colours
// =============================================================================================

void AISkateController::SetNumber() {
  if (!_player || !NumberText) return;
  if (_player->UseSkaterSize) {
    NumberText->SetText(std::to_string(_number));
  } else if (_player->Use2048) {
    // _number holds the exponent in this mode: 5 is shown as 32.
    NumberText->SetText(PowerOfTwoText(_number));
  }
}

// The meaning of `amount` depends on the mode: with Use2048 it is the table index to go to,
// otherwise a change to the board's length that may be negative.
void AISkateController::GrowSkate(int amount) {
  if (!_player) return;
  if (_player->Use2048) {
    // An AI never reaches the board table's last entry: that one is the player's to reach.
    const int boardCount = static_cast<int>(_player->SkateSizes.size());
    int index = std::max(amount, 0);
    // With 12 boards, an amount of 11 or more becomes 10. A table with one entry, or none, gives
    // index 0, and the check below skips the board when there is none.
    if (index >= boardCount - 1) index = std::max(boardCount - 2, 0);
    if (SkateBoard && index < boardCount) {
      TweenScaleAxis(*SkateBoard, 2, _player->SkateSizes[static_cast<size_t>(index)], kBoardTween2048);
    }
    const int sizeCount = static_cast<int>(_player->PlayerSizes.size());
    if (sizeCount > 0) {
      index = std::min(index, sizeCount - 1);
      TweenScale(GetTransform(), Vec3(_player->PlayerSizes[static_cast<size_t>(index)]), kBoardTween2048);
    }
    // The index is stored after both caps, so label and colours match the size he really got.
    _number = index;
    SetNumber();
    SetPlayerColor(index);
    return;
  }
  if (!SkateBoard) return;
  float z = static_cast<float>(amount) * 0.3f + SkateBoard->LocalScale().z;
  // Keeps the board from vanishing or turning inside out: length 0.5 with amount -3 gives -0.4,
  // which becomes 0.2.
  if (z < 0.1f) z = 0.2f;
  TweenScaleAxis(*SkateBoard, 2, z, kBoardTween);
}

void AISkateController::SetPlayerColor(int nr) {
  if (!_player) return;
  const auto& playerMats = _player->PlayerMatList;
  const auto& numberMats = _player->NumberMatList;
  const auto& skateMats = _player->SkateMatList;
  nr = std::max(nr, 0);
  // The player table sets the limit for all three lists. With 8 player and 5 number materials, nr
  // 9 becomes 7, and the number list then gives its entry 4.
  if (!playerMats.empty()) nr = std::min(nr, static_cast<int>(playerMats.size()) - 1);
  // The tables should be parallel; a shorter one gives its last entry rather than nothing.
  auto pick = [nr](const std::vector<Handle<Material>>& list) {
    // Needs a list with at least one entry, since an empty one would give index -1; the callers
    // check that first.
    return list[static_cast<size_t>(std::min(nr, static_cast<int>(list.size()) - 1))].Get();
  };

  if (!playerMats.empty()) {
    Material* m = pick(playerMats);
    if (PlayerMat) PlayerMat->SetSharedMaterial(m);
    if (RagPlayerMat) RagPlayerMat->SetSharedMaterial(m);
  }
  if (!numberMats.empty()) {
    Material* m = pick(numberMats);
    if (NumberMat) NumberMat->SetSharedMaterial(m);
    // The object may still be reachable while its removal is pending, so a second colour change
    // must not destroy it again.
    if (MeshRenderer* rag = RagNumberMat.Get(); rag && !rag->GetGameObject().IsDestroying()) {
      // The ragdoll shows no number: its number mesh goes the first time the colour is set.
      rag->SetSharedMaterial(m);
      GetWorld().Destroy(rag->GetGameObject());
    }
  }
  if (!skateMats.empty() && SkateMat) {
    Material* m = pick(skateMats);
    SkateMat->SetSharedMaterial(m);
    Transform& board = SkateMat->GetTransform();
    // Only the first two children of the board mesh take its material; further ones keep their
    // own.
    for (int i = 0; i < std::min(board.ChildCount(), 2); ++i) {
      if (auto* r = board.GetChild(i).GetGameObject().GetComponent<MeshRenderer>()) r->SetSharedMaterial(m);
    }
  }
}

// =============================================================================================
// Triggers
// =============================================================================================

void AISkateController::OnTriggerEnter(Collider& other) {
  if (!_enabled) return;
  const GameObject& hit = other.GetGameObject();
  if (hit.CompareTag(R::Tag::Fail)) {
    // An AI rider lost in a fail volume ends the player's run.
    MessageBusStatic::Bus().Send(GameEvents::Failed{SaveData::Progression::Load().CurrentLevel});
  } else if (hit.CompareTag(R::Tag::LimitTrigger)) {
    // The limits sit on the object that owns the trigger's rigidbody, not on the collider's own
    // object; a trigger without a body is ignored.
    Rigidbody* body = other.AttachedRigidbody();
    if (LimitsTriggerComponent* limits = body ? body->GetGameObject().GetComponent<LimitsTriggerComponent>() : nullptr) {
      HandleLimitTrigger(*limits);
    }
  } else if (hit.CompareTag(R::Tag::Gate)) {
    // AI riders ride through gates untouched.
  } else if (hit.CompareTag(R::Tag::Finish)) {
    Log::Info("Finish");
  }
}

void AISkateController::HandleLimitTrigger(const LimitsTriggerComponent& limits) {
  // Unlike the player, an AI reacts to every pass: the trigger's mark is not his.
  if (limits.RailsSwitch) TubeSpline = limits.SwithcSpline;
  if (limits.RailsEnter) Balance(true, 90.0f);
  if (limits.RailsExit) Balance(false, 0.0f);

  // The new range counts from the next target Steer draws; the current target stays until he
  // reaches it.
  RotationLimits = limits.Limits;
  const float folded = GameUtils::FoldAngle(_splineRotation);
  // An angle outside the range goes back to 0, not to the nearest limit. With -80 to 80, 300 folds
  // to -60 and stays, while 100 becomes 0. Rotator and stored angle change together so they agree.
  if (folded < RotationLimits.x || folded > RotationLimits.y) {
    if (_rotator) {
      const Vec3 euler = _rotator->LocalEulerAngles();
      _rotator->SetLocalEulerAngles(Vec3(euler.x, euler.y, 0.0f));
    }
    _splineRotation = 0.0f;
  }
}

void AISkateController::Balance(bool on, float boardYaw) {
  if (Animator) Animator->SetBool("Balancing", on);
  if (SkateBoard) {
    const Vec3 euler = SkateBoard->LocalEulerAngles();
    TweenLocalEuler(*SkateBoard, Vec3(euler.x, boardYaw, euler.z), kBalanceTurn);
  }
}

void AISkateController::HandleGate(Collider& /*other*/, GateComponent& /*comp*/) {}

// =============================================================================================
// Falling off and removal
// =============================================================================================

void AISkateController::Fail(Vec3 direction) {
  // Lets the fall happen once; a second call would throw the detached board again.
  if (!_enabled) return;
  SetEnabled(false);
  if (NumberText) NumberText->GetGameObject().SetActive(false);

  Vec3 forward = TubeFollower ? TubeFollower->Forward() : GetTransform().Forward();
  // The spline's direction at the follower is preferred; the follower's or the body's own forward
  // is the fallback.
  if (TubeSpline && TubeFollower) forward = TubeSpline->Project(TubeFollower->Position()).Forward;

  // The rider's own flag, which the update, physics and trigger callbacks test and IsEnabled()
  // reports.
  _enabled = false;
  if (PlayerModel) PlayerModel->GetGameObject().SetActive(false);
  if (Transform* ragdoll = RagdollModel.Get()) {
    ragdoll->GetGameObject().SetActive(true);
    // The pose is copied as local values, so this has to come before the ragdoll leaves its
    // parent.
    if (ModelCharacterRoot) GameUtils::ConfigureRagdollPosition(*ModelCharacterRoot, *ragdoll);
    ragdoll->SetParent(nullptr, true);
    ragdoll->SetPosition(ragdoll->Position() + Vec3(0.0f, kRagdollLift, 0.0f));
    for (Rigidbody* part : ragdoll->GetGameObject().GetComponentsInChildren<Rigidbody>()) {
      const Vec3 r = Random::InsideUnitSphere();
      part->AddForce(Vec3(r.x * 2.0f, 50.0f, r.z * 2.0f), ForceMode::Impulse);
      part->AddForce(forward * 20.0f, ForceMode::Impulse);
      // `direction` is not normalised here, so a longer vector throws harder.
      part->AddForce(direction * 30.0f, ForceMode::Impulse);
    }
  }

  if (Transform* board = SkateBoard.Get()) {
    Rigidbody* body = board->GetGameObject().GetComponent<Rigidbody>();
    // A board without a rigidbody gets one here, as the impulses below need it.
    if (!body) body = &board->GetGameObject().AddComponent<Rigidbody>();
    body->SetMass(1.0f);
    board->SetParent(nullptr, true);
    board->SetPosition(board->Position() + Vec3(0.0f, kRagdollLift, 0.0f));
    const Vec3 r = Random::InsideUnitSphere();
    body->AddForce(Vec3(r.x * 0.05f, 0.6f, r.z * 0.05f), ForceMode::Impulse);
    // The board ignores `direction`: with mass 1 it leaves at about 0.6 u/s upward and 0.5 u/s
    // along the spline.
    body->AddForce(forward * 0.5f, ForceMode::Impulse);
  }
}

void AISkateController::DestroyAI() {
  // Cleared first, so that callbacks arriving before the object is gone do nothing.
  _enabled = false;
  GetWorld().Destroy(GetGameObject());
}

}  // namespace tb
