/*
 * Works on the screen to decide how far a label must move in the world. Each late update finds the
 * first rider through the ComponentIndex, projects his number label at its resting place, takes
 * the largest rise that the gates' labels ask for, turns those pixels into world units and eases
 * `_rise` towards them. The resting place is kept in `_restLocal`, because the label's own
 * position already contains the rise.
 */
#include "game/flow/LabelClearance.h"

#include "engine/Camera.h"
#include "engine/Clock.h"
#include "engine/ComponentIndex.h"
#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/core/GateComponent.h"
#include "game/skate/SkateTubeController.h"
#include "render/TextLabel.h"

#include <algorithm>
#include <cmath>

namespace tb {

void LabelClearance::VisitFields(FieldVisitor& v) {
  v.Field("Margin", Margin);
  v.Field("Rate", Rate);
  v.Field("MaxRise", MaxRise);
}

std::optional<Rect> LabelClearance::ScreenRectOf(TextLabel& label, Vec3 position, const Camera& camera) {
  return ScreenRectOf(label, position, camera.MakeScreenProjection());
}

std::optional<Rect> LabelClearance::ScreenRectOf(TextLabel& label, Vec3 position, const Camera::ScreenProjection& camera) {
  if (label.GetText().empty()) return std::nullopt;
  Vec2 size = label.CurrentLayout().Size;
  // Without the font (a headless run) the block is taken as a line of average glyphs.
  if (size.x <= 0.0f || size.y <= 0.0f) size = Vec2(0.6f * static_cast<float>(label.GetText().size()), 1.0f) * label.FontSize;
  Vec3 right, up;
  label.DrawAxes(right, up);
  // The block's lower left corner: centred text starts half a width to the left, right-aligned
  // text a full width, and middle alignment half a height down.
  const Vec3 origin = position - right * (label.Alignment == TextAlign::Center ? size.x * 0.5f : label.Alignment == TextAlign::Right ? size.x : 0.0f) -
                      up * (label.VerticalAlignment == TextVerticalAlign::Middle ? size.y * 0.5f : 0.0f);
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (const Vec2 corner : {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)}) {
    const Vec3 p = camera.WorldToScreenPoint(origin + right * (corner.x * size.x) + up * (corner.y * size.y));
    // A point at or behind the camera has no usable projection, so one such corner discards the
    // whole rectangle.
    if (p.z <= 0.0f) return std::nullopt;
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return Rect{minX, minY, maxX - minX, maxY - minY};
}

// For a rider at Y 100, a gate at Y 90 with height 25 and a margin of 6, overlapping sideways, the
// rise is 90 + 25 + 6 - 100 = 21. At Y 121 the rider then counts as apart, since the comparison
// includes equality.
float LabelClearance::RiseToClear(const Rect& rider, const Rect& gate, float margin) {
  const bool apart = rider.X >= gate.X + gate.Width + margin || gate.X >= rider.X + rider.Width + margin ||
                     rider.Y >= gate.Y + gate.Height + margin || gate.Y >= rider.Y + rider.Height + margin;
  if (apart) return 0.0f;
  return gate.Y + gate.Height + margin - rider.Y;
}

void LabelClearance::OnLateUpdate() {
  World& world = GetWorld();
  const ComponentIndex* listed = world.FindService<ComponentIndex>();
  const SkateTubeController* rider = listed ? listed->FindFirst<SkateTubeController>() : nullptr;
  TextLabel* label = rider ? rider->NumberText.Get() : nullptr;
  if (!label || !label->IsActiveAndEnabled()) return;
  Transform& t = label->GetTransform();
  // The resting place is read once for each label, before the first rise is applied to it; reading
  // it later would add the rise to itself.
  if (_label.Get() != &t) {
    _label = &t;
    _restLocal = t.LocalPosition();
    _rise = 0.0f;
  }
  const Camera* camera = Camera::Main();
  if (!camera) return;

  // Where the label would be on the rider, and how far it must rise there to clear every gate
  // label it meets: worked out from its resting place, so that the answer does not swing.
  const Vec3 rest = t.Parent() ? t.Parent()->TransformPoint(_restLocal) : _restLocal;
  float risePixels = 0.0f;
  const Camera::ScreenProjection projection = camera->MakeScreenProjection();
  const std::optional<Rect> own = ScreenRectOf(*label, rest, projection);
  // A failed rider keeps a rise of 0, so his label eases back down.
  if (own && !rider->HasFailed()) {
    for (const GateComponent* gate : listed->Find<GateComponent>()) {
      _found.clear();
      _gateLabels.Of(world, gate->GetGameObject(), _found);
      for (TextLabel* gateLabel : _found) {
        if (!gateLabel->IsActiveAndEnabled()) continue;
        if (const std::optional<Rect> other = ScreenRectOf(*gateLabel, gateLabel->GetTransform().Position(), projection)) {
          risePixels = std::max(risePixels, RiseToClear(*own, *other, Margin));
        }
      }
    }
    risePixels = std::min(risePixels, own->Height * MaxRise);
  }
  Vec3 right, up;
  label->DrawAxes(right, up);
  const float upLength = glm::length(up);
  const Vec3 upDirection = upLength > 1e-6f ? up / upLength : Axis::Up;
  // Pixels to world units at the label's depth: its own height on screen against in the world.
  const float worldPerPixel = own && own->Height > 1e-3f ? (label->CurrentLayout().Size.y > 0.0f ? label->CurrentLayout().Size.y : label->FontSize) * upLength / own->Height : 0.0f;
  // A label 1 unit high that covers 40 pixels gives 0.025 units per pixel, so 21 pixels become
  // 0.525 units.
  const float target = risePixels * worldPerPixel;
  // The share of the gap closed depends on the frame's time: at Rate 18 and 1/60 s it is 1 -
  // exp(-0.3), about 26 percent.
  _rise += (target - _rise) * (1.0f - std::exp(-Rate * std::max(Time::DeltaTime(), 0.0f)));
  t.SetPosition(rest + upDirection * _rise);
}

}  // namespace tb
