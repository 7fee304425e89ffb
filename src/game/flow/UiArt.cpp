#include "game/flow/UiArt.h"

#include "engine/Asset.h"
#include "engine/TextureData.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tb {

namespace {

// ---------------------------------------------------------------------------------------------
// Signed distances in pixels (negative inside), y up.

float Box(Vec2 p, Vec2 centre, Vec2 half, float radius) {
  const Vec2 q = glm::abs(p - centre) - half + Vec2(radius);
  return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float Capsule(Vec2 p, Vec2 a, Vec2 b, float radius) {
  const Vec2 pa = p - a, ba = b - a;
  const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - radius;
}

float Circle(Vec2 p, Vec2 centre, float radius) { return glm::length(p - centre) - radius; }

/// A star of `points` tips: its outline is a polygon alternating outer and inner radii.
float Star(Vec2 p, Vec2 centre, float outer, float inner, int points) {
  const int n = points * 2;
  float best = 1e9f;
  bool inside = false;
  auto vertex = [&](int i) {
    const float a = Pi * 0.5f + static_cast<float>(i) * Pi / static_cast<float>(points);
    const float r = i % 2 == 0 ? outer : inner;
    return centre + Vec2(std::cos(a), std::sin(a)) * r;
  };
  for (int i = 0; i < n; ++i) {
    const Vec2 a = vertex(i), b = vertex((i + 1) % n);
    const Vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    best = std::min(best, glm::length(pa - ba * h));
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside ? -best : best;
}

float Union(float a, float b) { return std::min(a, b); }

// ---------------------------------------------------------------------------------------------
// Painting

/// Coverage of a shape at distance `d` with a one-pixel soft edge.
float Cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

Color Over(Color top, Color under) {
  const float a = top.a + under.a * (1.0f - top.a);
  if (a <= 0.0f) return {0, 0, 0, 0};
  auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1.0f - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

Color Grey(float v, float a = 1.0f) { return {v, v, v, a}; }

using Painter = std::function<Color(Vec2 p)>;

/// One image of the screens: its name, its size and how each pixel is coloured.
struct UiImage {
  std::string Name;
  int Width, Height;
  Painter Paint;
};

void Paint(TextureData& texture, const Painter& paint) {
  for (int y = 0; y < texture.Height(); ++y) {
    for (int x = 0; x < texture.Width(); ++x) {
      texture.SetPixel(x, y, paint(Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)));
    }
  }
}

/// `shape` filled with `fill` inside an `outline`-wide border of colour `edge`.
Color Outlined(float d, Color fill, Color edge, float outline) {
  Color c{0, 0, 0, 0};
  c = Over({edge.r, edge.g, edge.b, edge.a * Cover(d - outline)}, c);
  return Over({fill.r, fill.g, fill.b, fill.a * Cover(d)}, c);
}

// ---------------------------------------------------------------------------------------------
// The images: each painter colours one pixel centre of its image

UiImage Button() {
  const float w = 512, h = 176, r = 80;
  return {"UiButton", 512, 176, [=](Vec2 p) {
    // The lip: the whole pill, darker; the face: a pill raised above it, lighter at the top.
    const float lip = Box(p, {w * 0.5f, h * 0.5f - 2}, {w * 0.5f - 4, h * 0.5f - 6}, r);
    const float face = Box(p, {w * 0.5f, h * 0.5f + 8}, {w * 0.5f - 4, h * 0.5f - 16}, r - 8);
    Color c = Over(Grey(0.62f, Cover(lip)), {0, 0, 0, 0});
    const float t = std::clamp((p.y - 20.0f) / (h - 30.0f), 0.0f, 1.0f);
    c = Over(Grey(0.86f + 0.14f * t, Cover(face)), c);
    // A soft highlight along the top of the face.
    const float shine = Box(p, {w * 0.5f, h - 40}, {w * 0.5f - 60, 10}, 10);
    return Over(Grey(1.0f, 0.35f * Cover(shine)), c);
  }};
}

UiImage Panel() {
  const float w = 512, h = 640, margin = 24, r = 56;
  return {"UiPanel", 512, 640, [=](Vec2 p) {
    const Vec2 centre{w * 0.5f, h * 0.5f};
    const Vec2 half{w * 0.5f - margin, h * 0.5f - margin};
    // A shadow a little below the card, fading over the margin.
    const float shadowD = Box(p, centre - Vec2(0, 8), half, r);
    const float shadow = 0.35f * std::clamp(1.0f - shadowD / margin, 0.0f, 1.0f);
    const Color c = Grey(0.0f, shadow * shadow);
    const float card = Box(p, centre, half, r);
    const float t = std::clamp((p.y - margin) / (h - 2 * margin), 0.0f, 1.0f);
    return Over(Grey(0.93f + 0.07f * t, Cover(card)), c);
  }};
}

UiImage Pill() {
  return {"UiPill", 512, 128, [](Vec2 p) { return Grey(1.0f, Cover(Box(p, {256, 64}, {252, 60}, 60))); }};
}

UiImage Hand() {
  return {"UiHand", 256, 256, [](Vec2 p) {
    // A right hand pointing up: palm, raised index finger, three folded fingers, thumb, cuff.
    float d = Box(p, {124, 92}, {50, 44}, 30);
    d = Union(d, Capsule(p, {104, 120}, {104, 226}, 19));
    d = Union(d, Capsule(p, {136, 122}, {138, 146}, 17));
    d = Union(d, Capsule(p, {160, 114}, {162, 134}, 16));
    d = Union(d, Capsule(p, {180, 104}, {182, 118}, 14));
    d = Union(d, Capsule(p, {80, 92}, {56, 128}, 17));
    const float cuff = Box(p, {128, 34}, {46, 22}, 10);
    Color c = Outlined(d, Grey(1.0f), Grey(0.12f), 7.0f);
    const Color cuffColour = Outlined(cuff, Grey(0.78f), Grey(0.12f), 7.0f);
    return cuff < 7.0f ? Over(cuffColour, c) : c;
  }};
}

UiImage Star() {
  return {"UiStar", 256, 256, [](Vec2 p) {
    // Inflating the star's outline rounds its tips.
    const float d = Star(p, {128, 122}, 100, 42, 5) - 10.0f;
    return Outlined(d, Grey(1.0f), Grey(0.55f), 10.0f);
  }};
}

UiImage Glow() {
  return {"UiGlow", 256, 256, [](Vec2 p) {
    const float r = glm::length(p - Vec2(128, 128)) / 128.0f;
    const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
    return Grey(1.0f, a * a);
  }};
}

UiImage Retry() {
  return {"UiRetry", 128, 128, [](Vec2 p) {
    // A ring open at the upper right, with an arrow head where it ends.
    const Vec2 c{64, 60};
    const float angle = std::atan2(p.y - c.y, p.x - c.x) * Rad2Deg;  // -180..180
    const bool inGap = angle > 15.0f && angle < 75.0f;
    float d = inGap ? 1e9f : std::abs(Circle(p, c, 38)) - 9.0f;
    // The head: a chevron along the ring's tangent where it ends.
    const Vec2 normal{std::cos(15 * Deg2Rad), std::sin(15 * Deg2Rad)};
    const Vec2 tangent{-normal.y, normal.x};
    const Vec2 tip = c + normal * 38.0f + tangent * 14.0f;
    d = Union(d, Capsule(p, tip, tip - tangent * 20.0f + normal * 18.0f, 8));
    d = Union(d, Capsule(p, tip, tip - tangent * 20.0f - normal * 18.0f, 8));
    return Grey(1.0f, Cover(d));
  }};
}

UiImage Arrow() {
  return {"UiArrow", 128, 128, [](Vec2 p) {
    const float d = Union(Capsule(p, {48, 28}, {84, 64}, 11), Capsule(p, {84, 64}, {48, 100}, 11));
    return Grey(1.0f, Cover(d));
  }};
}

std::vector<UiImage> Images() { return {Button(), Panel(), Pill(), Hand(), Star(), Glow(), Retry(), Arrow()}; }

// The textures painted so far, by their lives: a texture registered anew (after the assets
// were cleared) is not painted, whatever it replaced.
std::vector<std::weak_ptr<LifeToken>>& Painted() {
  static std::vector<std::weak_ptr<LifeToken>> painted;
  return painted;
}

bool IsPainted(const TextureData& texture) {
  for (const std::weak_ptr<LifeToken>& life : Painted()) {
    if (life.lock() == texture.LifeOf()) return true;
  }
  return false;
}

TextureData& Add(const UiImage& image, int width, int height) {
  auto texture = std::make_shared<TextureData>(image.Name, width, height, Color(0, 0, 0, 0));
  texture->Wrap = TextureWrap::Clamp;
  TextureData& ref = *texture;
  Assets::Add<TextureData>(std::move(texture));
  return ref;
}

// Until it is painted an image is a single clear pixel: making the full-size textures alone
// (clearing every pixel) costs a headless start-up more than everything else it registers.
TextureData& Registered(const UiImage& image) {
  if (TextureData* found = Assets::Find<TextureData>(image.Name)) return *found;
  return Add(image, 1, 1);
}

}  // namespace

void RegisterGameUiArt() {
  for (const UiImage& image : Images()) Registered(image);
}

void PaintGameUiArt() {
  for (const UiImage& image : Images()) {
    TextureData* texture = &Registered(image);
    if (IsPainted(*texture)) continue;
    if (texture->Width() != image.Width || texture->Height() != image.Height) texture = &Add(image, image.Width, image.Height);
    Paint(*texture, image.Paint);
    Painted().push_back(texture->LifeOf());
  }
}

bool GameUiArtPainted() {
  for (const UiImage& image : Images()) {
    const TextureData* texture = Assets::Find<TextureData>(image.Name);
    if (!texture || !IsPainted(*texture)) return false;
  }
  return true;
}

}  // namespace tb
