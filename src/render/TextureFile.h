#pragma once
// PNG files in and out: textures shipped with the content, screenshots written by the app.

#include "engine/TextureData.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tb {

class TextureFile {
 public:
  /// Loads a PNG (or any image stb_image reads) as a texture named `name`; null and one
  /// error line naming the file when it cannot be read.
  static std::shared_ptr<TextureData> Load(const std::filesystem::path& file, std::string name);
  /// Writes RGBA bytes (bottom row first, as the renderer reads them) as a PNG; false and one
  /// error line when the file cannot be written.
  static bool SavePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba);
  /// Reads a PNG into RGBA bytes, bottom row first; false when it cannot be read.
  static bool LoadPng(const std::filesystem::path& file, int& width, int& height, std::vector<uint8_t>& rgba);
};

}  // namespace tb
