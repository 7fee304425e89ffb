/*
 * Moves RGBA pixels between PNG files and memory through stb, whose implementation the macros
 * above its includes compile into this source. Files hold the top row first and callers hold the
 * bottom row first, so reading and writing both pass through FlipRows. Load builds a texture on
 * LoadPng and logs a failure, which LoadPng itself only returns.
 */
#include "render/TextureFile.h"

#include "engine/Log.h"

#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace tb {

namespace {
// Images are stored top row first; the game's textures bottom row first.
void FlipRows(std::vector<uint8_t>& rgba, int width, int height) {
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps row y with its mirror up to the middle; with height 5, rows 0 and 4 then 1 and 3 trade
  // places and row 2 stays.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = rgba.data() + static_cast<size_t>(y) * row;
    uint8_t* b = rgba.data() + static_cast<size_t>(height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}
}  // namespace

bool TextureFile::LoadPng(const std::filesystem::path& file, int& width, int& height, std::vector<uint8_t>& rgba) {
  int channels = 0;
  // The final 4 makes stb deliver four channels whatever the file holds, which the byte count
  // below relies on; `channels` is not used.
  stbi_uc* data = stbi_load(file.string().c_str(), &width, &height, &channels, 4);
  if (!data) return false;
  rgba.assign(data, data + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  stbi_image_free(data);
  FlipRows(rgba, width, height);
  return true;
}

std::shared_ptr<TextureData> TextureFile::Load(const std::filesystem::path& file, std::string name) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!LoadPng(file, width, height, rgba)) {
    Log::Error("Texture {0} cannot be read: {1}", file.string(), stbi_failure_reason() ? stbi_failure_reason() : "unknown error");
    return nullptr;
  }
  auto texture = std::make_shared<TextureData>(std::move(name), width, height);
  texture->MutableBytes() = std::move(rgba);
  texture->Touch();
  return texture;
}

bool TextureFile::SavePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    Log::Error("Picture {0} not written: no pixels", file.string());
    return false;
  }
  // FlipRows works in place, so a copy is turned and the caller's pixels keep their order.
  std::vector<uint8_t> top = rgba;
  FlipRows(top, width, height);
  if (!stbi_write_png(file.string().c_str(), width, height, 4, top.data(), width * 4)) {
    Log::Error("Picture {0} cannot be written", file.string());
    return false;
  }
  return true;
}

}  // namespace tb
