#pragma once
// Builds the mesh of its object's MeshFilter by sweeping a cross-section along a spline: the
// tube a level is ridden in (a full circle seen from inside), an open half-pipe track, or a
// rail (a thin arc). The mesh is rebuilt when a field or the spline changes. Each late update
// looks only at the fields and at the change counters of the spline and of both transforms;
// the points are hashed again only when a counter moved.

#include "engine/Component.h"
#include "engine/SplineComponent.h"
#include "render/MeshBuilder.h"

namespace tb {

class SplineMesh : public Component {
 public:
  TB_COMPONENT(SplineMesh)

  Handle<SplineComponent> Spline;  ///< empty: the SplineComponent on the same object
  float Radius = 6.0f;
  int Segments = 48;               ///< around the cross-section
  float FromAngle = 0.0f;          ///< degrees round the spline, 0 at the floor, 90 at the right
  float ToAngle = 360.0f;          ///< a full turn closes the tube
  bool FacesInward = true;
  float TextureLength = 4.0f;      ///< path length of one texture repeat
  float Spacing = 1.0f;            ///< path length between cross-sections

  /// Builds (or rebuilds) the mesh now; false when there is no spline or no filter to fill.
  bool Build();
  /// The cross-section the fields describe.
  SweepProfile Profile() const;

  void OnCreate() override { Build(); }
  void OnLateUpdate() override;
  void VisitFields(FieldVisitor& v) override;

 private:
  SplineComponent* Source() const;
  /// What is looked at every frame: a change here may (or may not) change the mesh.
  struct Watch {
    Handle<SplineComponent> Source;  ///< reads as empty once that spline is gone
    uint64_t SplineVersion = 0, SourceTransformVersion = 0, OwnTransformVersion = 0, Fields = 0;
    SplineType Type = SplineType::CatmullRom;
    bool Closed = false;
    bool operator==(const Watch&) const = default;
  };
  Watch Watched() const;
  uint64_t FieldsKey() const;
  uint64_t BuiltKey() const;
  uint64_t _builtKey = 0;
  Watch _watched;
};

}  // namespace tb
