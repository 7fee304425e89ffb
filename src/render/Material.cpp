/*
 * Stores, copies and describes the settings of a surface. The offset and scale functions send the
 * main texture's name to the public fields and other names to a map. Reading an unknown name
 * returns the default without adding an entry, while writing one creates it.
 */
#include "render/Material.h"

namespace tb {

Material::Material(std::string name, tb::Color color) : Asset(std::move(name)), Color(color) {}

Vec2 Material::GetTextureOffset(const std::string& property) const {
  if (property == MainTextureProperty) return TextureOffset;
  auto it = _otherTextures.find(property);
  return it == _otherTextures.end() ? Vec2(0.0f) : it->second.Offset;
}

void Material::SetTextureOffset(const std::string& property, Vec2 offset) {
  if (property == MainTextureProperty) {
    TextureOffset = offset;
  } else {
    // A new entry starts with scale 1, so setting only the offset leaves the texture unscaled.
    _otherTextures[property].Offset = offset;
  }
}

Vec2 Material::GetTextureScale(const std::string& property) const {
  if (property == MainTextureProperty) return TextureScale;
  auto it = _otherTextures.find(property);
  return it == _otherTextures.end() ? Vec2(1.0f) : it->second.Scale;
}

void Material::SetTextureScale(const std::string& property, Vec2 scale) {
  if (property == MainTextureProperty) {
    TextureScale = scale;
  } else {
    _otherTextures[property].Scale = scale;
  }
}

std::shared_ptr<Material> Material::Copy(std::string name) const {
  // Name and colour go through the constructor and the rest is assigned one by one, so a new
  // setting must be added here too.
  auto m = std::make_shared<Material>(std::move(name), Color);
  m->MainTexture = MainTexture;
  m->TextureOffset = TextureOffset;
  m->TextureScale = TextureScale;
  m->Blend = Blend;
  m->Lit = Lit;
  m->Smoothness = Smoothness;
  m->Emission = Emission;
  m->Fog = Fog;
  m->_otherTextures = _otherTextures;
  return m;
}

void Material::VisitFields(FieldVisitor& v) {
  v.Field("Color", Color);
  v.Field("MainTexture", MainTexture);
  v.Field("TextureOffset", TextureOffset);
  v.Field("TextureScale", TextureScale);
  v.Enum("Blend", Blend, {"Opaque", "Transparent", "Additive"});
  v.Field("Lit", Lit);
  v.Field("Smoothness", Smoothness);
  v.Field("Emission", Emission);
  v.Field("Fog", Fog);
}

Material& Material::Default() {
  // Built on the first call and shared by all callers, so a change made through the reference
  // shows everywhere it is used.
  static const std::shared_ptr<Material> fallback = std::make_shared<Material>("Default", tb::Color(0.8f, 0.8f, 0.8f, 1));
  return *fallback;
}

}  // namespace tb
