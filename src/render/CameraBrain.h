#pragma once
// Drives the main camera from the live virtual camera, every frame after the late frame
// update and before anything draws: the main camera takes the rig's world position, rotation
// and field of view, blending over the incoming rig's BlendTime when the live rig changes.
// With no live rig the main camera is left where the game put it.

#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/WorldService.h"

#include <cstdint>
#include <vector>

namespace tb {

class Camera;
class VirtualCamera;
class World;

class CameraBrain : public WorldService {
 public:
  explicit CameraBrain(World& world) : _world(world) {}

  /// Before the renderer's drawing.
  int Order() const override { return -100; }
  void OnDraw() override;

  void Register(VirtualCamera& rig);
  void Unregister(VirtualCamera& rig);

  /// Picks the live rig and moves the main camera; `deltaTime` advances follow and blend.
  void Update(float deltaTime);
  /// The rig driving the main camera (as of the last update), or null.
  VirtualCamera* LiveRig() const { return _live.Get(); }
  /// The camera it drives: Camera::Main(), kept while it stays the main camera.
  Camera* MainCamera();
  /// True while the main camera is between the previous rig's pose and the live rig's.
  bool IsBlending() const { return _blendDuration > 0.0f && _blendElapsed < _blendDuration; }

 private:
  VirtualCamera* PickLive() const;

  World& _world;
  std::vector<Handle<VirtualCamera>> _rigs;
  Handle<VirtualCamera> _live;
  Handle<Camera> _main;
  bool _hadLive = false;  // some rig was live at the last update
  uint64_t _activations = 0;
  // The blend runs from the main camera's pose at the switch to the live rig's moving pose.
  Vec3 _fromPosition{0.0f};
  Quat _fromRotation = IdentityQuat();
  float _fromFov = 60.0f;
  float _blendElapsed = 0.0f;
  float _blendDuration = 0.0f;
};

}  // namespace tb
