#pragma once
// Shows where a shot will fly: a row of markers along the arc a body launched with a given
// velocity follows under gravity, one marker every MarkerInterval seconds of flight. The
// markers are made once, as inactive children, and only moved and shown afterwards.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"

#include <vector>

namespace tb {

class TrajectoryPredictor : public Component {
 public:
  TB_COMPONENT(TrajectoryPredictor)

  Handle<GameObject> MarkerPrefab;  ///< the template every marker is a copy of
  int MaxMarkerCount = 32;          ///< markers along the arc
  float MarkerInterval = 0.05f;     ///< seconds of flight between two markers

  void VisitFields(FieldVisitor& v) override;
  /// Makes the markers (inactive) and reads the gravity's strength.
  void OnCreate() override;
  /// Hiding the component hides the row.
  void OnDisable() override;

  /// Places marker i at origin + velocity·t − (0, ½·|g|·t², 0), t = i·MarkerInterval, and
  /// shows it. `distance` is accepted for the callers' sake and changes nothing.
  void Render(Vec3 origin, Vec3 velocity, float distance);
  /// Hides every marker.
  void HideMarkers();

  const std::vector<Handle<GameObject>>& Markers() const { return _markers; }

 private:
  std::vector<Handle<GameObject>> _markers;
  float _gravity = 9.81f;
};

}  // namespace tb
