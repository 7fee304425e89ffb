/*
 * Links 3D colliders to their world's physics scene and works out their world-space bounds.
 * Creating a collider registers it with the scene and destroying it takes it out; in between,
 * changes to shape or trigger flag go through ShapeChanged, which tells the scene only while the
 * collider holds a slot. Bounds come from Geometry and the current transform on each call, so they
 * don't wait for a physics step.
 */
#include "physics/Collider.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/internal/PhysicsScene.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
// Null when the world has no physics world; the callers then skip the scene.
detail::PhysicsScene* SceneOf(const Component& c) {
  PhysicsWorld* world = c.GetWorld().FindService<PhysicsWorld>();
  return world ? &world->Scene() : nullptr;
}

// The box's centre moved by the matrix, and its half size along each world axis: the sum of
// the box's axes' reach there (the same box as the one around its eight moved corners, for a
// third of the work: a creature asks this of thousands of voxels after every hit).
Bounds BoundsOfBox(const Mat4& m, Vec3 centre, Vec3 half) {
  const Vec3 c = Vec3(m * Vec4(centre, 1.0f));
  // Absolute values stop opposite signs from cancelling: a half size of (1, 1, 1) turned 45
  // degrees about z reaches 0.707 + 0.707 = 1.414 along x.
  const Vec3 e = glm::abs(Vec3(m[0])) * half.x + glm::abs(Vec3(m[1])) * half.y + glm::abs(Vec3(m[2])) * half.z;
  return {c, e};
}
}  // namespace

// The slot stays null because it stands for the source's own registration.
Collider::Collider(const Collider& other)
    : Component(other), _isTrigger(other._isTrigger), _shapeScale(other._shapeScale), _material(other._material) {}

void Collider::SetShapeScale(float scale) {
  // Put as "not greater than zero" so that NaN, which fails the comparison, is refused as well.
  if (!(scale > 0.0f) || !std::isfinite(scale)) {
    Log::Error("Collider on {0}: shape scale {1} refused (it must be a positive number)", GetGameObject().Name(), scale);
    return;
  }
  if (scale == _shapeScale) return;
  _shapeScale = scale;
  ShapeChanged();
}

void Collider::SetIsTrigger(bool trigger) {
  if (_isTrigger == trigger) return;
  _isTrigger = trigger;
  ShapeChanged();
}

void Collider::SetMaterial(PhysicsMaterial* material) {
  // Read by every new contact: nothing to rebuild.
  _material = Handle<PhysicsMaterial>();
  if (material) _material.Assign(material, material->LifeOf());
}

Rigidbody* Collider::AttachedRigidbody() const {
  return GetGameObject().GetComponentInParent<Rigidbody>();
}

Bounds Collider::GetBounds() const {
  const ColliderGeometry g = Geometry();
  const Transform& t = GetTransform();
  const Mat4& m = t.LocalToWorldMatrix();
  const Vec3 s = glm::abs(t.LossyScale());
  const float k = _shapeScale;
  switch (g.Type) {
    case ColliderGeometry::Kind::Box:
      return BoundsOfBox(m, g.Center, g.Size * (0.5f * k));
    case ColliderGeometry::Kind::Sphere: {
      // The largest scale keeps it a sphere: radius 0.5 under scale (1, 3, 2) gives 1.5.
      const float r = g.Radius * k * std::max({s.x, s.y, s.z});
      return {t.TransformPoint(g.Center), Vec3(r)};
    }
    case ColliderGeometry::Kind::Capsule: {
      // Direction is used as a vector index below, so values outside 0 to 2 are brought into
      // range.
      const int axis = std::clamp(g.Direction, 0, 2);
      const float r = g.Radius * k * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      // Distance from the centre to each cap's centre: height 2 and radius 0.5 at scale 1 leave
      // 0.5. A capsule too short for its caps gets 0 and is bounded as a sphere.
      const float half = std::max(0.0f, g.Height * k * s[axis] * 0.5f - r);
      Vec3 along(0.0f);
      along[axis] = 1.0f;
      const Vec3 centre = t.TransformPoint(g.Center);
      const Vec3 offset = t.Rotation() * along * half;
      const Vec3 lo = glm::min(centre - offset, centre + offset) - Vec3(r);
      const Vec3 hi = glm::max(centre - offset, centre + offset) + Vec3(r);
      return Bounds::FromMinMax(lo, hi);
    }
    case ColliderGeometry::Kind::Mesh: {
      if (!g.Mesh) return {t.Position(), Vec3(0.0f)};
      const Bounds local = g.Mesh->ComputeBounds();
      // Meshes scale about the object's origin, so the centre is scaled along with the extents,
      // unlike a box's centre.
      return BoundsOfBox(m, local.Center * k, local.Extents * k);
    }
  }
  return {t.Position(), Vec3(0.0f)};
}

void Collider::VisitFields(FieldVisitor& v) {
  v.Field("IsTrigger", _isTrigger);
  v.Field("Material", _material);
}

void Collider::OnCreate() { GetWorld().Service<PhysicsWorld>().Scene().Register(*this); }

void Collider::OnDestroyed() {
  if (detail::PhysicsScene* scene = SceneOf(*this)) scene->Unregister(*this);
}

void Collider::ShapeChanged() {
  if (!_slot) return;
  if (detail::PhysicsScene* scene = SceneOf(*this)) scene->ColliderChanged(*this);
}

}  // namespace tb
