/*
 * Makes both sound components known to the registry by type; no instance is created here.
 */
#include "game/core/SoundSetup.h"

#include "engine/ComponentRegistry.h"
#include "game/core/SoundButton.h"
#include "game/core/SoundCues.h"

namespace tb {

void RegisterSoundComponents() {
  ComponentRegistry::Register<SoundCues>();
  ComponentRegistry::Register<SoundButton>();
}

}  // namespace tb
