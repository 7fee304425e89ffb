#include "game/voxel/UIHealthBar.h"

#include "engine/Tween.h"
#include "game/core/MessageBusStatic.h"

#include <fmt/format.h>

#include <algorithm>

namespace tb {

namespace {
constexpr float kSlideSeconds = 0.5f;
}  // namespace

void UIHealthBar::VisitFields(FieldVisitor& v) {
  v.Field("HealthBarContainer", HealthBarContainer);
  v.Field("HealthProgressBar", HealthProgressBar);
  v.Field("HealthText", HealthText);
}

void UIHealthBar::OnCreate() {
  if (HealthBarContainer) HealthBarContainer->SetActive(false);
  MessageBusStatic::Bus().Bind<GameEvents::HealthChanged>(this, &UIHealthBar::OnHealthChanged);
}

void UIHealthBar::OnDestroyed() { MessageBusStatic::Bus().UnBind<GameEvents::HealthChanged>(this, &UIHealthBar::OnHealthChanged); }

void UIHealthBar::OnHealthChanged(GameEvents::HealthChanged message) {
  if (HealthBarContainer && !HealthBarContainer->ActiveSelf()) HealthBarContainer->SetActive(true);
  if (HealthProgressBar) {
    // A creature without health (no voxels at all) shows an empty bar rather than a NaN.
    const float fill =
        message.MaxHealth > 0 ? static_cast<float>(message.Health) / static_cast<float>(message.MaxHealth) : 0.0f;
    Handle<Image> bar = HealthProgressBar;
    TweenFill(
        *this, [bar] { return bar ? bar->FillAmount : 0.0f; },
        [bar](float amount) {
          if (bar) bar->SetFillAmount(amount);
        },
        std::clamp(fill, 0.0f, 1.0f), kSlideSeconds)
        .SetEase(Ease::OutCubic);
  }
  // The label counts as the bar slides; after the final break-up the health is below zero,
  // but the player is shown 0.
  Handle<UIText> label = HealthText;
  const int maxHealth = message.MaxHealth;
  TweenInt(*this, message.PrevHealth, std::max(message.Health, 0), kSlideSeconds, [label, maxHealth](int shown) {
    if (label) label->SetText(fmt::format("{0}/{1}", shown, maxHealth));
  }).SetEase(Ease::OutCubic);
}

}  // namespace tb
