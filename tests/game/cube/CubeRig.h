#pragma once
// A cube level as the templates build it, made in code for the cube tests:
//
//   GameManager                   (in Playing unless asked otherwise)
//   Main Camera                   tagged MainCamera, tilted 15 degrees down
//   Level (LevelComponent) / Track  a straight spline along +z, 1000 units (1 % is 10 units)
//   PlayerFollower / Rotator      at z = 100
//   Player (kinematic body, CubeController)
//     PlayerModel (box collider, mesh renderer), NumberText (label)
//   SplineCamera (VirtualCamera)
//   and AI cubes made on demand, each on its own follower rig.

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/HeadlessRunner.h"
#include "engine/Random.h"
#include "engine/World.h"
#include "game/GameTestSupport.h"
#include "game/core/GameManager.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/cube/AICubeController.h"
#include "game/cube/CubeController.h"
#include "physics/BoxCollider.h"
#include "physics/Collision.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "render/MeshRenderer.h"
#include "render/TextLabel.h"
#include "render/VirtualCamera.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tb::test {

/// Notes the end-of-run events and the level each carried.
struct CubeRunEvents {
  std::vector<int> Failed, Completed;
  CubeRunEvents() {
    MessageBusStatic::Bus().Bind<GameEvents::Failed>(this, &CubeRunEvents::OnFailed);
    MessageBusStatic::Bus().Bind<GameEvents::Completed>(this, &CubeRunEvents::OnCompleted);
  }
  ~CubeRunEvents() {
    MessageBusStatic::Bus().UnBind<GameEvents::Failed>(this, &CubeRunEvents::OnFailed);
    MessageBusStatic::Bus().UnBind<GameEvents::Completed>(this, &CubeRunEvents::OnCompleted);
  }
  CubeRunEvents(const CubeRunEvents&) = delete;
  CubeRunEvents& operator=(const CubeRunEvents&) = delete;
  void OnFailed(GameEvents::Failed e) { Failed.push_back(e.Level); }
  void OnCompleted(GameEvents::Completed e) { Completed.push_back(e.Level); }
};

/// One AI cube of the rig.
struct AICubeParts {
  GameObject* Object = nullptr;
  Transform* Follower = nullptr;
  Transform* Model = nullptr;
  TextLabel* Label = nullptr;
  AICubeController* Controller = nullptr;
};

/// How a test's cube level starts.
struct CubeRigOptions {
  bool Playing = true;
  bool WithLabel = true;
  int StartSize = 50;
};

class CubeTest : public GameTest {
 protected:
  static constexpr float kFrame = 0.02f;  // one physics step a frame
  static constexpr float kTrackLength = 1000.0f;
  static constexpr float kPlayerZ = 100.0f;

  void Build(CubeRigOptions options = {}) {
    Random::SetSeed(7);
    finger.reset();
    world = std::make_unique<World>();
    world->Service<PhysicsWorld>();
    finger = std::make_unique<ScriptedFinger>(*world);
    world->BeginCreationBatch();
    manager = &world->CreateObject("GameManager").AddComponent<GameManager>();
    GameObject& cam = world->CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.GetTransform().SetLocalEulerAngles({15.0f, 0.0f, 0.0f});
    cam.AddComponent<Camera>();

    GameObject& levelObject = world->CreateObject("Level");
    level = &levelObject.AddComponent<LevelComponent>();
    track = &world->CreateObject("Track", &levelObject.GetTransform()).AddComponent<SplineComponent>();
    track->Type = SplineType::Linear;
    track->SetPoints({{Vec3(0.0f)}, {Vec3(0.0f, 0.0f, kTrackLength)}});
    level->Spline = track;

    follower = &world->CreateObject("PlayerFollower").GetTransform();
    follower->SetPosition({0.0f, 0.0f, kPlayerZ});
    rotator = &world->CreateObject("Rotator", follower).GetTransform();
    playerObject = &world->CreateObject("Player");
    playerObject->GetTransform().SetPosition({0.0f, -3.0f, kPlayerZ});
    playerObject->AddComponent<Rigidbody>().SetIsKinematic(true);
    model = &world->CreateObject("PlayerModel", &playerObject->GetTransform()).GetTransform();
    model->GetGameObject().AddComponent<BoxCollider>();
    model->GetGameObject().AddComponent<MeshRenderer>();
    if (options.WithLabel) label = &world->CreateObject("NumberText", &playerObject->GetTransform()).AddComponent<TextLabel>();
    splineCamera = &world->CreateObject("SplineCamera").AddComponent<VirtualCamera>();

    player = &playerObject->AddComponent<CubeController>();
    player->TubeFollower = follower;
    player->SplineCamera = splineCamera;
    player->PlayerModel = model;
    player->NumberText = label;
    player->StartSize = options.StartSize;
    world->EndCreationBatch();
    if (options.Playing) manager->SetState(GameStateEnum::Playing);
  }

  /// An AI cube at `z` on the track; `setup` sets its fields before its creation runs. A cube
  /// that is not `solid` has no collider: it meets nothing.
  AICubeParts& AddAI(float z, const std::function<void(AICubeController&)>& setup = {}, bool solid = true) {
    AICubeParts& ai = ais.emplace_back();
    world->BeginCreationBatch();
    ai.Follower = &world->CreateObject("AIFollower").GetTransform();
    ai.Follower->SetPosition({0.0f, 0.0f, z});
    world->CreateObject("Rotator", ai.Follower);
    ai.Object = &world->CreateObject("AI");
    ai.Object->GetTransform().SetPosition({0.0f, -3.0f, z});
    ai.Object->AddComponent<Rigidbody>().SetIsKinematic(true);
    ai.Model = &world->CreateObject("Model", &ai.Object->GetTransform()).GetTransform();
    if (solid) ai.Model->GetGameObject().AddComponent<BoxCollider>();
    ai.Model->GetGameObject().AddComponent<MeshRenderer>();
    ai.Label = &world->CreateObject("Number", &ai.Object->GetTransform()).AddComponent<TextLabel>();
    AICubeController& c = ai.Object->AddComponent<AICubeController>();
    c.TubeFollower = ai.Follower;
    c.PlayerModel = ai.Model;
    c.NumberText = ai.Label;
    if (setup) setup(c);
    ai.Controller = &c;
    world->EndCreationBatch();
    return ai;
  }

  /// The level announces itself, as the level loader does once everything is made.
  void AnnounceLevel() { MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, Handle<LevelComponent>(level)}); }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) world->Frame(kFrame);
  }
  void Seconds(float seconds) { Frames(static_cast<int>(std::lround(seconds / kFrame))); }

  /// A contact as the physics world reports it to an AI cube: the other side's body.
  static Collision ContactWith(GameObject& other) {
    Collision c;
    c.OtherObject = &other;
    c.OtherRigidbody = other.GetComponent<Rigidbody>();
    return c;
  }

  std::unique_ptr<World> world;
  std::unique_ptr<ScriptedFinger> finger;
  GameManager* manager = nullptr;
  LevelComponent* level = nullptr;
  SplineComponent* track = nullptr;
  Transform* follower = nullptr;
  Transform* rotator = nullptr;
  GameObject* playerObject = nullptr;
  Transform* model = nullptr;
  TextLabel* label = nullptr;
  VirtualCamera* splineCamera = nullptr;
  CubeController* player = nullptr;
  std::vector<AICubeParts> ais;  // reserved below so that references stay put

 public:
  CubeTest() { ais.reserve(16); }
};

}  // namespace tb::test
