#pragma once
// A line of text in the world (a rider's number, a gate's value). It turns to face the main
// camera when drawn and carries an outline or shadow so that it reads over the tube.

#include "engine/Component.h"
#include "render/Font.h"
#include "render/QuadBatch.h"
#include "render/TextCache.h"

#include <string>

namespace tb {

class Camera;

class TextLabel : public Component, public OverlaySource {
 public:
  TB_COMPONENT(TextLabel)

  std::string Text;
  float FontSize = 1.0f;  ///< em height in world units (before the object's scale)
  tb::Color Color{1.0f, 1.0f, 1.0f, 1.0f};
  TextAlign Alignment = TextAlign::Center;                        ///< about the object's position
  TextVerticalAlign VerticalAlignment = TextVerticalAlign::Middle;  ///< about the object's position
  /// Turns the text to the main camera's view when drawn; otherwise it lies in the object's
  /// right/up plane, read by a viewer looking along the object's forward.
  bool FaceCamera = true;
  TextEffect Effect = TextEffect::Outline;
  tb::Color EffectColor{0.0f, 0.0f, 0.0f, 0.85f};
  float EffectDistance = 0.05f;  ///< as a fraction of FontSize
  std::string FontName = Font::DefaultName;

  void VisitFields(FieldVisitor& v) override;

  /// Sets the shown text.
  void SetText(std::string text) { Text = std::move(text); }
  const std::string& GetText() const { return Text; }

  /// The text's layout in world units (before scale), laid out again only when it changed.
  const TextLayout& CurrentLayout();
  /// The world directions the text's x and y run along when drawn now (scaled by the object).
  void DrawAxes(Vec3& right, Vec3& up) const;

  void EmitQuads(std::vector<QuadBatch>& out) override;

 private:
  Camera* ViewingCamera() const;

  TextCache _cache;
  mutable Handle<Camera> _camera;
};

}  // namespace tb
