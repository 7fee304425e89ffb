#pragma once
// Fits a screen container to the device's safe area, and watches the screen for changes of
// orientation, safe area and size. Every helper fits its own container; only the first live
// helper polls the screen, and a safe-area change refits them all.

#include "engine/Component.h"
#include "engine/Input.h"

#include <functional>
#include <vector>

namespace tb {

class Canvas;
class RectTransform;

class SafeAreaHelper : public Component {
 public:
  TB_COMPONENT(SafeAreaHelper)

  /// A parameterless event: listeners are called in the order they were added.
  class ScreenEvent {
   public:
    /// Adds a listener; the number removes it again.
    int Add(std::function<void()> listener);
    void Remove(int id);
    void Raise() const;

   private:
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    int _nextId = 1;
  };

  /// The container to fit; unset: the child named "SafeArea".
  Handle<RectTransform> SafeAreaContainer;

  static ScreenEvent onOrientationChange;
  static ScreenEvent onResolutionChange;
  static bool isLandscape() { return _isLandscape; }

  /// The size of the first helper's own rectangle (zero when there is no helper).
  static Vec2 GetCanvasSize();
  /// The size of the first fitted container, or GetCanvasSize() when no helper has one.
  static Vec2 GetSafeAreaSize();

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnFirstFrame() override { ApplySafeArea(); }
  void OnUpdate() override;
  void OnDestroyed() override;

  /// Sets the container's anchors to the safe area within the canvas (offsets kept).
  void ApplySafeArea();

 private:
  void OrientationChanged();
  void SafeAreaChanged();
  void ResolutionChanged();

  Handle<Canvas> canvas;
  Handle<RectTransform> rectTransform;
  Handle<RectTransform> safeAreaTransform;

  static bool _isLandscape;
  static std::vector<Handle<SafeAreaHelper>> helpers;
  static bool screenChangeVarsInitialized;
  static ScreenOrientation lastOrientation;
  static Vec2 lastResolution;
  static Rect lastSafeArea;
};

}  // namespace tb
