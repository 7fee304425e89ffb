/*
 * Moves the rider through the tube and handles what he meets there. OnUpdate turns drags into an
 * angle, OnPhysicsStep carries the follower along the spline and hangs the rider from it, and
 * OnLateUpdate moves the camera after them. Triggers and contacts change the number, the board and
 * the limits, or hand the rider to the rails controller or the launcher. _enabled gates the tube
 * movement, while _failed lets a crash play once. Number, size, colour and label run in one of
 * three modes: UseSkaterSize, Use2048, or neither, where just the board grows.
 */
#include "game/skate/SkateTubeController.h"

#include "engine/Clock.h"
#include "engine/ComponentIndex.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/OwnerTimers.h"
#include "engine/Random.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/LaunchEnding.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/skate/AISkateController.h"
#include "game/core/GameUtils.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/skate/SkateRailsController.h"
#include "physics/Collider.h"
#include "physics/Collision.h"
#include "physics/Rigidbody.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace tb {

namespace {

// The level number every end-of-run event carries: the saved one, read at the moment of sending.
int SavedLevel() { return SaveData::Progression::Load().CurrentLevel; }

// 2 to the power `exponent` as the label shows it. Below 0 it reads 0 (the label then shows 1);
// the top is held at 2^30 so that a runaway exponent cannot overflow the int.
int PowerOfTwo(int exponent) {
  if (exponent < 0) return 0;
  return 1 << std::min(exponent, 30);
}

// A table index for `amount`: lowered to the last entry, never below the first.
int TableIndex(int amount, size_t count) {
  // An empty table gives last = -1 and so index 0, which is not a valid entry: callers must check
  // for emptiness before reading. With 5 entries, amount 9 gives 4 and amount -2 gives 0.
  const int last = static_cast<int>(count) - 1;
  return std::max(0, std::min(amount, last));
}

std::string Lowered(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for non-ASCII letters.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// === Fields ===================================================================================

void SkateTubeController::VisitFields(FieldVisitor& v) {
  // Each string is the key a visitor sees for the member beside it, so renaming a member leaves
  // the key alone, while editing a string changes the key.
  v.Field("TubeLayer", TubeLayer);
  v.Field("TubeSpline", TubeSpline);
  v.Field("TubeFollower", TubeFollower);
  v.Field("PlayerModel", PlayerModel);
  v.Field("RagdollModel", RagdollModel);
  v.Field("SplineCamera", SplineCamera);
  v.Field("SkateBoard", SkateBoard);
  v.Field("Animator", Animator);
  v.Field("ModelCharacterRoot", ModelCharacterRoot);
  v.Field("UseSkaterSize", UseSkaterSize);
  v.Field("Use2048", Use2048);
  v.Field("PlayerMat", PlayerMat);
  v.Field("NumberMat", NumberMat);
  v.Field("SkateMat", SkateMat);
  v.Field("RagPlayerMat", RagPlayerMat);
  v.Field("RagNumberMat", RagNumberMat);
  v.Field("PlayerMatList", PlayerMatList);
  v.Field("SkateMatList", SkateMatList);
  v.Field("NumberMatList", NumberMatList);
  v.Field("PlayerSizes", PlayerSizes);
  v.Field("SkateSizes", SkateSizes);
  v.Field("NumberText", NumberText);
  v.Field("RotationLimits", RotationLimits);
  v.Field("ForwardSpeed", ForwardSpeed);
  v.Field("SideSpeed", SideSpeed);
  v.Field("PlayerOffset", PlayerOffset);
  v.Field("SlopeSpeedMultiplier", SlopeSpeedMultiplier);
  v.Field("VoxelEnding", VoxelEnding);
}

// _splineRotation is stored unfolded and may run past a full turn; it is folded here, as it is
// wherever it is compared with RotationLimits.
float SkateTubeController::GetRotation() const { return GameUtils::FoldAngle(_splineRotation); }

// === Life ====================================================================================

void SkateTubeController::OnCreate() {
  // The rails controller is looked up on the rider's own object and may be null;
  // HandleLimitTrigger checks for that before handing over.
  _enabled = true;
  GetWorld().Service<ComponentIndex>().Add(*this);
  _railsController = GetGameObject().GetComponent<SkateRailsController>();
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &SkateTubeController::OnLevelLoaded);
  _gm = GameManager::Instance();
  _cam = Camera::Main();
  if (_cam) _camTilt = _cam->GetTransform().LocalEulerAngles().x;
  // The follower's first child is what rolls around the tube. Without a child _rotator stays
  // empty, and the code falls back to the follower's own up vector.
  if (TubeFollower && TubeFollower->ChildCount() > 0) _rotator = &TubeFollower->GetChild(0);

  // UseSkaterSize wins if both mode flags are set. It starts at 100, which gives a scale of about
  // 0.82; the 2048 mode starts at exponent 0, shown as 1; board-only mode hides the label.
  if (UseSkaterSize) {
    _number = 100;
    GetTransform().SetLocalScale(Vec3(CalculateSizeFromNumber(_number)));
    SetNumber(_number, _number, false);
  } else if (Use2048) {
    _number = 0;
    SetNumber(0, 0, false);
    GrowPlayer(0, false);
    GrowSkate(0, false);
  } else if (NumberText) {
    NumberText->GetGameObject().SetActive(false);
  }
}

void SkateTubeController::OnDestroyed() {
  // Undoes the Bind and the index entry made in OnCreate, so neither keeps pointing at a destroyed
  // component.
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &SkateTubeController::OnLevelLoaded);
  GetWorld().Service<ComponentIndex>().Remove(*this);
}

