/*
 * Turns a spline and a few fields into a swept mesh, and decides when to do so again. Watched is
 * the cheap snapshot compared each late update, and BuiltKey is the full hash taken only when that
 * snapshot differs. A value that affects the mesh has to enter both, or its change goes unnoticed.
 */
#include "render/SplineMesh.h"

#include "engine/BuiltMeshUser.h"
#include "engine/GameObject.h"
#include "render/MeshFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tb {

namespace {
// Folds a value's bits into a running hash (FNV-1a).
template <typename T>
void Mix(uint64_t& h, const T& value) {
  // Hashes the raw bytes, so T must be trivially copyable, and 0.0 and -0.0 count as different.
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
}
}  // namespace

SplineComponent* SplineMesh::Source() const {
  if (SplineComponent* s = Spline.Get()) return s;
  return GetGameObject().GetComponent<SplineComponent>();
}

SweepProfile SplineMesh::Profile() const {
  const int segments = std::max(1, Segments);
  // The small tolerance lets a turn that rounds just short of 360 still close. A closed ring needs
  // at least three segments, an arc only one.
  if (std::abs(ToAngle - FromAngle) >= 360.0f - 1e-3f) return SweepProfile::Circle(Radius, std::max(3, segments));
  return SweepProfile::Arc(Radius, segments, FromAngle, ToAngle);
}

uint64_t SplineMesh::FieldsKey() const {
  uint64_t h = 1469598103934665603ull;
  Mix(h, Radius);
  Mix(h, Segments);
  Mix(h, FromAngle);
  Mix(h, ToAngle);
  Mix(h, FacesInward);
  Mix(h, TextureLength);
  Mix(h, Spacing);
  return h;
}

SplineMesh::Watch SplineMesh::Watched() const {
  Watch w;
  w.Fields = FieldsKey();
  w.OwnTransformVersion = GetTransform().ChangeVersion();
  if (SplineComponent* s = Source()) {
    w.Source = Handle<SplineComponent>(s);
    w.SplineVersion = s->ChangeVersion();
    w.SourceTransformVersion = s->GetTransform().ChangeVersion();
    w.Type = s->Type;
    w.Closed = s->Closed;
  }
  return w;
}

uint64_t SplineMesh::BuiltKey() const {
  uint64_t h = FieldsKey();
  if (const SplineComponent* s = Source()) {
    for (const auto& p : s->Points) {
      Mix(h, p.Position);
      Mix(h, p.Up);
      Mix(h, p.Roll);
    }
    Mix(h, s->Type);
    Mix(h, s->Closed);
    // The mesh lies in this object's space; either object moving changes it.
    Mix(h, s->GetTransform().LocalToWorldMatrix());
    Mix(h, GetTransform().LocalToWorldMatrix());
  }
  return h;
}

bool SplineMesh::Build() {
  SplineComponent* source = Source();
  MeshFilter* filter = GetGameObject().GetComponent<MeshFilter>();
  // Both records are taken before the early return, so a failed build is not tried again each
  // frame, only once a watched value changes.
  _builtKey = BuiltKey();
  _watched = Watched();
  if (!source || !filter) return false;
  const float length = source->Length();
  // One more frame than gaps: length 10.5 at spacing 1 gives 11 gaps and 12 frames. Even a zero
  // length gives two, and the 0.05 floor guards against a zero or negative Spacing.
  const int count = std::max(2, static_cast<int>(std::ceil(length / std::max(Spacing, 0.05f))) + 1);
  const Mat4 toLocal = GetTransform().WorldToLocalMatrix();
  const Quat toLocalRotation = glm::inverse(GetTransform().Rotation());
  const std::vector<PathFrame> frames = MeshBuilder::SamplePath(
      [&](float percent) {
        const SplineSample s = source->Evaluate(percent);
        // Moves the sample from world space into this object's space, where the mesh lies.
        return PathFrame{Vec3(toLocal * Vec4(s.Position, 1.0f)), toLocalRotation * s.Rotation};
      },
      count);
  SweepOptions options;
  options.FacesInward = FacesInward;
  options.TextureLength = TextureLength;
  filter->SetMesh(MeshBuilder::Sweep(GetGameObject().Name() + " mesh", frames, Profile(), options));
  // Runs after SetMesh so that the users receive the filter's new mesh.
  for (BuiltMeshUser* user : GetGameObject().GetComponents<BuiltMeshUser>()) user->UseBuiltMesh(filter->GetMesh());
  return true;
}

void SplineMesh::OnLateUpdate() {
  // A counter that moved says only that something may have changed (a transform set to the
  // pose it had, points set again to the same): the full key decides.
  const Watch now = Watched();
  if (now == _watched) return;
  // Stored even when the full key turns out equal, or the points would be hashed again every
  // frame.
  _watched = now;
  if (BuiltKey() != _builtKey) Build();
}

void SplineMesh::VisitFields(FieldVisitor& v) {
  v.Field("Spline", Spline);
  v.Field("Radius", Radius);
  v.Field("Segments", Segments);
  v.Field("FromAngle", FromAngle);
  v.Field("ToAngle", ToAngle);
  v.Field("FacesInward", FacesInward);
  v.Field("TextureLength", TextureLength);
  v.Field("Spacing", Spacing);
}

}  // namespace tb
