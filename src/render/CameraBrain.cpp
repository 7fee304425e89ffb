#include "render/CameraBrain.h"

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/World.h"
#include "render/VirtualCamera.h"

#include <algorithm>

namespace tb {

void CameraBrain::Register(VirtualCamera& rig) {
  Unregister(rig);
  _rigs.emplace_back(&rig);
}

void CameraBrain::Unregister(VirtualCamera& rig) {
  std::erase_if(_rigs, [&](const Handle<VirtualCamera>& h) { return !h || h.Get() == &rig; });
}

Camera* CameraBrain::MainCamera() {
  // Finding the main camera walks the scene; keep it while it is still the main camera.
  Camera* cam = _main.Get();
  if (!cam || !cam->IsActiveAndEnabled() || cam->IsDestroying() || !cam->GetGameObject().CompareTag("MainCamera")) {
    cam = Camera::Main();
    _main = Handle<Camera>(cam);
  }
  return cam;
}

void CameraBrain::OnDraw() { Update(_world.GetClock().DeltaTime); }

VirtualCamera* CameraBrain::PickLive() const {
  VirtualCamera* best = nullptr;
  for (const Handle<VirtualCamera>& h : _rigs) {
    VirtualCamera* rig = h.Get();
    if (!rig || !rig->_wasActive) continue;
    if (!best || rig->Priority > best->Priority ||
        (rig->Priority == best->Priority && rig->_activation > best->_activation)) {
      best = rig;
    }
  }
  return best;
}

void CameraBrain::Update(float deltaTime) {
  std::erase_if(_rigs, [](const Handle<VirtualCamera>& h) { return !h; });
  // Activation is seen here, once a frame: a rig switched on since the last look counts as
  // activated now, after every rig that was already on.
  std::vector<VirtualCamera*> justActivated;
  for (const Handle<VirtualCamera>& h : _rigs) {
    VirtualCamera* rig = h.Get();
    const bool active = rig->IsActiveAndEnabled() && !rig->IsDestroying();
    if (active && !rig->_wasActive) {
      rig->_activation = ++_activations;
      justActivated.push_back(rig);
    }
    rig->_wasActive = active;
  }
  for (const Handle<VirtualCamera>& h : _rigs) {
    VirtualCamera* rig = h.Get();
    if (!rig->_wasActive) continue;
    const bool snap = std::find(justActivated.begin(), justActivated.end(), rig) != justActivated.end();
    rig->UpdateRig(deltaTime, snap);
  }

  Camera* main = MainCamera();
  VirtualCamera* live = PickLive();
  if (live != _live.Get() || (live && !_hadLive)) {
    // Blend only from a view some rig was showing; the first rig of a scene cuts in.
    if (live && _hadLive && main && live->BlendTime > 0.0f) {
      const Transform& mt = main->GetTransform();
      _fromPosition = mt.Position();
      _fromRotation = mt.Rotation();
      _fromFov = main->FieldOfView;
      _blendElapsed = 0.0f;
      _blendDuration = live->BlendTime;
    } else {
      _blendDuration = 0.0f;
    }
    _live = Handle<VirtualCamera>(live);
  } else if (IsBlending()) {
    _blendElapsed += deltaTime;
  }
  _hadLive = live != nullptr;
  if (!live || !main) return;

  const Transform& rt = live->GetTransform();
  Vec3 position = rt.Position();
  Quat rotation = rt.Rotation();
  float fov = live->FieldOfView;
  if (IsBlending()) {
    float t = _blendElapsed / _blendDuration;
    t = t * t * (3.0f - 2.0f * t);  // eased in and out
    position = glm::mix(_fromPosition, position, t);
    rotation = glm::slerp(_fromRotation, rotation, t);
    fov = Lerp(_fromFov, fov, t);
  }
  main->GetTransform().SetPositionAndRotation(position, rotation);
  main->FieldOfView = fov;
}

}  // namespace tb
