/*
 * Both parts start blank on creation and tween back to the alpha and scale they were authored
 * with, so those values must be read before they are zeroed. Card and Dim work separately, and
 * either may be unset.
 */
#include "game/flow/ScreenIntro.h"

#include "engine/Easing.h"
#include "engine/Tween.h"

#include <algorithm>

namespace tb {

void ScreenIntro::VisitFields(FieldVisitor& v) {
  v.Field("Card", Card);
  v.Field("Dim", Dim);
  v.Field("Delay", Delay);
  v.Field("Duration", Duration);
  v.Field("StartScale", StartScale);
}

void ScreenIntro::OnCreate() {
  const float duration = std::max(Duration, 0.0f);
  const float delay = std::max(Delay, 0.0f);
  if (Image* dim = Dim.Get()) {
    const float alpha = dim->Color.a;
    dim->Color.a = 0.0f;
    Handle<Image> held(dim);
    // The fade takes 80% of Duration: 0.32 s of 0.4.
    TweenFloat(*this, 0.0f, alpha, duration * 0.8f, [held](float a) {
      if (Image* d = held.Get()) d->Color.a = a;
    }).SetDelay(delay).SetEase(Ease::OutQuad);
  }
  if (Transform* card = Card.Get()) {
    const Vec3 size = card->LocalScale();
    // Hidden until it starts, so nothing of it shows during the delay.
    card->SetLocalScale(Vec3(0.0f));
    Handle<Transform> held(card);
    const float grow = duration * 0.7f;
    // With Duration 0.4 the card overshoots to 1.06 of its size in 0.28 s, then settles in 0.12 s.
    TweenScale(*card, size * StartScale, size * 1.06f, grow).SetDelay(delay).SetEase(Ease::OutCubic).OnComplete([held, size, duration] {
      if (Transform* c = held.Get()) TweenScale(*c, size, duration * 0.3f).SetEase(Ease::InOutQuad);
    });
  }
}

}  // namespace tb
