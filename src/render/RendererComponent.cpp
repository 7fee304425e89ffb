/*
 * Resolves which material and colour a renderer draws with. Drawing reads SharedMaterial, so
 * GetMaterialInstance points it at the private copy, while _instance holds the ownership that
 * keeps that copy alive. _ownsInstance tells a copy made by this renderer from one it merely
 * shares after being copied from another.
 */
#include "render/RendererComponent.h"

#include "engine/GameObject.h"

namespace tb {

RendererComponent::RendererComponent(const RendererComponent& other)
    : Component(other),
      SharedMaterial(other.SharedMaterial),
      CastShadows(other.CastShadows),
      ReceiveShadows(other.ReceiveShadows),
      MotionVectorMode(other.MotionVectorMode),
      _instance(other._instance),  // keeps the copied material alive for this renderer too
      _ownsInstance(false),
      _colorOverride(other._colorOverride),
      _hasColorOverride(other._hasColorOverride) {}

void RendererComponent::SetSharedMaterial(Material* material) {
  SharedMaterial = Handle<Material>(material);
  // Setting the material that _instance already holds must not release it, since SharedMaterial
  // now points at it.
  if (_instance.get() != material) {
    _instance.reset();
    _ownsInstance = false;
  }
}

Material& RendererComponent::GetMaterialInstance() {
  if (_ownsInstance && _instance) return *_instance;
  const Material& source = DrawnMaterial();
  // The copy is complete before the assignment releases the old _instance, which source may refer
  // to in a copied renderer.
  _instance = source.Copy(source.Name() + " (Instance)");
  _ownsInstance = true;
  SharedMaterial = Handle<Material>(_instance.get());
  return *_instance;
}

const Material& RendererComponent::DrawnMaterial() const {
  if (const Material* m = SharedMaterial.Get()) return *m;
  return Material::Default();
}

Color RendererComponent::DrawnColor() const {
  Color c = DrawnMaterial().Color;
  if (_hasColorOverride) {
    // Material red 0.5 under override red 0.5 draws as 0.25.
    c = {c.r * _colorOverride.r, c.g * _colorOverride.g, c.b * _colorOverride.b, c.a * _colorOverride.a};
  }
  return c;
}

void RendererComponent::VisitFields(FieldVisitor& v) {
  v.Field("Material", SharedMaterial);
  v.Field("CastShadows", CastShadows);
  v.Field("ReceiveShadows", ReceiveShadows);
  v.Enum("MotionVectors", MotionVectorMode, {"Camera", "Object", "ForceNoMotion"});
  v.Field("UseColorOverride", _hasColorOverride);
  v.Field("ColorOverride", _colorOverride);
}

}  // namespace tb
