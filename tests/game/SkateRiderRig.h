#pragma once
// The player's rider as a level template builds him, made in code for the skate tests:
//
//   GameManager                      (in Playing unless asked otherwise)
//   Main Camera                      tagged MainCamera, tilted 20 degrees down
//   Level (LevelComponent) / Track   a straight spline from the origin, optionally sloped
//   TubeFollower / Rotator           a tenth of the way along the track
//   Player (tagged Player, kinematic body, box, SkateTubeController)
//     PlayerModel / Body, NumberMesh, Armature / Hips / Spine
//     Ragdoll (inactive) / Hips (body) / Spine (body, fixed to Hips), RagBody, RagNumber
//     SkateBoard / Deck / WheelsFront, WheelsBack, Grip
//     Number (TextLabel)
//   SplineCamera (VirtualCamera)
//   (a SkateRailsController on Player when asked for)
//
// Five colours in each table and five sizes; the tables' entries are named Player0, Number0,
// Skate0 and so on.

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/HeadlessRunner.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/LevelComponent.h"
#include "game/skate/SkateRailsController.h"
#include "game/skate/SkateTubeController.h"
#include "physics/BoxCollider.h"
#include "physics/FixedJoint.h"
#include "physics/Rigidbody.h"
#include "render/Material.h"
#include "render/MeshRenderer.h"
#include "render/TextLabel.h"
#include "render/VirtualCamera.h"

#include "GameTestSupport.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tb::test {

struct SkateRiderRig {
  struct Options {
    bool UseSkaterSize = false;
    bool Use2048 = false;
    float SlopeDegrees = 0.0f;  ///< positive: the track descends
    float TrackLength = 400.0f;
    bool Playing = true;
    bool WithRails = false;     ///< a SkateRailsController on the rider
  };

  World& world;
  GameManager* manager = nullptr;
  Camera* mainCamera = nullptr;
  LevelComponent* level = nullptr;
  SplineComponent* track = nullptr;
  Transform* follower = nullptr;
  Transform* rotator = nullptr;
  GameObject* rider = nullptr;
  Rigidbody* body = nullptr;
  SkateTubeController* player = nullptr;
  Transform* model = nullptr;
  Transform* modelRoot = nullptr;
  Transform* ragdoll = nullptr;
  Transform* board = nullptr;
  TextLabel* label = nullptr;
  VirtualCamera* splineCamera = nullptr;
  MeshRenderer *bodyMesh = nullptr, *numberMesh = nullptr, *ragBodyMesh = nullptr, *ragNumberMesh = nullptr;
  MeshRenderer *deck = nullptr, *wheelsFront = nullptr, *wheelsBack = nullptr, *grip = nullptr;
  std::vector<std::shared_ptr<Material>> materials;

  static constexpr int kColours = 5;

  explicit SkateRiderRig(World& w) : SkateRiderRig(w, Options{}) {}

