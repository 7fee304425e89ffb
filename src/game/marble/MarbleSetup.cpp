#include "game/marble/MarbleSetup.h"

#include "engine/ComponentRegistry.h"
#include "engine/Tags.h"
#include "game/marble/MagnetComponent.h"
#include "game/marble/MarbleComponent.h"
#include "game/marble/MarbleController.h"

namespace tb {

void RegisterMarbleComponents() {
  // The marbles' own layer: the magnet searches it, and the track rays of a settling marble
  // pass the other marbles by.
  LayerNames::Set(MarbleLayer, "Marble");
  ComponentRegistry::Register<MarbleController>();
  ComponentRegistry::Register<MarbleComponent>();
  ComponentRegistry::Register<MagnetComponent>();
}

}  // namespace tb
