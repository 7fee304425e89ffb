// The cannon: aiming by touching the creature on the screen, one ball a release (or one every
// ShootDelay while held), merged balls bigger with a wider hole, a release off the creature
// keeping the ball, a touch from before the cannon took over not aiming, and the save and the
// completion two seconds after the last ball.

#include "MarbleRig.h"

#include "VecExpect.h"
#include "game/voxel/CannonController.h"
#include "game/voxel/CannonProjectileComponent.h"
#include "game/voxel/LooseVoxels.h"
#include "physics/PhysicsWorld.h"
#include "game/voxel/TrajectoryPredictor.h"
#include "game/voxel/VoxelCreatureFixture.h"

namespace tb::test {
namespace {

class CannonTest : public MarbleTest {
 protected:
  void BuildCannon(bool continuous = false) {
    Build();
    // The ball template as shipped: it flies at once and settles on no track.
    holder->CannonProjectile->GetComponent<MarbleComponent>()->TubeLayer = LayerMask();
    holder->CannonProjectile->AddComponent<CannonProjectileComponent>().DestroyRadius = 0.4f;
    CreatureLayout layout;
    layout.Position = Vec3(-2.0f, -3.0f, 30.0f);
    creature = std::make_unique<VoxelCreature>(*world, layout);

    world->BeginCreationBatch();  // the fields are set before the components start
    GameObject& cannonObject = world->CreateObject("Cannon");
    cannonObject.GetTransform().SetPosition({0.0f, -1.0f, 2.0f});
    cannon = &cannonObject.AddComponent<CannonController>();
    barrel = &world->CreateObject("Barrel", &cannonObject.GetTransform()).GetTransform();
    cannon->CannonRotator = barrel;
    cannon->LaunchPoint = &world->CreateObject("LaunchPoint", barrel).GetTransform();
    GameObject& cam = world->CreateObject("CannonCam");
    cannon->CannonCam = &cam.AddComponent<VirtualCamera>();
    cam.SetActive(false);
    GameObject& marker = world->CreateTemplateObject("Marker");
    GameObject& predictorObject = world->CreateObject("Predictor");
    predictor = &predictorObject.AddComponent<TrajectoryPredictor>();
    predictor->MarkerPrefab = &marker;
    predictor->MaxMarkerCount = 8;
    cannon->TrajectoryPredictor = predictor;
    cannon->VoxelLayer = LayerMask::Of(kVoxelLayer);
    cannon->ContinuousShooting = continuous;
    world->EndCreationBatch();
    manager->SetState(GameStateEnum::WaitForShooting);
  }

  /// Where the creature is on the screen, and a spot beside it.
  Vec2 OnCreature() const { return Vec2(camera->WorldToScreenPoint(Vec3(0.0f, 0.0f, 30.0f))); }
  static Vec2 OffCreature() { return Vec2(20.0f, 20.0f); }

  std::vector<GameObject*> BallsInFlight() const {
    std::vector<GameObject*> out;
    for (CannonProjectileComponent* b : world->FindObjectsOfType<CannonProjectileComponent>()) out.push_back(&b->GetGameObject());
    return out;
  }
  /// One touch: down at `at`, held for `frames`, up at `releaseAt`.
  void TouchAndRelease(Vec2 at, Vec2 releaseAt, int frames = 2) {
    finger->PressAtPixels(at);
    Frames(1);
    finger->MoveToPixels(releaseAt);
    Frames(frames);
    finger->Release();
    Frames(1);
  }
  bool MarkersShown() const {
    for (const Handle<GameObject>& m : predictor->Markers()) {
      if (m && m->ActiveSelf()) return true;
    }
    return false;
  }