void SkateTubeController::OnLevelLoaded(GameEvents::LevelLoaded e) {
  if (!e.LevelComponent) return;
  // The follower is snapped to the nearest point of the new spline before the rider is placed,
  // since his position is derived from the follower's.
  TubeSpline = e.LevelComponent->Spline;
  SplineSample s;
  if (ProjectFollower(s)) {
    TubeFollower->SetPosition(s.Position);
    TubeFollower->SetForward(s.Forward);
    PlaceRiderBelowFollower();
    if (auto* body = GetGameObject().GetComponent<Rigidbody>()) body->MovePosition(GetTransform().Position());
  }
  Log::Info("Level loaded");
}

// === Steering and riding =====================================================================

bool SkateTubeController::ProjectFollower(SplineSample& sample) const {
  // Returns false and leaves the sample untouched when the spline or the follower is gone; callers
  // must not read the sample then.
  if (!TubeSpline || !TubeFollower) return false;
  sample = TubeSpline->Project(TubeFollower->Position(), 0.0f, 1.0f);
  return true;
}

void SkateTubeController::PlaceRiderBelowFollower() {
  // Requires a live TubeFollower. Because the offset runs along the rotator's up vector, rolling
  // the rotator swings the rider around the tube wall instead of turning him on the spot.
  const Vec3 up = _rotator ? _rotator->Up() : TubeFollower->Up();
  GetTransform().SetPosition(TubeFollower->Position() - up * PlayerOffset);
}

void SkateTubeController::OnUpdate() {
  if (!_enabled || !GameUtils::IsPlaying(_gm)) return;
  const float x = GameUtils::PointerViewportX(_cam.Get());
  if (Input::GetMouseButtonDown(0)) {
    // A new press takes the angle from the rotator as it stands, so the drag goes on from what is
    // on screen, even if a reset is still easing it.
    _startX = _lastX = x;
    if (_rotator) _splineRotation = _rotator->LocalEulerAngles().z;
  } else if (Input::GetMouseButton(0)) {
    // With SideSpeed 100, a pointer move of 0.1 turns the rider by 10 degrees. At limits of -60
    // and 60 and an angle of 55, that move would reach 65 and is refused.
    const float delta = (x - _lastX) * SideSpeed;
    const float candidate = _splineRotation + delta;
    const float folded = GameUtils::FoldAngle(candidate);
    // A move past a limit is refused and _lastX stays where the finger crossed it, so the
    // rider turns again only once the finger is back there: no drift between finger and angle.
    if (folded > RotationLimits.y || folded < RotationLimits.x) return;
    _splineRotation = candidate;
    // While aiming, the same drag also slides the rider sideways: a delta of 10 adds 0.5. The
    // offset lasts across presses, and a move refused above adds nothing to it.
    if (_endLevelMode) _endLevelOffset += delta * 0.05f;
    _lastX = x;
  }
}

