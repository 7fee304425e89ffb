/*
 * Scales rotateSpeed by the frame's time: at 90, half a second turns 45 degrees.
 */
#include "game/flow/rotatePlatform1.h"

#include "engine/Clock.h"
#include "engine/Transform.h"

namespace tb {

void rotatePlatform1::OnUpdate() { GetTransform().Rotate(Vec3(0.0f, rotateSpeed * Time::DeltaTime(), 0.0f), Space::Self); }

}  // namespace tb
