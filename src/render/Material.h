#pragma once
// How a surface looks: colour, main texture with offset and scale, blending and lighting.
// Materials are named assets that renderers share; a renderer that needs its own look takes
// an own copy (MeshRenderer::GetMaterialInstance) so the shared one stays as authored.

#include "engine/Asset.h"
#include "engine/Math.h"
#include "engine/TextureData.h"

#include <map>
#include <memory>
#include <string>

namespace tb {

enum class BlendMode { Opaque, Transparent, Additive };

class Material : public Asset {
 public:
  static constexpr const char* AssetTypeName = "Material";
  /// The name of the main texture's property, as content and game code write it.
  static constexpr const char* MainTextureProperty = "_MainTex";

  explicit Material(std::string name, tb::Color color = tb::Color(1, 1, 1, 1));

  tb::Color Color{1, 1, 1, 1};
  Handle<TextureData> MainTexture;  ///< empty: plain colour
  Vec2 TextureOffset{0.0f};         ///< added to the texture coordinate after scaling
  Vec2 TextureScale{1.0f};
  BlendMode Blend = BlendMode::Opaque;
  bool Lit = true;                  ///< false: colour as is, no light, no shadow (lines, effects)
  float Smoothness = 0.3f;          ///< 0 matte .. 1 glossy highlight
  tb::Color Emission{0, 0, 0, 1};   ///< added after lighting
  bool Fog = true;                  ///< fades into the fog colour with distance

  /// The offset of texture property `property` ("_MainTex" is the main texture's).
  Vec2 GetTextureOffset(const std::string& property) const;
  void SetTextureOffset(const std::string& property, Vec2 offset);
  Vec2 GetTextureScale(const std::string& property) const;
  void SetTextureScale(const std::string& property, Vec2 scale);

  /// A new material with the same settings under `name` (registered nowhere).
  std::shared_ptr<Material> Copy(std::string name) const;
  /// Describes the fields for material files.
  void VisitFields(FieldVisitor& v);

  /// The named material, or null.
  static Material* Find(const std::string& name) { return Assets::Find<Material>(name); }
  /// The material drawn when a renderer has none: a light grey lit surface.
  static Material& Default();

 private:
  struct TextureProperty {
    Vec2 Offset{0.0f};
    Vec2 Scale{1.0f};
  };
  std::map<std::string, TextureProperty, std::less<>> _otherTextures;
};

}  // namespace tb