void SkateTubeController::OnPhysicsStep() {
  if (!_enabled || !GameUtils::IsPlaying(_gm)) return;
  SplineSample s;
  if (!ProjectFollower(s)) return;

  Transform& follower = *TubeFollower;
  // The follower is put back on the spline before it advances. The advance below is a straight
  // line along the tangent, so on a bend it leaves the curve slightly, and the next step's
  // projection corrects it.
  follower.SetPosition(s.Position);
  follower.SetForward(s.Forward);
  // Positive pitch is a descent; a climb steep enough makes the speed negative on purpose:
  // the rider rolls back down.
  const float pitch = GameUtils::FoldAngle(follower.LocalEulerAngles().x);
  // The pitch is read after SetForward, so it is the slope of the spline here. With ForwardSpeed
  // 10 and a multiplier of 0.75, a pitch of 20 gives 25 and a pitch of -20 gives -5.
  const float speed = ForwardSpeed + SlopeSpeedMultiplier * pitch;
  follower.SetPosition(follower.Position() + s.Forward * speed * Time::DeltaTime());

  PlaceRiderBelowFollower();
  GetTransform().SetUp(_rotator ? _rotator->Up() : follower.Up());
  // Just the model's yaw follows the spline; its own pitch and roll are kept.
  if (PlayerModel) {
    const Vec3 e = PlayerModel->LocalEulerAngles();
    PlayerModel->SetLocalEulerAngles(Vec3(e.x, Yaw(s.Rotation), e.z));
  }

  if (!_endLevelMode) {
    // Placed from the next step on: this step already hung the rider below the old angle.
    if (_rotator) _rotator->SetLocalEulerAngles(Vec3(0.0f, 0.0f, _splineRotation));
  } else {
    // Sampled again because the follower has moved since the first projection.
    // PlaceRiderBelowFollower rewrote the rider's position in this step, so the whole offset is
    // added once and does not pile up from step to step.
    SplineSample s2;
    ProjectFollower(s2);
    GetTransform().SetPosition(GetTransform().Position() + s2.Right * _endLevelOffset);
  }
}

void SkateTubeController::OnLateUpdate() {
  // Checked before _enabled, because Fail clears _enabled and the crash camera would otherwise
  // stop at once.
  if (_crashFollow) {
    FollowCrash();
    return;
  }
  if (!_enabled || !SplineCamera || !TubeFollower) return;
  // Skipped while _enabled is off, so this controller leaves the camera alone once the rails
  // controller or the launcher has taken over.
  GameUtils::FollowWithCamera(SplineCamera->GetTransform(), *TubeFollower, _camTilt);
}

void SkateTubeController::FollowCrash() {
  if (!SplineCamera || !TubeFollower || !TubeSpline) return;
  // The rider is where his tumbling bones are; the board flies on its own.
  Vec3 rider(0.0f);
  int bones = 0;
  if (RagdollModel) {
    for (const Rigidbody* bone : RagdollModel->GetGameObject().GetComponentsInChildren<Rigidbody>()) {
      rider += bone->GetTransform().Position();
      ++bones;
    }
  }
  // The plain average of the bone positions, so one flung limb shifts the target only by its
  // share. Without bones the rider's own position serves.
  rider = bones > 0 ? rider / static_cast<float>(bones) : GetTransform().Position();
  const Vec3 board = SkateBoard ? SkateBoard->Position() : rider;
  _crashCamera.Follow(*TubeFollower, SplineCamera->GetTransform(), *TubeSpline, rider, board, Time::DeltaTime());
}

// === Number, size and colour =================================================================

float SkateTubeController::CalculateSizeFromNumber(int number) {
  // Exponential growth: 0 gives about 0.78, 100 about 0.82 and 1000 about 1.37; roughly every 1222
  // points double the size.
  return std::exp(static_cast<float>(number) * 0.00056732f) * 0.776646f;
}

void SkateTubeController::SetNumber(int old, int newNumber, bool tween) {
  // In 2048 mode the arguments are exponents and the label shows their powers: going from 1 to 2
  // counts from 2 up to 4. In board-only mode nothing is written.
  if (!(UseSkaterSize || Use2048) || !NumberText) return;
  int shown = Use2048 ? PowerOfTwo(newNumber) : newNumber;
  const int oldShown = Use2048 ? PowerOfTwo(old) : old;
  if (shown == 0) shown = 1;
  // A change starting from 0 is written at once, without counting, and so is one whose shown value
  // stays the same.
  if (tween && old != 0 && oldShown != shown) {
    Handle<TextLabel> label = NumberText;
    TweenInt(*this, oldShown, shown, 0.2f, [label](int value) {
      if (label) label->SetText(std::to_string(value));
    });
  } else {
    NumberText->SetText(std::to_string(shown));
  }
}

