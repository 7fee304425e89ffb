#pragma once
// A marble level as the templates build it, made in code for the marble tests:
//
//   GameManager                 (in Playing unless asked otherwise)
//   Main Camera                 at the origin, looking along +z
//   PrefabHolder                with Marble, CannonProjectile and MarbleDestroyFX templates
//   Level (LevelComponent) / Track   a straight spline along +z, 1000 units
//   Floor                       a static box whose top is the track surface (y = -3.5)
//   TubeFollower / Rotator      at z = 100
//   Player (kinematic body, sphere collider, MarbleController, MagnetComponent)
//     Ball (renderer, MarbleComponent without a body: the player's own marble)
//   SplineCamera (VirtualCamera)
//
// Marbles are made on demand, waiting or collected; frames are one physics step each.

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/HeadlessRunner.h"
#include "engine/Random.h"
#include "engine/World.h"
#include "game/GameTestSupport.h"
#include "game/core/GameManager.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/PrefabHolder.h"
#include "game/core/Tag.h"
#include "game/marble/MagnetComponent.h"
#include "game/marble/MarbleComponent.h"
#include "game/marble/MarbleController.h"
#include "game/marble/MarbleSetup.h"
#include "physics/BoxCollider.h"
#include "physics/Collision.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"
#include "render/Material.h"
#include "render/MeshRenderer.h"
#include "render/VirtualCamera.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tb::test {

/// Notes the end-of-run events.
struct MarbleRunEvents {
  std::vector<int> Completed;
  MarbleRunEvents() { MessageBusStatic::Bus().Bind<GameEvents::Completed>(this, &MarbleRunEvents::OnCompleted); }
  ~MarbleRunEvents() { MessageBusStatic::Bus().UnBind<GameEvents::Completed>(this, &MarbleRunEvents::OnCompleted); }
  MarbleRunEvents(const MarbleRunEvents&) = delete;
  MarbleRunEvents& operator=(const MarbleRunEvents&) = delete;
  void OnCompleted(GameEvents::Completed e) { Completed.push_back(e.Level); }
};

struct MarbleRigOptions {
  bool Playing = true;
  bool Merge = true;
  bool Floor = true;
};

class MarbleTest : public GameTest {
 protected:
  static constexpr float kFrame = 0.02f;
  static constexpr float kPlayerZ = 100.0f;
  static constexpr float kFloorY = -3.5f;

