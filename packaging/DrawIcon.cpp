// Draws the game's icon: the view down the tube, rings running away to the light at its far
// end, and the skateboard with its rider coming at you. Shapes are distance functions, each
// pixel the mean of 5 x 5 samples, so every size is drawn sharp at its own resolution.
//
//   tubular_icon OUT_DIR SIZE...     writes OUT_DIR/tubular-SIZE.png for each SIZE
//
// Exit status: 0 written, 1 a file could not be written, 2 bad arguments.

#include "render/TextureFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

Rgba Mix(Rgba under, Rgba over, float amount) {
  const float t = std::clamp(amount, 0.0f, 1.0f) * over.a;
  return {under.r + (over.r - under.r) * t, under.g + (over.g - under.g) * t, under.b + (over.b - under.b) * t,
          under.a + (1.0f - under.a) * t};
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Signed distance to a rounded box centred at the origin with half sizes hx, hy.
float RoundedBox(float x, float y, float hx, float hy, float radius) {
  const float qx = std::fabs(x) - hx + radius, qy = std::fabs(y) - hy + radius;
  return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Signed distance to the segment (ax, ay)-(bx, by) thickened by `radius`.
float Capsule(float x, float y, float ax, float ay, float bx, float by, float radius) {
  const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const float h = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return Length(px - dx * h, py - dy * h) - radius;
}

// Coverage of a shape at signed distance `d` for a sample `pixel` wide (soft edge inside it).
float Inside(float d, float pixel) { return std::clamp(0.5f - d / pixel, 0.0f, 1.0f); }

// The icon at point (x, y) of the unit square, y down.
Rgba Sample(float x, float y, float pixel) {
  const float pi = 3.14159265f;
  Rgba c;
  // The tile: a rounded square, deep blue at the top to violet at the bottom.
  const float tile = RoundedBox(x - 0.5f, y - 0.5f, 0.47f, 0.47f, 0.11f);
  c = Mix(c, {0.10f + 0.18f * y, 0.10f, 0.30f + 0.12f * y, 1.0f}, Inside(tile, pixel));

  // The tube, seen from inside: rings shrinking toward the far end, a little above the centre.
  const float cx = 0.5f, cy = 0.43f;
  const float dist = Length(x - cx, y - cy);
  const float mouth = 0.40f;
  if (dist < mouth + pixel) {
    // Depth along the tube grows as the ring radius shrinks (perspective: radius ~ 1 / depth).
    const float depth = mouth / std::max(dist, 1e-4f);
    const float band = std::fmod(depth * 1.6f, 1.0f);
    const float angle = std::atan2(y - cy, x - cx);
    // Lit from the far end: the deeper, the brighter; the floor (bottom) a little darker.
    const float light = std::clamp(0.35f + 0.09f * depth, 0.0f, 1.0f) * (0.85f + 0.15f * std::sin(-angle));
    const bool stripe = band < 0.22f;
    const bool seam = std::fabs(std::fmod(angle / (2.0f * pi) * 12.0f + 12.5f, 1.0f) - 0.5f) < 0.035f * depth * 0.25f + 0.012f;
    Rgba wall = stripe ? Rgba{1.0f, 0.55f, 0.15f, 1.0f} : Rgba{0.12f, 0.62f, 0.72f, 1.0f};
    if (seam && !stripe) wall = {0.08f, 0.45f, 0.55f, 1.0f};
    wall = {wall.r * light, wall.g * light, wall.b * light, 1.0f};
    // The far end glows.
    const float glow = std::clamp(1.0f - dist / 0.07f, 0.0f, 1.0f);
    wall = Mix(wall, {1.0f, 0.96f, 0.80f, 1.0f}, glow * glow * 1.5f);
    c = Mix(c, wall, Inside(dist - mouth, pixel));
    // The tube's rim.
    c = Mix(c, {0.04f, 0.05f, 0.12f, 1.0f}, Inside(std::fabs(dist - mouth) - 0.012f, pixel));
  }

  // The rider on his board, low on the tube's floor, tilted as he turns up the wall.
  const float tilt = -0.22f;
  const float ca = std::cos(tilt), sa = std::sin(tilt);
  const float bx = 0.5f, by = 0.76f;
  const float lx = (x - bx) * ca + (y - by) * sa, ly = -(x - bx) * sa + (y - by) * ca;
  const Rgba ink{0.05f, 0.05f, 0.10f, 1.0f};
  // Wheels, then the deck with a dark outline.
  for (float wx : {-0.15f, 0.15f}) c = Mix(c, {0.95f, 0.90f, 0.30f, 1.0f}, Inside(Length(lx - wx, ly - 0.045f) - 0.03f, pixel));
  const float deck = RoundedBox(lx, ly, 0.25f, 0.032f, 0.032f);
  c = Mix(c, ink, Inside(deck - 0.012f, pixel));
  c = Mix(c, {0.95f, 0.30f, 0.35f, 1.0f}, Inside(deck, pixel));
  // The rider: legs, body, arms out for balance, head; a light outline keeps him off the tube.
  const float legs = std::min(Capsule(lx, ly, -0.07f, -0.04f, -0.02f, -0.16f, 0.022f), Capsule(lx, ly, 0.07f, -0.04f, 0.02f, -0.16f, 0.022f));
  const float body = Capsule(lx, ly, 0.0f, -0.16f, 0.0f, -0.27f, 0.04f);
  const float arms = Capsule(lx, ly, -0.14f, -0.21f, 0.14f, -0.25f, 0.018f);
  const float head = Length(lx, ly + 0.33f) - 0.045f;
  const float rider = std::min(std::min(legs, body), std::min(arms, head));
  c = Mix(c, {1.0f, 1.0f, 1.0f, 1.0f}, Inside(rider - 0.014f, pixel));
  c = Mix(c, ink, Inside(rider, pixel));

  // Nothing outside the tile.
  c.a *= Inside(tile, pixel);
  return c;
}

std::vector<uint8_t> Draw(int size) {
  constexpr int kSamples = 5;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
  const float pixel = 1.0f / static_cast<float>(size);
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const float x = (static_cast<float>(col) + (static_cast<float>(sx) + 0.5f) / kSamples) * pixel;
          const float y = (static_cast<float>(row) + (static_cast<float>(sy) + 0.5f) / kSamples) * pixel;
          const Rgba s = Sample(x, y, pixel / kSamples);
          // Averaged premultiplied, so that the tile's soft edge does not darken.
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      }
      const float n = kSamples * kSamples;
      const float alpha = a / n;
      const auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
      // The PNG writer takes the bottom row first.
      uint8_t* out = &rgba[(static_cast<size_t>(size - 1 - row) * static_cast<size_t>(size) + static_cast<size_t>(col)) * 4];
      out[0] = byte(a > 0 ? r / a : 0);
      out[1] = byte(a > 0 ? g / a : 0);
      out[2] = byte(a > 0 ? b / a : 0);
      out[3] = byte(alpha);
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tubular_icon OUT_DIR SIZE...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  for (int i = 2; i < argc; ++i) {
    const std::string text = argv[i];
    int size = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (err != std::errc() || end != text.data() + text.size() || size < 16 || size > 1024) {
      std::fprintf(stderr, "tubular_icon: size %s must be a whole number from 16 to 1024\n", text.c_str());
      return 2;
    }
    if (!tb::TextureFile::SavePng(out / ("tubular-" + text + ".png"), size, size, Draw(size))) return 1;
  }
  return 0;
}