// The meaning of amount depends on the mode: with UseSkaterSize it is added to _number, with
// Use2048 it is the level itself, used as a table index, and _number is left to the caller.
void SkateTubeController::GrowPlayer(int amount, bool scaleUp) {
  Transform& rider = GetTransform();
  if (UseSkaterSize) {
    const float target = CalculateSizeFromNumber(_number + amount);
    TweenScale(rider, Vec3(target), 0.2f);
    // SetNumber needs the old value, so _number is raised only after the call.
    SetNumber(_number, _number + amount, true);
    _number += amount;
  } else if (Use2048) {
    const int index = TableIndex(amount, PlayerSizes.size());
    if (!PlayerSizes.empty()) {
      const float size = PlayerSizes[static_cast<size_t>(index)];
      if (scaleUp) {
        Transform* t = &rider;  // the tweens belong to the rider's object and end with it
        // Growing overshoots by a fifth and settles: a size of 1 goes to 1.2 and back to 1. The
        // last callback writes the exact size.
        TweenScale(rider, Vec3(size * 1.2f), 0.15f).SetEase(Ease::OutCubic).OnComplete([t, size] {
          TweenScale(*t, Vec3(size), 0.15f).SetEase(Ease::OutCubic).OnComplete([t, size] { t->SetLocalScale(Vec3(size)); });
        });
      } else {
        TweenScale(rider, Vec3(size), 0.2f).SetEase(Ease::InCubic);
      }
    }
    // Outside the size check on purpose of the tables being independent: an empty PlayerSizes
    // still lets the colours change.
    SetPlayerColor(index);
  }
}

void SkateTubeController::GrowSkate(int amount, bool scaleUp) {
  if (!SkateBoard) return;
  Transform* board = SkateBoard.Get();
  const Vec3 current = board->LocalScale();
  if (Use2048) {
    if (SkateSizes.empty()) return;
    // Only the length along z comes from the table; width and height keep their present values.
    const Vec3 target(current.x, current.y, SkateSizes[static_cast<size_t>(TableIndex(amount, SkateSizes.size()))]);
    if (scaleUp) {
      TweenScaleAxis(*board, 2, target.z * 1.2f, 0.15f).SetEase(Ease::OutCubic).OnComplete([board, target] {
        TweenScaleAxis(*board, 2, target.z, 0.15f).SetEase(Ease::OutCubic).OnComplete([board, target] {
          board->SetLocalScale(target);
        });
      });
    } else {
      TweenScale(*board, target, 0.2f).SetEase(Ease::InCubic);
    }
    return;
  }
  // Size and board-only modes: 0.3 of length per unit. A board shortened to nearly nothing
  // comes back at 0.2, so it never vanishes under the rider.
  float z = static_cast<float>(amount) * 0.3f + current.z;
  // From a length of 1, amount 3 gives 1.9, while amount -4 gives -0.2 and is raised to 0.2. The
  // scaleUp flag plays no part in these modes.
  if (z < 0.1f) z = 0.2f;
  const Vec3 target(current.x, current.y, z);
  TweenScale(*board, target * 1.2f, 0.225f).SetEase(Ease::OutBounce).OnComplete([board, target] {
    TweenScale(*board, target, 0.225f).SetEase(Ease::OutCubic).OnComplete([board, target] { board->SetLocalScale(target); });
  });
}

void SkateTubeController::Handle2048(int amount, bool failIfZero) {
  if (!Use2048) return;
  const int old = _number;
  // Only the sign of amount counts: a gate of +5 still raises the exponent by one. From 3, a
  // negative amount gives 2, and the label falls from 8 to 4.
  if (amount > 0) _number = old + 1;
  else if (amount < 0) _number = old - 1;
  if (_number < 0) {
    // Dropping below 0 ends the run if failIfZero is set; otherwise the number is held at 0.
    if (failIfZero) {
      Fail(false, false);
      return;
    }
    _number = 0;
  }
  SetNumber(old, _number, true);
  GrowPlayer(_number, _number > old);
  GrowSkate(_number, _number > old);
}

