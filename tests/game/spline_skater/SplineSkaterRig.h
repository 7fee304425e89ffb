#pragma once
// The spline skater as a level template builds him, made in code for the tests:
//
//   GameManager (Playing unless asked otherwise), Main Camera tilted 15 degrees down
//   Level (LevelComponent) / Track      a straight spline along +z from the origin
//   TubeFollower / Rotator              ten units along the track
//   Skater (kinematic body, PlayerController2)
//     Body (box collider, feet at the skater's origin), PlayerModel (Animator), SkateBoard
//     Board (box collider tagged Skate, long along its forward: crosswise on rails it spans both)
//   SplineCamera, AirCamera (virtual cameras)
//
// The skater hangs 3.5 below the follower, so his feet are at y -3.5 on the track.

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/HeadlessRunner.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/spline_skater/PlayerController2.h"
#include "physics/BoxCollider.h"
#include "physics/Rigidbody.h"
#include "render/VirtualCamera.h"

#include <string>
#include <vector>

namespace tb::test {

struct SplineSkaterRig {
  struct Options {
    bool Playing = true;
    bool LeftRightMovement = false;
    bool JumpOnRail = false;
  };

  World& world;
  LevelComponent* level = nullptr;
  SplineComponent* track = nullptr;
  Transform* follower = nullptr;
  Transform* rotator = nullptr;
  GameObject* skater = nullptr;
  PlayerController2* player = nullptr;
  Transform* model = nullptr;
  Transform* board = nullptr;
  Animator* anim = nullptr;
  VirtualCamera* splineCamera = nullptr;
  VirtualCamera* airCamera = nullptr;

  SplineSkaterRig(World& w, Options options) : world(w) {
    world.RegisterScene("skater", [](World&, const std::string&) { return true; });
    world.LoadSceneNow("skater");
    GameManager& manager = world.CreateObject("GameManager").AddComponent<GameManager>();
    if (options.Playing) manager.SetState(GameStateEnum::Playing);
    GameObject& cam = world.CreateObject("Main Camera");
    cam.SetTag(R::Tag::MainCamera);
    cam.GetTransform().SetLocalEulerAngles({15.0f, 0.0f, 0.0f});
    cam.AddComponent<Camera>();

    GameObject& levelObject = world.CreateObject("Level");
    level = &levelObject.AddComponent<LevelComponent>();
    track = &world.CreateObject("Track", &levelObject.GetTransform()).AddComponent<SplineComponent>();
    track->Type = SplineType::Linear;
    track->SetPoints({{Vec3(0.0f)}, {Vec3(0.0f, 0.0f, 200.0f)}, {Vec3(0.0f, 0.0f, 400.0f)}});
    level->Spline = track;

    follower = &world.CreateObject("TubeFollower").GetTransform();
    follower->SetPosition({0.0f, 0.0f, 10.0f});
    rotator = &world.CreateObject("Rotator", follower).GetTransform();
    splineCamera = &world.CreateObject("SplineCamera", follower).AddComponent<VirtualCamera>();
    airCamera = &world.CreateObject("AirCamera").AddComponent<VirtualCamera>();

    // Built inactive so that every reference is set before the components wake.
    skater = &world.CreateObject("Skater");
    skater->SetActive(false);
    skater->SetTag(R::Tag::Player);
    skater->AddComponent<Rigidbody>().SetIsKinematic(true);
    GameObject& body = world.CreateObject("Body", &skater->GetTransform());
    auto& bodyBox = body.AddComponent<BoxCollider>();
    bodyBox.SetSize({0.6f, 1.6f, 0.6f});
    bodyBox.SetCenter({0.0f, 0.9f, 0.0f});
    GameObject& modelObject = world.CreateObject("PlayerModel", &skater->GetTransform());
    model = &modelObject.GetTransform();
    anim = &modelObject.AddComponent<Animator>();
    GameObject& boardObject = world.CreateObject("SkateBoard", &skater->GetTransform());
    boardObject.SetTag(R::Tag::Skate);
    auto& boardBox = boardObject.AddComponent<BoxCollider>();
    boardBox.SetSize({0.6f, 0.2f, 2.0f});
    boardBox.SetCenter({0.0f, 0.1f, 0.0f});
    board = &boardObject.GetTransform();

    player = &skater->AddComponent<PlayerController2>();
    player->TubeFollower = follower;
    player->PlayerModel = model;
    player->SkateBoard = board;
    player->SplineCamera = splineCamera;
    player->AirCamera = airCamera;
    player->_anim = anim;
    player->LeftRightMovement = options.LeftRightMovement;
    player->JumpOnRail = options.JumpOnRail;
    player->AirForwardSpeed = 10.0f;
    player->AirDownSpeed = 4.0f;
    skater->SetActive(true);
    MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, Handle<LevelComponent>(level)});
  }

  /// A static box, tagged `tag`, whose top is at `top`, from z `from` to `to`, `width` wide.
  GameObject& Floor(const std::string& name, const char* tag, float top, float from, float to, float width = 30.0f) {
    GameObject& f = world.CreateObject(name);
    f.SetTag(tag);
    f.GetTransform().SetPosition({0.0f, top - 0.5f, (from + to) * 0.5f});
    f.AddComponent<BoxCollider>().SetSize({width, 1.0f, to - from});
    return f;
  }

  /// A rail at x, a body of its own so that the board reports its contacts, level with the
  /// board on the rails (the skater rides 0.85 of his offset below the follower there).
  GameObject& Rail(const std::string& name, float x, float from, float to) {
    GameObject& r = world.CreateObject(name);
    r.SetTag(R::Tag::Rail);
    r.GetTransform().SetPosition({x, -3.5f * 0.85f + 0.05f, (from + to) * 0.5f});
    r.AddComponent<Rigidbody>().SetIsKinematic(true);
    r.AddComponent<BoxCollider>().SetSize({0.2f, 0.2f, to - from});
    return r;
  }

  Vec3 Position() const { return skater->GetTransform().Position(); }
};

/// Notes the end-of-run events.
struct EndEvents {
  int Failed = 0, Completed = 0;
  EndEvents() {
    MessageBusStatic::Bus().Bind<GameEvents::Failed>(this, &EndEvents::OnFailed);
    MessageBusStatic::Bus().Bind<GameEvents::Completed>(this, &EndEvents::OnCompleted);
  }
  ~EndEvents() {
    MessageBusStatic::Bus().UnBind<GameEvents::Failed>(this, &EndEvents::OnFailed);
    MessageBusStatic::Bus().UnBind<GameEvents::Completed>(this, &EndEvents::OnCompleted);
  }
  EndEvents(const EndEvents&) = delete;
  EndEvents& operator=(const EndEvents&) = delete;
  void OnFailed(GameEvents::Failed) { ++Failed; }
  void OnCompleted(GameEvents::Completed) { ++Completed; }
};

}  // namespace tb::test
