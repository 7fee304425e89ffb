#include "engine/Animator.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

#include <algorithm>

namespace tb {

void Animator::VisitFields(FieldVisitor& v) {
  v.Field("Poses", Poses);
  v.Field("BlendTime", BlendTime);
}

void Animator::SetBool(std::string_view parameter, bool value) {
  for (Param& p : _params) {
    if (p.Name == parameter) {
      p.Value = value;
      return;
    }
  }
  _params.push_back({std::string(parameter), value});
}

bool Animator::GetBool(std::string_view parameter) const {
  for (const Param& p : _params) {
    if (p.Name == parameter) return p.Value;
  }
  return false;
}

void Animator::OnCreate() {
  // A copy made by instantiation arrives with the source's part states: its handles still
  // name the source's parts, but the rest poses and weights are right for the copy, whose
  // parts were copied in the same pose. Only the handles are found again, below this object.
  std::vector<PartState> copied = std::move(_parts);
  _parts.assign(Poses.size(), PartState{});
  for (size_t i = 0; i < Poses.size(); ++i) {
    const BoolPose& pose = Poses[i];
    Transform* part = pose.Part == "." ? &GetTransform() : GetTransform().Find(pose.Part);
    if (!part) {
      Log::Error("Animator on \"{}\": no part \"{}\" for parameter \"{}\"; that pose is ignored",
                 GetGameObject().Name(), pose.Part, pose.Parameter);
      continue;
    }
    PartState& state = _parts[i];
    state.Part = Handle<Transform>(part);
    if (i < copied.size() && copied[i].Part) {
      state.RestPosition = copied[i].RestPosition;
      state.RestRotation = copied[i].RestRotation;
      state.Weight = copied[i].Weight;
    } else {
      state.RestPosition = part->LocalPosition();
      state.RestRotation = part->LocalRotation();
    }
  }
}

void Animator::OnUpdate() {
  const float dt = Time::DeltaTime();
  // A blend time of zero (or less) switches poses at once.
  const float step = BlendTime > 0.0f ? dt / BlendTime : 1.0f;
  std::vector<bool> moved(_parts.size(), false);
  for (size_t i = 0; i < _parts.size(); ++i) {
    PartState& s = _parts[i];
    if (!s.Part) continue;
    const float target = GetBool(Poses[i].Parameter) ? 1.0f : 0.0f;
    if (s.Weight == target) continue;
    s.Weight = target > s.Weight ? std::min(target, s.Weight + step) : std::max(target, s.Weight - step);
    moved[i] = true;
  }

  // Several poses may share a part: the part is rebuilt from its rest pose with every one of
  // them, so a part is written only while one of its poses is blending and is otherwise left
  // to whoever else moves it.
  for (size_t i = 0; i < _parts.size(); ++i) {
    if (!moved[i]) continue;
    Transform* part = _parts[i].Part.Get();
    Vec3 position = _parts[i].RestPosition;
    Quat rotation = _parts[i].RestRotation;
    for (size_t j = 0; j < _parts.size(); ++j) {
      if (_parts[j].Part.Get() != part) continue;
      moved[j] = false;
      const float w = _parts[j].Weight;
      if (w <= 0.0f) continue;
      position += Poses[j].LocalPosition * w;
      rotation = glm::slerp(rotation, Euler(Poses[j].LocalEuler), w);
    }
    part->SetLocalPosition(position);
    part->SetLocalRotation(glm::normalize(rotation));
  }
}

}  // namespace tb
