/*
 * Computes each marker's place directly from its flight time instead of stepping a simulation, so
 * Render can be called every frame with a new velocity and needs no state besides the markers and
 * the gravity read in OnCreate.
 */
#include "game/voxel/TrajectoryPredictor.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "physics/Physics.h"

#include <algorithm>

namespace tb {

void TrajectoryPredictor::VisitFields(FieldVisitor& v) {
  v.Field("MarkerPrefab", MarkerPrefab);
  v.Field("MaxMarkerCount", MaxMarkerCount);
  v.Field("MarkerInterval", MarkerInterval);
}

void TrajectoryPredictor::OnCreate() {
  // Only the strength is kept; Render applies it straight down. A later change of the physics
  // gravity doesn't reach the markers.
  _gravity = glm::length(Physics::Gravity());
  if (!MarkerPrefab) {
    if (MaxMarkerCount > 0) Log::Error("TrajectoryPredictor: {} has no marker template", GetGameObject().Name());
    return;
  }
  const int count = std::max(0, MaxMarkerCount);
  _markers.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    GameObject& marker = GetWorld().Instantiate(*MarkerPrefab, &GetTransform());
    marker.SetActive(false);
    _markers.emplace_back(&marker);
  }
}

void TrajectoryPredictor::OnDisable() { HideMarkers(); }

void TrajectoryPredictor::Render(Vec3 origin, Vec3 velocity, float /*distance*/) {
  for (size_t i = 0; i < _markers.size(); ++i) {
    GameObject* marker = _markers[i].Get();
    if (!marker) continue;
    const float t = static_cast<float>(i) * MarkerInterval;
    // Marker 0 sits at the origin. Marker 10 at an interval of 0.05 has t = 0.5 and, with a
    // gravity of 9.81, a drop of about 1.23.
    marker->GetTransform().SetPosition(origin + velocity * t + Vec3(0.0f, -0.5f * _gravity * t * t, 0.0f));
    marker->SetActive(true);
  }
}

void TrajectoryPredictor::HideMarkers() {
  for (const Handle<GameObject>& marker : _markers) {
    if (marker) marker->SetActive(false);
  }
}

}  // namespace tb
