/*
 * Adds an angle to the riders below one object and re-places each; angles accumulate, so two calls
 * with 30 add 60.
 */
#include "game/skate/AIEditorHelper.h"

#include "engine/GameObject.h"
#include "game/skate/AISkateController.h"

namespace tb {

void AIEditorHelper::PlaceAIToTube(int additionalRotation) {
  for (AISkateController* ai : GetGameObject().GetComponentsInChildren<AISkateController>()) {
    ai->RotationAngle += static_cast<float>(additionalRotation);
    ai->PlaceToTube();
  }
}

}  // namespace tb
