/*
 * Runs a two-step routine: the first step waits Time seconds, the second destroys the object and
 * ends.
 */
#include "game/flow/DestroyAfterTime.h"

#include "engine/RoutineRunner.h"
#include "engine/World.h"

namespace tb {

void DestroyAfterTime::OnFirstFrame() {
  StartRoutine(*this, [this](RoutineContext& context) -> WaitFor {
    if (context.StepIndex() == 0) return Wait::Seconds(Time);
    GetWorld().Destroy(GetGameObject());
    return Wait::Done();
  });
}

}  // namespace tb
