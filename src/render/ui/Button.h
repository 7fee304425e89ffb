#pragma once
// A pressable element of the canvas. A press and a release on it (the UI event system
// decides) clicks it: each OnClick entry calls a component's method by name, then the
// listeners added in code run. Its image shows the button's state by a tint.

#include "engine/Component.h"
#include "engine/Math.h"
#include "render/ui/Image.h"

#include <functional>
#include <string>
#include <vector>

namespace tb {

/// One call a click makes: the method named Method of Target (or, when Target has none, of
/// another component on Target's object that has one).
struct ButtonTarget {
  Handle<Component> Target;
  std::string Method;
  void VisitFields(FieldVisitor& v) {
    v.Field("Target", Target);
    v.Field("Method", Method);
  }
};

class Button : public Component {
 public:
  TB_COMPONENT(Button)

  bool Interactable = true;
  /// The image tinted by the state; empty: the Image on the button's own object.
  Handle<Image> TargetGraphic;
  tb::Color NormalColor{1.0f, 1.0f, 1.0f, 1.0f};
  tb::Color PressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  tb::Color DisabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  std::vector<ButtonTarget> OnClick;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override { ApplyTint(); }
  void OnLateUpdate() override { ApplyTint(); }

  /// Adds a call made on every click after the OnClick entries (not copied with the button).
  void AddListener(std::function<void()> listener) { _listeners.List.push_back(std::move(listener)); }
  void RemoveAllListeners() { _listeners.List.clear(); }

  /// Clicks the button, as a press and release on it do; nothing when not interactable.
  void Click();
  /// True between a press on the button and the release.
  bool Pressed() const { return _pressed; }
  /// Called by the UI event system on a press (true) and on the release (false).
  void SetPressed(bool pressed);
  /// The image the state tints, or null.
  Image* TintedImage() const;

 private:
  void ApplyTint();

  // Listeners hold code bound to particular objects: a copy of the button starts without.
  struct Listeners {
    std::vector<std::function<void()>> List;
    Listeners() = default;
    Listeners(const Listeners&) {}
    Listeners& operator=(const Listeners&) { return *this; }
  };
  Listeners _listeners;
  bool _pressed = false;
};

}  // namespace tb