void SkateTubeController::GrowTest(int number) {
  // In 2048 mode this shows the size, board and label of the given level without storing it in
  // _number.
  GrowPlayer(number, true);
  GrowSkate(number, true);
  SetNumber(_number, number, true);
}

void SkateTubeController::SetPlayerColor(int nr) {
  nr = std::max(nr, 0);
  // The player list sets the cap for the others too. With 5 player colours, 9 becomes 4. If that
  // list is empty, nr becomes -1 and pick turns it into the first entry of the other lists.
  nr = std::min(nr, static_cast<int>(PlayerMatList.size()) - 1);
  // The three tables are meant to be of one length; a shorter one gives its last colour
  // instead of reading past its end.
  const auto pick = [nr](const std::vector<Handle<Material>>& list) {
    return list[static_cast<size_t>(TableIndex(nr, list.size()))].Get();
  };
  if (!PlayerMatList.empty()) {
    Material* m = pick(PlayerMatList);
    if (PlayerMat) PlayerMat->SetSharedMaterial(m);
    if (RagPlayerMat) RagPlayerMat->SetSharedMaterial(m);
  }
  if (!NumberMatList.empty()) {
    Material* m = pick(NumberMatList);
    if (NumberMat) NumberMat->SetSharedMaterial(m);
    // The ragdoll carries no number: its number mesh goes the first time colours are set.
    if (RagNumberMat && !RagNumberMat->GetGameObject().IsDestroying()) {
      RagNumberMat->SetSharedMaterial(m);
      GetWorld().Destroy(RagNumberMat->GetGameObject());
    }
  }
  if (!SkateMatList.empty() && SkateMat) {
    Material* m = pick(SkateMatList);
    SkateMat->SetSharedMaterial(m);
    Transform& boardMesh = SkateMat->GetTransform();
    // The board's colour also goes to its first two children, or fewer if it has fewer; children
    // without a MeshRenderer are passed over.
    for (int i = 0; i < std::min(2, boardMesh.ChildCount()); ++i) {
      if (auto* r = boardMesh.GetChild(i).GetGameObject().GetComponent<MeshRenderer>()) r->SetSharedMaterial(m);
    }
  }
}

// === Triggers, contacts and failure ===========================================================

void SkateTubeController::ResetRotation() {
  // The stored angle drops to 0 at once while the rotator eases there. Callers first set
  // _endLevelMode or clear _enabled, since OnPhysicsStep would otherwise overwrite the rotator on
  // its next run and cut the easing short.
  _splineRotation = 0.0f;
  if (_rotator) TweenLocalRotation(*_rotator, IdentityQuat(), 0.15f).SetEase(Ease::OutCubic);
}

void SkateTubeController::OnTriggerEnter(Collider& other) {
  if (!_enabled) return;
  GameObject& o = other.GetGameObject();
  if (o.CompareTag(R::Tag::Fail)) {
    // Both events go out immediately here, without the ragdoll and the 2.5 second wait that Fail()
    // brings.
    MessageBusStatic::Bus().Send(GameEvents::Crashed{GetTransform().Position()});
    MessageBusStatic::Bus().Send(GameEvents::Failed{SavedLevel()});
  } else if (o.CompareTag(R::Tag::LimitTrigger)) {
    HandleLimitTrigger(other);
  } else if (o.CompareTag(R::Tag::Gate)) {
    GateComponent* gate = o.GetComponent<GateComponent>();
    if (gate && !gate->Triggered()) {
      // Marked before it is handled, so a second collider entering the same gate cannot apply its
      // addition twice.
      gate->SetTriggered(true);
      HandleGate(other, *gate);
    }
  } else if (o.CompareTag(R::Tag::Finish)) {
    Log::Info("Finish");
    MessageBusStatic::Bus().Send(GameEvents::Completed{SavedLevel()});
  } else if (o.CompareTag(R::Tag::VoxelFinishTriggers)) {
    const std::string name = Lowered(o.Name());
    // Names are matched in lower case and by part, with "aim" tested first, so a name holding both
    // words counts as aim.
    if (name.find("aim") != std::string::npos) {
      if (LaunchEnding* launcher = GetWorld().FindObjectOfType<LaunchEnding>()) launcher->StartAiming();
      _endLevelMode = true;
      ResetRotation();
    } else if (name.find("launch") != std::string::npos) {
      _enabled = false;
      // The launcher takes the rider away on its launched body.
      if (LaunchEnding* launcher = GetWorld().FindObjectOfType<LaunchEnding>()) launcher->Shoot(*this);
    }
  }
}

