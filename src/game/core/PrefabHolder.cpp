/*
 * Keeps one holder of the shared templates and merge tables reachable through a static handle.
 */
#include "game/core/PrefabHolder.h"

#include "engine/World.h"

namespace tb {

Handle<PrefabHolder> PrefabHolder::_instance;

void PrefabHolder::VisitFields(FieldVisitor& v) {
  v.Field("Marble", Marble);
  v.Field("CannonProjectile", CannonProjectile);
  v.Field("MarbleDestroyFX", MarbleDestroyFX);
  v.Field("MergeColors", MergeColors);
  v.Field("MergeSizeMultipliers", MergeSizeMultipliers);
  v.Field("CubeColors", CubeColors);
  v.Field("CubeSizeMultipliers", CubeSizeMultipliers);
}

void PrefabHolder::OnCreate() {
  // Once the earlier holder is destroyed the handle is empty, so the next one created takes its
  // place.
  if (_instance && _instance.Get() != this) {
    GetWorld().Destroy(GetGameObject());
    return;
  }
  _instance = Handle<PrefabHolder>(this);
}

}  // namespace tb
