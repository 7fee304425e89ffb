#pragma once
// What every drawn component shares (meshes, lines, particles): its material, shared or an own
// copy, a colour override that keeps identical meshes in one instanced draw, and the shadow
// flags. The component's enabled flag decides whether it is drawn; disabled, it still simulates.

#include "engine/Component.h"
#include "render/Material.h"

#include <memory>

namespace tb {

enum class MotionVectors { Camera, Object, ForceNoMotion };

class RendererComponent : public Component {
 public:
  Handle<Material> SharedMaterial;  ///< field "Material": the shared (authored) material
  bool CastShadows = true;
  bool ReceiveShadows = true;
  MotionVectors MotionVectorMode = MotionVectors::Camera;  ///< kept for content; not drawn

  /// The material drawn: the own copy when there is one, else the shared one (may be null).
  Material* GetSharedMaterial() const { return SharedMaterial.Get(); }
  /// Points the renderer at a shared material; an own copy made earlier is dropped.
  void SetSharedMaterial(Material* material);
  /// The renderer's own copy of its material, made from the shared one on first use (or from
  /// the default material when it has none). Changing it changes this renderer only.
  Material& GetMaterialInstance();
  /// True when the renderer draws with an own copy.
  bool HasMaterialInstance() const { return _ownsInstance; }
  /// The material to draw with: the shared one, or the default when none is set.
  const Material& DrawnMaterial() const;

  /// Multiplies the material's colour for this renderer alone, without copying the material.
  void SetColorOverride(Color color) {
    _colorOverride = color;
    _hasColorOverride = true;
  }
  void ClearColorOverride() { _hasColorOverride = false; }
  bool HasColorOverride() const { return _hasColorOverride; }
  /// The colour this renderer draws with: material colour times the override.
  Color DrawnColor() const;

  /// Fields "Material", "CastShadows", "ReceiveShadows", "MotionVectors", and the colour
  /// override as "UseColorOverride" and "ColorOverride".
  void VisitFields(FieldVisitor& v) override;

 protected:
  RendererComponent() = default;
  // A copy draws with the same material; it makes its own copy only when it asks for one.
  RendererComponent(const RendererComponent& other);

 private:
  std::shared_ptr<Material> _instance;
  bool _ownsInstance = false;
  Color _colorOverride;
  bool _hasColorOverride = false;
};

}  // namespace tb