  SkateRiderRig(World& w, Options options) : world(w) {
    world.BeginCreationBatch();
    // Made first: the rider finds the manager and the main camera on his creation.
    manager = &world.CreateObject("GameManager").AddComponent<GameManager>();
    GameObject& cam = world.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.GetTransform().SetLocalEulerAngles({20.0f, 0.0f, 0.0f});
    mainCamera = &cam.AddComponent<Camera>();

    GameObject& levelObject = world.CreateObject("Level");
    levelObject.SetTag("Level");
    level = &levelObject.AddComponent<LevelComponent>();
    GameObject& trackObject = world.CreateObject("Track", &levelObject.GetTransform());
    track = &trackObject.AddComponent<SplineComponent>();
    track->Type = SplineType::Linear;
    const float slope = options.SlopeDegrees * Deg2Rad;
    const Vec3 along(0.0f, -std::sin(slope), std::cos(slope));
    track->SetPoints({{Vec3(0.0f)}, {along * (options.TrackLength * 0.5f)}, {along * options.TrackLength}});
    level->Spline = track;

    follower = &world.CreateObject("TubeFollower").GetTransform();
    follower->SetPosition(along * (options.TrackLength * 0.1f));
    follower->SetForward(along);
    rotator = &world.CreateObject("Rotator", follower).GetTransform();

    rider = &world.CreateObject("Player");
    rider->SetTag("Player");
    Transform& r = rider->GetTransform();
    r.SetPosition(follower->Position() - Vec3(0.0f, 3.5f, 0.0f));
    rider->AddComponent<BoxCollider>().SetSize({1.0f, 2.0f, 1.0f});
    body = &rider->AddComponent<Rigidbody>();
    body->SetIsKinematic(true);

    model = &Child("PlayerModel", r);
    bodyMesh = &Child("Body", *model).GetGameObject().AddComponent<MeshRenderer>();
    numberMesh = &Child("NumberMesh", *model).GetGameObject().AddComponent<MeshRenderer>();
    modelRoot = &Child("Armature", *model);
    Transform& hips = Child("Hips", *modelRoot);
    Child("Spine", hips);

    ragdoll = &Child("Ragdoll", r);
    ragdoll->GetGameObject().SetActive(false);
    Transform& ragHips = Child("Hips", *ragdoll);
    Rigidbody& hipsBody = Bone(ragHips);
    Transform& ragSpine = Child("Spine", ragHips);
    ragSpine.SetLocalPosition({0.0f, 0.6f, 0.0f});
    Bone(ragSpine);
    ragSpine.GetGameObject().AddComponent<FixedJoint>().ConnectedBody = &hipsBody;
    ragBodyMesh = &Child("RagBody", *ragdoll).GetGameObject().AddComponent<MeshRenderer>();
    ragNumberMesh = &Child("RagNumber", *ragdoll).GetGameObject().AddComponent<MeshRenderer>();

    board = &Child("SkateBoard", r);
    board->SetLocalPosition({0.0f, -1.0f, 0.0f});
    Transform& deckObject = Child("Deck", *board);
    deck = &deckObject.GetGameObject().AddComponent<MeshRenderer>();
    wheelsFront = &Child("WheelsFront", deckObject).GetGameObject().AddComponent<MeshRenderer>();
    wheelsBack = &Child("WheelsBack", deckObject).GetGameObject().AddComponent<MeshRenderer>();
    grip = &Child("Grip", deckObject).GetGameObject().AddComponent<MeshRenderer>();

    label = &Child("Number", r).GetGameObject().AddComponent<TextLabel>();
    splineCamera = &world.CreateObject("SplineCamera").AddComponent<VirtualCamera>();

    if (options.WithRails) rider->AddComponent<SkateRailsController>();
    SkateTubeController& p = rider->AddComponent<SkateTubeController>();
    player = &p;
    p.TubeFollower = follower;
    p.PlayerModel = model;
    p.RagdollModel = ragdoll;
    p.SplineCamera = splineCamera;
    p.SkateBoard = board;
    p.ModelCharacterRoot = modelRoot;
    p.UseSkaterSize = options.UseSkaterSize;
    p.Use2048 = options.Use2048;
    p.PlayerMat = bodyMesh;
    p.NumberMat = numberMesh;
    p.SkateMat = deck;
    p.RagPlayerMat = ragBodyMesh;
    p.RagNumberMat = ragNumberMesh;
    const auto fill = [this](std::vector<Handle<Material>>& list, const std::string& table) {
      for (int i = 0; i < kColours; ++i) {
        materials.push_back(std::make_shared<Material>(table + std::to_string(i)));
        list.emplace_back(materials.back().get());
      }
    };
    fill(p.PlayerMatList, "Player");
    fill(p.SkateMatList, "Skate");
    fill(p.NumberMatList, "Number");
    p.PlayerSizes = {0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
    p.SkateSizes = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    p.NumberText = label;
    p.TubeSpline = track;
    world.EndCreationBatch();

    if (options.Playing) manager->SetState(GameStateEnum::Playing);
  }

  /// The name of the material a renderer draws with ("" for none).
  static std::string MaterialOf(const MeshRenderer* r) {
    return r && r->GetSharedMaterial() ? r->GetSharedMaterial()->Name() : "";
  }

 private:
  Transform& Child(const std::string& name, Transform& parent) { return world.CreateObject(name, &parent).GetTransform(); }
  static Rigidbody& Bone(Transform& t) {
    t.GetGameObject().AddComponent<BoxCollider>().SetSize(Vec3(0.4f));
    return t.GetGameObject().AddComponent<Rigidbody>();
  }
};

/// Notes the end-of-run events and the level each carried.
struct EndOfRunEvents {
  std::vector<int> Failed, Completed;
  std::vector<Vec3> Crashed;  ///< where each crash was
  EndOfRunEvents() {
    MessageBusStatic::Bus().Bind<GameEvents::Failed>(this, &EndOfRunEvents::OnFailed);
    MessageBusStatic::Bus().Bind<GameEvents::Completed>(this, &EndOfRunEvents::OnCompleted);
    MessageBusStatic::Bus().Bind<GameEvents::Crashed>(this, &EndOfRunEvents::OnCrashed);
  }
  ~EndOfRunEvents() {
    MessageBusStatic::Bus().UnBind<GameEvents::Failed>(this, &EndOfRunEvents::OnFailed);
    MessageBusStatic::Bus().UnBind<GameEvents::Completed>(this, &EndOfRunEvents::OnCompleted);
    MessageBusStatic::Bus().UnBind<GameEvents::Crashed>(this, &EndOfRunEvents::OnCrashed);
  }
  EndOfRunEvents(const EndOfRunEvents&) = delete;
  EndOfRunEvents& operator=(const EndOfRunEvents&) = delete;
  void OnFailed(GameEvents::Failed e) { Failed.push_back(e.Level); }
  void OnCompleted(GameEvents::Completed e) { Completed.push_back(e.Level); }
  void OnCrashed(GameEvents::Crashed e) { Crashed.push_back(e.Position); }
};

/// A game test with a World stepped one physics step a frame, a finger and a rider rig.
/// Each Build starts a fresh World, so a table of cases can build one rig per case.
class SkateRiderTest : public GameTest {
 protected:
  static constexpr float kFrame = 0.02f;  // one fixed step per frame

