#pragma once
// The render layer's built-in assets and its content: primitive meshes, procedural textures,
// the standard materials, and the material files under content/materials.
//
// Material file (content/materials/NAME.json), every member optional:
//   {"Color": [r, g, b, a], "MainTexture": "Stripes", "TextureScale": [1, 8], "TextureOffset": [0, 0],
//    "Blend": "Opaque" | "Transparent" | "Additive", "Lit": true, "Smoothness": 0.3,
//    "Emission": [r, g, b, a], "Fog": true}
// A texture is a built-in one or content/textures/NAME.png.

#include <filesystem>
#include <string>

namespace tb {

class RenderAssets {
 public:
  /// Registers the primitive meshes, the built-in textures ("White", "Checker", "Stripes",
  /// "Dashes", "Soft"), materials ("Default", "Unlit", "Particle", "Line") and the shader
  /// variant collection "AllShaders". Idempotent.
  static void RegisterBuiltins();
  /// Loads every content/textures/*.png and content/materials/*.json under `contentDir`. A bad
  /// file is reported with one error line naming it and skipped. Returns the number loaded.
  static int LoadContent(const std::filesystem::path& contentDir);
  /// Loads one material file under the name of its stem; false (one error line) when bad.
  static bool LoadMaterialFile(const std::filesystem::path& file);
};

}  // namespace tb
