#include "game/flow/NarrowScreenUIPos.h"

#include "engine/World.h"

namespace tb {

void NarrowScreenUIPos::OnCreate() {
  // The main camera draws the whole screen, so its pixel size is the screen's.
  const ScreenState& screen = GetWorld().GetScreen();
  if (screen.Width <= 0) return;
  if (static_cast<float>(screen.Height) / static_cast<float>(screen.Width) > 2.0f) {
    Transform& t = GetTransform();
    t.SetPosition(t.Position() + Vec3(0.0f, YPosFix, 0.0f));
  }
}

}  // namespace tb
