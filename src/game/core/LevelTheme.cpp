/*
 * Checks a level's theme when its component is created, then puts the lighting on the world and
 * the colours on the tube. The two parts are judged separately, so a fault in one does not hold
 * back the other. Wall renderers share one generated ring texture, found again by name in the
 * asset store, while each matching renderer is changed through its own material instance.
 */
#include "game/core/LevelTheme.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "render/MeshRenderer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tb {

namespace {

// Eases from 0 at edge0 to 1 at edge1, flat at both ends; halfway gives 0.5. The edges must
// differ, as their distance is the divisor.
float Smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// A null material never matches, so a renderer without one is not taken for a wall because of an
// empty handle in the list.
bool Contains(const std::vector<Handle<Material>>& list, const Material* m) {
  return m && std::any_of(list.begin(), list.end(), [m](const Handle<Material>& h) { return h.Get() == m; });
}

bool Finite(Color c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a); }

}  // namespace

void LevelTheme::TubeLook::VisitFields(FieldVisitor& v) {
  v.Field("Color", Color);
  v.Field("RingColor", RingColor);
  v.Field("RingWidth", RingWidth);
  v.Field("StripeColor", StripeColor);
  v.Field("Walls", Walls);
  v.Field("Stripes", Stripes);
}

void LevelTheme::VisitFields(FieldVisitor& v) {
  v.Field("Tube", Tube);
  // The lighting's records sit beside Tube, so a theme reads as one flat list of parts.
  Lighting.VisitFields(v);
}

std::vector<SceneLighting::Problem> LevelTheme::Problems() const {
  std::vector<SceneLighting::Problem> out = TubeProblems();
  for (SceneLighting::Problem& p : Lighting.Problems()) out.push_back(std::move(p));
  return out;
}

std::vector<SceneLighting::Problem> LevelTheme::TubeProblems() const {
  std::vector<SceneLighting::Problem> out;
  // Written as a negated range test so that NaN, which fails every comparison, is reported too.
  if (!(Tube.RingWidth >= 0.0f && Tube.RingWidth <= 1.0f)) {
    out.push_back({"Tube.RingWidth", fmt::format("expected a share from 0 to 1, got {0}", Tube.RingWidth)});
  }
  if (!Finite(Tube.Color) || !Finite(Tube.RingColor) || !Finite(Tube.StripeColor)) out.push_back({"Tube", "expected colours of finite numbers"});
  // A material name that names nothing is the loader's to report; the entry then matches no renderer.
  return out;
}

TextureData& LevelTheme::RingTexture(Color wall, Color ring, float ringWidth) {
  const auto hex = [](Color c) {
    const auto byte = [](float f) { return static_cast<int>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    return fmt::format("{0:02X}{1:02X}{2:02X}", byte(c.r), byte(c.g), byte(c.b));
  };
  const float width = std::clamp(ringWidth, 0.0f, 1.0f);
  // The name is the cache key: the default look gives "TubeRings_CCDEF2_ABBACC_42". Looks that
  // round to the same bytes and whole percent share one texture; alpha is left out because the
  // pixels are always opaque.
  const std::string name = fmt::format("TubeRings_{0}_{1}_{2}", hex(wall), hex(ring), static_cast<int>(std::lround(width * 100.0f)));
  if (TextureData* found = Assets::Find<TextureData>(name)) return *found;
  // Bands across v with soft edges, like the shipped "Stripes", in the theme's two colours.
  constexpr int kWidth = 4, kHeight = 64;
  auto texture = std::make_shared<TextureData>(name, kWidth, kHeight);
  // Each fade takes at most half the band, so the two never overlap: width 0.42 gives 0.08, width
  // 0.1 gives 0.05.
  const float soft = std::min(0.08f, width * 0.5f);
  for (int y = 0; y < kHeight; ++y) {
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(kHeight);
    // With width 0.42 the ring colour rises up to v 0.08, is full until 0.34 and is gone at 0.42.
    // Width 0 skips Smooth, whose edges would coincide.
    const float band = width <= 0.0f ? 0.0f : Smooth(0.0f, soft, v) * (1.0f - Smooth(width - soft, width, v));
    const Color c(wall.r + (ring.r - wall.r) * band, wall.g + (ring.g - wall.g) * band, wall.b + (ring.b - wall.b) * band, 1.0f);
    for (int x = 0; x < kWidth; ++x) texture->SetPixel(x, y, c);
  }
  // Taken before the move below, which leaves the local pointer empty.
  TextureData& made = *texture;
  Assets::Add(std::move(texture));
  return made;
}

void LevelTheme::OnCreate() {
  // A part with a bad value is left out; the rest of the theme still applies.
  const auto report = [this](const std::vector<SceneLighting::Problem>& problems) {
    for (const SceneLighting::Problem& p : problems) {
      Log::Error("LevelTheme on {0}: {1}: {2}; that part keeps the scene's own look", GetGameObject().Name(), p.Field, p.Message);
    }
    return problems.empty();
  };
  if (report(Lighting.Problems())) Lighting.Apply(GetWorld());
  if (report(TubeProblems())) ApplyToTube();
}

void LevelTheme::ApplyToTube() const {
  TextureData* rings = nullptr;
  for (MeshRenderer* renderer : GetGameObject().GetComponentsInChildren<MeshRenderer>(true)) {
    const Material* shared = renderer->SharedMaterial.Get();
    if (Contains(Tube.Walls, shared)) {
      // Fetched at the first wall found, so a level with no matching wall makes no texture.
      if (!rings) rings = &RingTexture(Tube.Color, Tube.RingColor, Tube.RingWidth);
      Material& own = renderer->GetMaterialInstance();
      // The wall colour is already in the texture's pixels, so the material's own colour is set to
      // white.
      own.Color = Color(1, 1, 1, 1);
      own.MainTexture = Handle<TextureData>(rings);
    } else if (Contains(Tube.Stripes, shared)) {
      renderer->GetMaterialInstance().Color = Tube.StripeColor;
    }
  }
}

}  // namespace tb
