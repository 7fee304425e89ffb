// The marble runner's group: 300 collected marbles rolling on the floor behind the player's
// ball, pulled along by the magnet (a damped spring towards the ball within its radius),
// against the same spheres in plain Bullet with the same pull written by hand.
//
//   MarbleGroupFrame/300   one whole frame of the World (one physics step: the ball's rig, the
//                          marbles' and the magnet's callbacks, the step, contact events)
//   RawBulletGroupStep/300 the scene built by hand in Bullet: the ball a kinematic sphere moved
//                          each step, the pull applied to every marble within the radius, one
//                          Bullet step
//
// Every iteration times kSteps steps (the counter seconds_per_step gives one); the group is
// gathered for kSettle steps, untimed, before the clock runs, and both scenes are rebuilt when
// the ball nears the end of its floor.

#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/marble/MagnetComponent.h"
#include "game/marble/MarbleComponent.h"
#include "game/marble/MarbleController.h"
#include "game/marble/MarbleSetup.h"
#include "physics/BoxCollider.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace tb;

constexpr int kSteps = 20;
constexpr int kSettle = 100;
constexpr float kStep = 0.02f;
constexpr float kSpeed = 10.0f;
constexpr float kBallRadius = 0.8f;
constexpr float kMarbleRadius = 0.45f;
constexpr float kMagnetRadius = 12.0f;
constexpr float kMagnetForce = 600.0f;  // as the player's template sets them
constexpr float kMagnetDamping = 1.0f;
constexpr float kFloorLength = 2000.0f;
const float kFriction = std::sqrt(0.6f);  // Bullet multiplies the two: our default 0.6

/// Where marble i of the block behind the ball starts (the ball at the origin of the floor).
Vec3 MarbleStart(int i) {
  const int row = i / 15, col = i % 15 - 7;
  return Vec3(0.95f * static_cast<float>(col), kMarbleRadius + 1.0f * static_cast<float>(row % 3),
              -2.0f - 1.0f * static_cast<float>(row / 3));
}

void CountSteps(benchmark::State& state) {
  state.counters["seconds_per_step"] =
      benchmark::Counter(kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ============================================================================================
// The game's scene
// ============================================================================================

struct EngineScene {
  explicit EngineScene(int count) {
    world = std::make_unique<World>();
    world->Service<PhysicsWorld>();
    world->BeginCreationBatch();
    GameManager& gm = world->CreateObject("GameManager").AddComponent<GameManager>();
    GameObject& levelObject = world->CreateObject("Level");
    LevelComponent& level = levelObject.AddComponent<LevelComponent>();
    SplineComponent& track = world->CreateObject("Track", &levelObject.GetTransform()).AddComponent<SplineComponent>();
    track.Type = SplineType::Linear;
    track.SetPoints({{Vec3(0.0f, kBallRadius + 3.0f, 0.0f)}, {Vec3(0.0f, kBallRadius + 3.0f, kFloorLength)}});
    level.Spline = &track;
    GameObject& floor = world->CreateObject("Floor");
    floor.GetTransform().SetPosition({0.0f, -0.5f, 0.5f * kFloorLength});
    floor.AddComponent<BoxCollider>().SetSize(Vec3(40.0f, 1.0f, kFloorLength + 20.0f));

    Transform& follower = world->CreateObject("TubeFollower").GetTransform();
    follower.SetPosition({0.0f, kBallRadius + 3.0f, 0.0f});
    world->CreateObject("Rotator", &follower);
    GameObject& player = world->CreateObject("Player");
    player.SetTag(R::Tag::Player);
    player.GetTransform().SetPosition({0.0f, kBallRadius, 0.0f});
    Rigidbody& body = player.AddComponent<Rigidbody>();
    body.SetIsKinematic(true);
    body.SetUseGravity(false);
    player.AddComponent<SphereCollider>().SetRadius(kBallRadius);
    MarbleController& controller = player.AddComponent<MarbleController>();
    controller.TubeFollower = &follower;
    controller.ForwardSpeed = kSpeed;
    controller.PlayerOffset = 3.0f;
    MagnetComponent& magnet = player.AddComponent<MagnetComponent>();
    magnet.MagnetLayer = LayerMask::Of(MarbleLayer);
    magnet.MagnetRadius = kMagnetRadius;
    magnet.MagnetForce = kMagnetForce;
    magnet.MagnetDamping = kMagnetDamping;
    for (int i = 0; i < count; ++i) {
      GameObject& m = world->CreateObject("Marble");
      m.SetLayer(MarbleLayer);
      m.GetTransform().SetPosition(MarbleStart(i));
      m.AddComponent<Rigidbody>();
      m.AddComponent<SphereCollider>().SetRadius(kMarbleRadius);
      MarbleComponent& marble = m.AddComponent<MarbleComponent>();
      marble.StartAsKinematic = false;
    }
    world->EndCreationBatch();
    MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, &level});
    for (MarbleComponent* m : world->FindObjectsOfType<MarbleComponent>()) {
      m->Activate();
      m->SetCanMagnet(true);
      m->GetGameObject().SetTag(R::Tag::Player);
    }
    gm.SetState(GameStateEnum::Playing);
    for (int i = 0; i < kSettle; ++i) world->Frame(kStep);
    steps = kSettle;
  }
  void Step() {
    world->Frame(kStep);
    ++steps;
  }
  bool NearEnd() const { return static_cast<float>(steps) * kStep * kSpeed > kFloorLength - 100.0f; }

  std::unique_ptr<World> world;
  int steps = 0;
};

void MarbleGroupFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto scene = std::make_unique<EngineScene>(count);
  for (auto _ : state) {
    if (scene->NearEnd()) {
      state.PauseTiming();
      scene = std::make_unique<EngineScene>(count);
      state.ResumeTiming();
    }
    for (int i = 0; i < kSteps; ++i) scene->Step();
  }
  CountSteps(state);
}

// ============================================================================================
// The same spheres in plain Bullet
// ============================================================================================

struct RawScene {
  explicit RawScene(int count)
      : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config), marbleShape(kMarbleRadius), ballShape(kBallRadius),
        floorShape(btVector3(20.0f, 0.5f, 0.5f * kFloorLength + 10.0f)) {
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    floor = std::make_unique<btCollisionObject>();
    floor->setCollisionShape(&floorShape);
    floor->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.5f * kFloorLength)));
    floor->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    floor->setFriction(kFriction);
    world.addCollisionObject(floor.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

    btRigidBody::btRigidBodyConstructionInfo ballInfo(0.0f, nullptr, &ballShape);
    ballInfo.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(0.0f, kBallRadius, 0.0f));
    ball = std::make_unique<btRigidBody>(ballInfo);
    ball->setCollisionFlags(ball->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    ball->setActivationState(DISABLE_DEACTIVATION);
    ball->setFriction(kFriction);
    world.addRigidBody(ball.get());

    btVector3 inertia(0.0f, 0.0f, 0.0f);
    marbleShape.calculateLocalInertia(1.0f, inertia);
    for (int i = 0; i < count; ++i) {
      const Vec3 p = MarbleStart(i);
      btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &marbleShape, inertia);
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
      auto body = std::make_unique<btRigidBody>(info);
      body->setFriction(kFriction);
      body->setSleepingThresholds(0.1f, 0.1f);
      body->setCcdMotionThreshold(kMarbleRadius);
      body->setCcdSweptSphereRadius(0.8f * kMarbleRadius);
      world.addRigidBody(body.get());
      marbles.push_back(std::move(body));
    }
    for (int i = 0; i < kSettle; ++i) Step();
  }
  ~RawScene() {
    for (auto& b : marbles) world.removeRigidBody(b.get());
    world.removeRigidBody(ball.get());
    world.removeCollisionObject(floor.get());
  }
  void Step() {
    // The ball rolls on at its speed; the marbles within the radius are pulled like damped
    // springs (the damper along the spring, against the speed relative to the ball).
    ++steps;
    const btVector3 at(0.0f, kBallRadius, static_cast<float>(steps) * kStep * kSpeed);
    const btVector3 ballVelocity(0.0f, 0.0f, steps > 1 ? kSpeed : 0.0f);
    const float stiffness = kMagnetForce * kStep;
    const float damping = 2.0f * kMagnetDamping * std::sqrt(stiffness * 1.0f);
    btTransform t = ball->getWorldTransform();
    t.setOrigin(at);
    ball->setWorldTransform(t);
    for (auto& m : marbles) {
      const btVector3 v = at - m->getCenterOfMassPosition();
      const float d = v.length();
      if (d > kMagnetRadius + kMarbleRadius || d < 0.00001f) continue;
      m->activate();
      const btVector3 n = v / d;
      m->applyCentralForce(n * (stiffness * d + n.dot(ballVelocity - m->getLinearVelocity()) * damping));
    }
    world.stepSimulation(kStep, 0);
  }
  bool NearEnd() const { return static_cast<float>(steps) * kStep * kSpeed > kFloorLength - 100.0f; }

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  btSphereShape marbleShape, ballShape;
  btBoxShape floorShape;
  std::unique_ptr<btCollisionObject> floor;
  std::unique_ptr<btRigidBody> ball;
  std::vector<std::unique_ptr<btRigidBody>> marbles;
  int steps = 0;
};

void RawBulletGroupStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto scene = std::make_unique<RawScene>(count);
  for (auto _ : state) {
    if (scene->NearEnd()) {
      state.PauseTiming();
      scene = std::make_unique<RawScene>(count);
      state.ResumeTiming();
    }
    for (int i = 0; i < kSteps; ++i) scene->Step();
  }
  CountSteps(state);
}

}  // namespace

BENCHMARK(MarbleGroupFrame)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(RawBulletGroupStep)->Arg(300)->Unit(benchmark::kMillisecond);