void SkateTubeController::HandleLimitTrigger(Collider& other) {
  Rigidbody* body = other.AttachedRigidbody();
  // The component is looked for on the object of the attached rigidbody, not on the collider that
  // was hit; a trigger without a rigidbody does nothing.
  LimitsTriggerComponent* limits = body ? body->GetGameObject().GetComponent<LimitsTriggerComponent>() : nullptr;
  if (!limits || limits->Triggered()) return;
  limits->SetTriggered(true);

  if (limits->activateAI) {
    Log::Info("Enter Activate AI");
    for (const Handle<GameObject>& object : limits->ActivateSkaters) {
      AISkateController* ai = object ? object->GetComponent<AISkateController>() : nullptr;
      if (ai) ai->ActivationDistance = 30000.0f;  // always within reach: he rides from now on
    }
  }
  // The switch must come before the RailsEnter block, which passes TubeSpline on: a trigger with
  // both flags then starts the rails on the new spline.
  if (limits->RailsSwitch) TubeSpline = limits->SwithcSpline;
  if (limits->RailsEnter) {
    if (_railsController) {
      _startX = GameUtils::PointerViewportX(_cam.Get());
      _enabled = false;
      _railsController->EnableRailsMovement(TubeSpline.Get(), TubeFollower.Get(), PlayerModel.Get(), SplineCamera.Get(),
                                            SkateBoard.Get(), Animator.Get());
      ResetRotation();
    } else {
      // Nothing would move the rider on the rails: he keeps riding the tube instead of
      // standing still for the rest of the run.
      Log::Error("SkateTubeController: a RailsEnter trigger needs a SkateRailsController on the rider");
    }
  }
  if (limits->AIAdjustTrigger) {
    SplineSample s;
    if (!ProjectFollower(s)) return;
    for (AISkateController* ai : GetWorld().FindObjectsOfType<AISkateController>()) {
      const float q = TubeSpline->Project(ai->GetTransform().Position(), 0.0f, 1.0f).Percent;
      // Only skaters more than 0.05 of the spline ahead of the rider are adjusted: with him at
      // 0.30, one at 0.36 changes and one at 0.34 does not. The return below leaves the rotation
      // limits as they were.
      if (q > s.Percent + 0.05f) ai->GrowSkate(_number + ai->StartSize);
    }
    return;
  }
  RotationLimits = limits->Limits;
  const float folded = GameUtils::FoldAngle(_splineRotation);
  // An angle outside the new limits goes straight to 0 instead of to the nearest limit. Left at 50
  // under limits of -30 and 30, a drag to 40 would still be refused by OnUpdate.
  if (folded < RotationLimits.x || folded > RotationLimits.y) {
    if (_rotator) {
      const Vec3 e = _rotator->LocalEulerAngles();
      _rotator->SetLocalEulerAngles(Vec3(e.x, e.y, 0.0f));
    }
    _splineRotation = 0.0f;
  }
}

void SkateTubeController::HandleGate(Collider& other, GateComponent& comp) {
  MessageBusStatic::Bus().Send(GameEvents::GatePassed{comp.Addition > 0});
  if (Use2048) {
    Handle2048(comp.Addition, false);
  } else {
    GrowSkate(comp.Addition, comp.Addition > 0);
  }
  // The gate's trigger hangs under a parent, and destroying that parent removes the whole piece. A
  // trigger without a parent stays, but its Triggered mark keeps it from counting again.
  if (Transform* piece = other.GetTransform().Parent()) GetWorld().Destroy(piece->GetGameObject());
}

