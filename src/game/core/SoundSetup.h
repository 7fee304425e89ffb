#pragma once
// The sound's components, registered with the rest of the game's.

namespace tb {

/// Registers SoundCues and SoundButton.
void RegisterSoundComponents();

}  // namespace tb