  SkateRiderRig& Build(SkateRiderRig::Options options = {}) {
    rig.reset();
    _finger.reset();
    _world = std::make_unique<World>();
    _finger = std::make_unique<ScriptedFinger>(*_world);
    rig = std::make_unique<SkateRiderRig>(*_world, options);
    return *rig;
  }
  World& W() { return *_world; }
  ScriptedFinger& Finger() { return *_finger; }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) _world->Frame(kFrame);
  }
  void Seconds(float seconds) { Frames(static_cast<int>(std::lround(seconds / kFrame))); }
  SkateTubeController& Player() { return *rig->player; }
  /// A static trigger volume named `name` and tagged `tag` (under `parent` when given).
  BoxCollider& Volume(const std::string& name, const std::string& tag, Vec3 position, Vec3 size, Transform* parent = nullptr) {
    GameObject& o = _world->CreateObject(name, parent);
    o.SetTag(tag);
    o.GetTransform().SetPosition(position);
    BoxCollider& c = o.AddComponent<BoxCollider>();
    c.SetSize(size);
    c.SetIsTrigger(true);
    return c;
  }

  EndOfRunEvents events;
  std::unique_ptr<SkateRiderRig> rig;

 private:
  std::unique_ptr<World> _world = std::make_unique<World>();
  std::unique_ptr<ScriptedFinger> _finger = std::make_unique<ScriptedFinger>(*_world);
};

}  // namespace tb::test
