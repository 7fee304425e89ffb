#include "render/TextLabel.h"

#include "engine/Camera.h"
#include "engine/GameObject.h"

namespace tb {

void TextLabel::VisitFields(FieldVisitor& v) {
  v.Field("Text", Text);
  v.Field("FontSize", FontSize);
  v.Field("Color", Color);
  v.Enum("Alignment", Alignment, {"Left", "Center", "Right"});
  v.Enum("VerticalAlignment", VerticalAlignment, {"Top", "Middle", "Bottom"});
  v.Field("FaceCamera", FaceCamera);
  v.Enum("Effect", Effect, {"None", "Outline", "Shadow"});
  v.Field("EffectColor", EffectColor);
  v.Field("EffectDistance", EffectDistance);
  v.Field("FontName", FontName);
}

const TextLayout& TextLabel::CurrentLayout() { return _cache.Get(FontName, Text, FontSize, Alignment, 0.0f); }

Camera* TextLabel::ViewingCamera() const {
  // Finding the main camera walks the scene; keep it while it is still the main camera.
  Camera* cam = _camera.Get();
  if (!cam || !cam->IsActiveAndEnabled() || cam->IsDestroying() || !cam->GetGameObject().CompareTag("MainCamera")) {
    cam = Camera::Main();
    _camera = Handle<Camera>(cam);
  }
  return cam;
}

void TextLabel::DrawAxes(Vec3& right, Vec3& up) const {
  const Transform& t = GetTransform();
  Quat facing = t.Rotation();
  if (FaceCamera) {
    // The label's forward is the camera's forward: every label reads upright and square on
    // screen, whichever way the rider is turned in the tube.
    if (const Camera* cam = ViewingCamera()) facing = cam->GetTransform().Rotation();
  }
  const Vec3 scale = t.LossyScale();
  right = facing * Axis::Right * scale.x;
  up = facing * Axis::Up * scale.y;
}

void TextLabel::EmitQuads(std::vector<QuadBatch>& out) {
  if (!IsActiveAndEnabled() || Text.empty()) return;
  const TextLayout& layout = CurrentLayout();
  Font* font = _cache.GetFont(FontName);
  if (!font || !font->Loaded() || layout.Glyphs.empty()) return;

  Vec3 right, up;
  DrawAxes(right, up);
  // Place the block's top-left corner so that the object's position sits at the aligned point.
  float x = 0.0f, y = 0.0f;
  if (Alignment == TextAlign::Center) x = -layout.Size.x * 0.5f;
  if (Alignment == TextAlign::Right) x = -layout.Size.x;
  if (VerticalAlignment == TextVerticalAlign::Middle) y = layout.Size.y * 0.5f;
  if (VerticalAlignment == TextVerticalAlign::Bottom) y = layout.Size.y;
  const Vec3 origin = GetTransform().Position() + right * x + up * y;
  const Vec3 back = SafeNormalize(glm::cross(right, up)) * (FontSize * 0.01f);

  QuadBatch batch;
  batch.Space = QuadSpace::World;
  batch.Texture = Handle<TextureData>(font->Atlas());
  batch.AlphaIsCoverage = true;
  Font::AppendStyledQuads(layout, origin, right, up, Color, Effect, EffectColor, EffectDistance * FontSize, back,
                          batch.Vertices);
  out.push_back(std::move(batch));
}

}  // namespace tb