  std::unique_ptr<VoxelCreature> creature;
  CannonController* cannon = nullptr;
  Transform* barrel = nullptr;
  TrajectoryPredictor* predictor = nullptr;
};

TEST_F(CannonTest, ThreeReleasesFireThreeBallsTheMergedOneBiggerAndTheLevelEndsTwoSecondsLater) {
  BuildCannon();
  MarbleRunEvents events;
  cannon->AddBall(0, Color(1, 0, 0, 1));
  cannon->AddBall(0, Color(0, 1, 0, 1));
  cannon->AddBall(1, Color(0, 0, 1, 1));
  EXPECT_FALSE(cannon->AwaitsTouch()) << "not shooting yet";
  cannon->ActivateCannon();
  EXPECT_EQ(manager->GetState(), GameStateEnum::Shooting);
  EXPECT_TRUE(cannon->CannonCam->GetGameObject().ActiveSelf());
  EXPECT_TRUE(cannon->AwaitsTouch());
  // The balls fly through the knocked-off voxels of earlier shots, as the aiming ray does.
  EXPECT_TRUE(world->Service<PhysicsWorld>().GetIgnoreLayerCollision(LooseVoxels::ChipLayer, holder->CannonProjectile->Layer()));

  finger->PressAtPixels(OnCreature());
  Frames(2);
  EXPECT_TRUE(MarkersShown()) << "no arc while aiming at the creature";
  EXPECT_GT(glm::dot(barrel->Forward(), Vec3(0.0f, 0.0f, 1.0f)), 0.5f) << "the barrel does not face the creature";
  finger->Release();
  Frames(1);
  EXPECT_FALSE(MarkersShown());
  TouchAndRelease(OnCreature(), OnCreature());
  TouchAndRelease(OnCreature(), OnCreature());
  const std::vector<GameObject*> fired = BallsInFlight();
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(cannon->Fired(), 3);
  EXPECT_TRUE(cannon->Balls().empty());
  // Scene order is the order they were made: the third is the merged one.
  ExpectVecNear(fired[0]->GetTransform().LocalScale(), Vec3(1.0f));
  ExpectVecNear(fired[2]->GetTransform().LocalScale(), Vec3(1.5f));
  EXPECT_NEAR(fired[0]->GetComponent<CannonProjectileComponent>()->DestroyRadius, 0.4f, 1e-5f);
  EXPECT_NEAR(fired[2]->GetComponent<CannonProjectileComponent>()->DestroyRadius, 2.0f * 1.5f * 0.4f, 1e-5f);
  EXPECT_EQ(fired[2]->GetComponent<MarbleComponent>()->MergeIndex(), 1);
  EXPECT_GT(glm::dot(fired[2]->GetComponent<Rigidbody>()->Velocity(), Vec3(0.0f, 0.0f, 1.0f)), 5.0f);

  Seconds(1.9f);
  EXPECT_TRUE(events.Completed.empty());
  Seconds(0.2f);
  EXPECT_EQ(events.Completed.size(), 1u);
  EXPECT_TRUE(log.ContainsFragment("saved data")) << "the damage was not saved";
}

TEST_F(CannonTest, AReleaseOffTheCreatureFiresNothingAndKeepsTheBall) {
  BuildCannon();
  cannon->AddBall(0, Color(1, 1, 1, 1));
  cannon->ActivateCannon();
  TouchAndRelease(OnCreature(), OffCreature());
  EXPECT_EQ(cannon->Fired(), 0);
  EXPECT_EQ(cannon->Balls().size(), 1u);
  EXPECT_FALSE(cannon->IsAiming());
  // Down off the creature, up on it: that touch aims all the same and fires.
  TouchAndRelease(OffCreature(), OnCreature());
  EXPECT_EQ(cannon->Fired(), 1);
}

TEST_F(CannonTest, HeldInContinuousShootingItFiresAtMostEveryTenthOfASecondAndNotOnTheRelease) {
  BuildCannon(true);
  for (int i = 0; i < 20; ++i) cannon->AddBall(0, Color(1, 1, 1, 1));
  cannon->ActivateCannon();
  finger->PressAtPixels(OnCreature());
  Frames(1);
  std::vector<double> shots;
  for (int i = 0; i < 25; ++i) {  // half a second held
    const int before = cannon->Fired();
    finger->MoveToPixels(OnCreature());
    Frames(1);
    if (cannon->Fired() > before) shots.push_back(world->GetClock().TimeSinceStart);
  }
  ASSERT_GE(shots.size(), 4u);
  EXPECT_LE(shots.size(), 6u);
  for (size_t i = 1; i < shots.size(); ++i) EXPECT_GE(shots[i] - shots[i - 1], 0.1 - 1e-6) << "shot " << i;
  const int held = cannon->Fired();
  finger->Release();
  Frames(2);
  EXPECT_EQ(cannon->Fired(), held) << "the release fired";
}

TEST_F(CannonTest, ATouchBegunBeforeTheCannonTookOverIsNoAim) {
  BuildCannon();
  cannon->AddBall(0, Color(1, 1, 1, 1));
  finger->PressAtPixels(OnCreature());
  Frames(2);
  cannon->ActivateCannon();
  finger->MoveToPixels(OnCreature());
  Frames(2);
  EXPECT_FALSE(cannon->IsAiming());
  finger->Release();
  Frames(1);
  EXPECT_EQ(cannon->Fired(), 0);
  TouchAndRelease(OnCreature(), OnCreature());
  EXPECT_EQ(cannon->Fired(), 1);
}

TEST_F(CannonTest, AfterTheLastBallTouchesDoNothing) {
  BuildCannon();
  MarbleRunEvents events;
  cannon->AddBall(0, Color(1, 1, 1, 1));
  cannon->ActivateCannon();
  TouchAndRelease(OnCreature(), OnCreature());
  ASSERT_TRUE(cannon->EndOfLevel());
  cannon->AddBall(0, Color(1, 1, 1, 1));  // a straggler after the end
  EXPECT_FALSE(cannon->AwaitsTouch()) << "the level is over: no touch goes on";
  TouchAndRelease(OnCreature(), OnCreature());
  finger->PressAtPixels(OnCreature());
  Frames(2);
  EXPECT_FALSE(cannon->IsAiming());
  EXPECT_FALSE(MarkersShown());
  EXPECT_EQ(cannon->Fired(), 1);
  Seconds(2.5f);
  EXPECT_EQ(events.Completed.size(), 1u);
}

}  // namespace
}  // namespace tb::test