void SkateTubeController::OnContactEnter(const Collision& collision) {
  Rigidbody* body = collision.OtherRigidbody;
  if (!body) return;  // the tube and the scenery
  // Runs even after the launch has stopped the tube movement: the flying rider breaks up on
  // the creature, and the level is already won.
  if (body->GetGameObject().CompareTag(R::Tag::Voxel)) {
    Fail(true, true);
    return;
  }
  if (!_enabled) return;
  if (!body->GetGameObject().CompareTag(R::Tag::Player)) return;
  AISkateController* ai = body->GetGameObject().GetComponent<AISkateController>();
  if (!ai) return;
  // A smaller rider passes without effect; at equal numbers he absorbs the other.
  if (UseSkaterSize && _number < ai->GetNumber()) {
    Log::Info("AI is bigger");
    return;
  }
  if (!ai->IsEnabled()) return;

  const Vec3 contact = collision.Contacts.empty() ? body->GetTransform().Position() : collision.Contacts.front().Point;
  Vec3 d = contact - GetTransform().Position();
  // Flattened so that the direction given to the AI's Fail has no vertical part.
  d.y = 0.0f;

  if (UseSkaterSize) {
    MessageBusStatic::Bus().Send(GameEvents::Absorbed{});
    // Adds the other skater's number to the rider's: 100 meeting 40 becomes 140.
    GrowPlayer(ai->GetNumber(), true);
    ai->Fail(d);
  } else if (Use2048) {
    // Equal levels merge into the next one: two at 3, shown as 8, make 4, shown as 16. On unequal
    // levels the rider keeps his number and the other skater fails.
    if (ai->GetNumber() == _number) {
      MessageBusStatic::Bus().Send(GameEvents::Absorbed{});
      Handle2048(1, false);
      ai->DestroyAI();
    } else {
      ai->Fail(d);
    }
  } else {
    // Board-only mode lengthens the board by 0.9 and leaves the other skater alone.
    GrowSkate(3, true);
  }
}

void SkateTubeController::Fail(bool fall, bool completed) {
  // The first call wins; later contacts in the same crash would otherwise throw the ragdoll again
  // and start another timer.
  if (_failed) return;
  _failed = true;

  SplineSample s;
  const Vec3 forward = ProjectFollower(s) ? s.Forward : GetTransform().Forward();
  _enabled = false;
  // The crash is watched to its end, unless the level is done (the launched rider hitting the
  // creature, which the end camera shows).
  _crashFollow = !completed && SplineCamera && TubeFollower && TubeSpline;
  if (_crashFollow) _crashCamera.Begin(SplineCamera->GetTransform());
  if (!completed) MessageBusStatic::Bus().Send(GameEvents::Crashed{GetTransform().Position()});
  if (PlayerModel) PlayerModel->GetGameObject().SetActive(false);
  if (RagdollModel) {
    RagdollModel->GetGameObject().SetActive(true);
    // The ragdoll takes the model's pose before it is detached; once off the rider it tumbles on
    // its own.
    if (ModelCharacterRoot) GameUtils::ConfigureRagdollPosition(*ModelCharacterRoot, *RagdollModel);
    RagdollModel->SetParent(nullptr, true);
    const float up = fall ? 10.0f : 50.0f;
    for (Rigidbody* bone : RagdollModel->GetGameObject().GetComponentsInChildren<Rigidbody>()) {
      const Vec3 r = Random::InsideUnitSphere();
      bone->AddForce(Vec3(r.x * 2.0f, up, r.z * 2.0f), ForceMode::Impulse);
      bone->AddForce(forward * 40.0f, ForceMode::Impulse);
    }
  }
  if (SkateBoard) {
    GameObject& board = SkateBoard->GetGameObject();
    Rigidbody* body = board.GetComponent<Rigidbody>();
    // A board without a rigidbody gets one here, because the impulse and torques below need a body
    // to act on.
    if (!body) body = &board.AddComponent<Rigidbody>();
    SkateBoard->SetParent(nullptr, true);
    body->AddForce(forward * 10.0f, ForceMode::Impulse);
    body->AddTorque(Vec3(0.0f, -30.0f, 0.0f));
    body->AddTorque(Vec3(30.0f, 0.0f, 0.0f));
  }
  // The ragdoll gets 2.5 seconds on screen before the Failed event goes out. With completed set
  // the timer sends nothing.
  OwnerTimers::Start(*this, 2.5f, [completed] {
    if (!completed) MessageBusStatic::Bus().Send(GameEvents::Failed{SavedLevel()});
  });
}

float SkateTubeController::BodyPercentOn(const SplineComponent& spline, Vec3 body) const {
  // Works from the spline and point passed in, not from TubeSpline or TubeFollower.
  return _keptPercent.PercentOf(spline, body);
}

}  // namespace tb