  void Build(MarbleRigOptions options = {}) {
    Random::SetSeed(7);
    finger.reset();
    world = std::make_unique<World>();
    world->Service<PhysicsWorld>();
    finger = std::make_unique<ScriptedFinger>(*world);
    white = std::make_unique<Material>("White");
    world->BeginCreationBatch();
    manager = &world->CreateObject("GameManager").AddComponent<GameManager>();
    GameObject& cam = world->CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    camera = &cam.AddComponent<Camera>();

    GameObject& holderObject = world->CreateObject("PrefabHolder");
    holder = &holderObject.AddComponent<PrefabHolder>();
    holder->Marble = &MakeMarbleTemplate("Marble", true);
    holder->CannonProjectile = &MakeMarbleTemplate("CannonBall", false);
    holder->MarbleDestroyFX = &world->CreateTemplateObject("Pop");
    holder->MergeColors = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
    holder->MergeSizeMultipliers = {1.0f, 1.5f, 2.0f};

    GameObject& levelObject = world->CreateObject("Level");
    level = &levelObject.AddComponent<LevelComponent>();
    track = &world->CreateObject("Track", &levelObject.GetTransform()).AddComponent<SplineComponent>();
    track->Type = SplineType::Linear;
    track->SetPoints({{Vec3(0.0f)}, {Vec3(0.0f, 0.0f, 1000.0f)}});
    level->Spline = track;
    if (options.Floor) {
      GameObject& floor = world->CreateObject("Floor");
      floor.GetTransform().SetPosition({0.0f, kFloorY - 0.5f, 500.0f});
      floor.AddComponent<BoxCollider>().SetSize(Vec3(40.0f, 1.0f, 1000.0f));
    }

    follower = &world->CreateObject("TubeFollower").GetTransform();
    follower->SetPosition({0.0f, 0.0f, kPlayerZ});
    rotator = &world->CreateObject("Rotator", follower).GetTransform();
    playerObject = &world->CreateObject("Player");
    playerObject->SetTag(R::Tag::Player);
    playerObject->GetTransform().SetPosition({0.0f, -3.0f, kPlayerZ});
    playerObject->AddComponent<Rigidbody>().SetIsKinematic(true);
    playerObject->AddComponent<SphereCollider>().SetRadius(0.5f);
    ball = &world->CreateObject("Ball", &playerObject->GetTransform()).GetTransform();
    ball->GetGameObject().AddComponent<MeshRenderer>().SetColorOverride(Color(0.2f, 0.6f, 1.0f, 1.0f));
    splineCamera = &world->CreateObject("SplineCamera").AddComponent<VirtualCamera>();

    player = &playerObject->AddComponent<MarbleController>();
    player->TubeFollower = follower;
    player->SplineCamera = splineCamera;
    player->PlayerModel = ball;
    player->Merge = options.Merge;
    magnet = &playerObject->AddComponent<MagnetComponent>();
    magnet->MagnetLayer = LayerMask::Of(MarbleLayer);
    ownMarble = &ball->GetGameObject().AddComponent<MarbleComponent>();
    world->EndCreationBatch();
    MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, level});
    if (options.Playing) manager->SetState(GameStateEnum::Playing);
  }

  /// A marble template: a unit sphere (radius 0.5) on the marble layer with a body.
  GameObject& MakeMarbleTemplate(const char* name, bool kinematic) {
    GameObject& t = world->CreateTemplateObject(name);
    t.SetLayer(MarbleLayer);
    t.AddComponent<MeshRenderer>().SetSharedMaterial(white.get());
    t.AddComponent<Rigidbody>().SetIsKinematic(kinematic);
    t.AddComponent<SphereCollider>();
    MarbleComponent& m = t.AddComponent<MarbleComponent>();
    m.StartAsKinematic = kinematic;
    m.TubeLayer = LayerMask::Of(0);
    return t;
  }

  /// A marble made from the template at `at` (kinematic, waiting), as a level places one.
  MarbleComponent& Place(Vec3 at) {
    GameObject& made = world->Instantiate(*holder->Marble, at, IdentityQuat());
    return *made.GetComponent<MarbleComponent>();
  }
  /// A marble made at `at` and collected already (awake, tagged, pulled), out of its merge lock.
  MarbleComponent& Collected(Vec3 at, int mergeIndex = 0) {
    MarbleComponent& m = Place(at);
    m.Activate();
    m.SetCanMagnet(true);
    m.GetGameObject().SetTag(R::Tag::Player);
    m.SetMergeIndex(mergeIndex);
    m.SetMergeTimer(0.0f);
    return m;
  }
  /// Tells `a` that it touched `b` (the engine's contact, without the physics).
  static void Touch(MarbleComponent& a, GameObject& b, Vec3 point = Vec3(0.0f)) {
    Collision c;
    c.OtherObject = &b;
    c.OtherRigidbody = b.GetComponent<Rigidbody>();
    c.OtherCollider = b.GetComponent<Collider>();
    ContactPoint p;
    p.Point = point;
    c.Contacts.push_back(p);
    a.OnContactEnter(c);
  }
  /// The live marbles made during play (not the player's own), in scene order.
  std::vector<MarbleComponent*> Marbles() const {
    std::vector<MarbleComponent*> out;
    for (MarbleComponent* m : world->FindObjectsOfType<MarbleComponent>()) {
      if (!m->IsPlayer() && !m->GetGameObject().IsDestroying()) out.push_back(m);
    }
    return out;
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) world->Frame(kFrame);
  }
  void Seconds(float seconds) { Frames(static_cast<int>(std::lround(seconds / kFrame))); }

  std::unique_ptr<World> world;
  std::unique_ptr<ScriptedFinger> finger;
  std::unique_ptr<Material> white;
  GameManager* manager = nullptr;
  Camera* camera = nullptr;
  PrefabHolder* holder = nullptr;
  LevelComponent* level = nullptr;
  SplineComponent* track = nullptr;
  Transform* follower = nullptr;
  Transform* rotator = nullptr;
  GameObject* playerObject = nullptr;
  Transform* ball = nullptr;
  VirtualCamera* splineCamera = nullptr;
  MarbleController* player = nullptr;
  MagnetComponent* magnet = nullptr;
  MarbleComponent* ownMarble = nullptr;
};

}  // namespace tb::test
