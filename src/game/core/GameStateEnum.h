#pragma once

#include <cstdint>

namespace tb {

/// The state of play. Moving things of every mode run only while the game manager reads Playing.
enum class GameStateEnum : int32_t {
  Menu = 0,             ///< nothing moves by itself; a screen is shown
  Playing = 1,          ///< play is running
  WaitForShooting = 2,  ///< the marble run is over, the cannon has not fired yet
  Shooting = 3,         ///< the cannon aims and fires
};

}  // namespace tb
