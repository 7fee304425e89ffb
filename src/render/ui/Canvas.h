#pragma once
// The root of a screen overlay: it sizes itself to the screen in canvas units, lays out the
// rectangles below it and draws their images and texts on top of the scene.
//
// Canvas units are pixels divided by the scale factor. With ScaleWithScreenSize the factor
// fits the reference resolution: 0 for MatchWidthOrHeight keeps the reference width, 1 the
// reference height, values between blend the two (geometrically). The canvas's Transform is
// driven: drawn straight onto the screen (no WorldCamera) it sits at the screen's centre with
// the scale factor as its scale, so world positions of its elements are screen pixels; with a
// WorldCamera it lies PlaneDistance in front of that camera, filling its view. A canvas below
// another canvas is drawn by the outer one. A canvas always has a RectTransform (added on
// creation when missing) whose rectangle is the canvas's.

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Input.h"
#include "render/QuadBatch.h"

#include <cstdint>
#include <vector>

namespace tb {

class Graphic;
class RectTransform;

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class Canvas : public Component, public OverlaySource {
 public:
  TB_COMPONENT(Canvas)

  /// Canvases draw, and catch presses, in increasing order (the highest is on top).
  int SortOrder = 0;
  /// When set, the canvas is seen through this camera (screen points convert through it).
  Handle<Camera> WorldCamera;
  float PlaneDistance = 10.0f;
  CanvasScaleMode ScaleMode = CanvasScaleMode::ScaleWithScreenSize;
  Vec2 ReferenceResolution{1080.0f, 2340.0f};
  float MatchWidthOrHeight = 0.5f;
  float ScaleFactor = 1.0f;  ///< for ConstantPixelSize

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  /// Lays out after the game's late updates have moved its elements.
  int ExecutionOrder() const override { return 1000; }
  void OnLateUpdate() override { UpdateLayout(); }
  void OnDestroyed() override;

  /// False for a canvas inside another canvas.
  bool IsRootCanvas() const;
  /// The root canvas that draws this one (itself when it is a root).
  Canvas& RootCanvas() const;
  /// Pixels per canvas unit.
  float CurrentScaleFactor() const;
  /// The screen area it covers, in pixels.
  Rect PixelRect() const;
  /// Its own rectangle in canvas units, centred on its Transform.
  Rect LocalRect() const;
  /// The camera screen points are seen through, or null when drawn straight onto the screen.
  const Camera* EventCamera() const;

  /// Places its Transform and every rectangle below it (from the current screen and fields).
  void UpdateLayout();
  /// The screen pixel that world point `world` (on the canvas's plane) is drawn at.
  Vec2 WorldToScreen(Vec3 world) const;
  /// Matrix from `object`'s local space to screen pixels (z dropped).
  Mat4 LocalToScreenMatrix(const GameObject& object) const;
  /// Its active, enabled graphics in draw order (hierarchy order, nested canvases included).
  std::vector<Graphic*> GraphicsInDrawOrder() const;

  void EmitQuads(std::vector<QuadBatch>& out) override;

  /// An object below the canvas as its layout walks it: its rectangle, or a nested canvas
  /// without one, and the index of the one whose rectangle it lies in (-1: the canvas's).
  struct LayoutNode {
    Handle<RectTransform> Rect;
    Handle<Canvas> Nested;
    int Parent = -1;
  };

 private:
  std::vector<LayoutNode> _layout;  ///< every object below, in walk order
  std::vector<Rect> _rects;         ///< their rectangles in the last layout
  uint64_t _layoutVersion = 0;      ///< the World's structure when they were walked
  bool _laidOut = false;
};

}  // namespace tb
