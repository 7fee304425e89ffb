#pragma once
// The browser page's window into a running game, for its tests: what level is played, how
// the runs ended, where the player is, and how long the frames' simulation takes. The page
// reads it as JSON through the exported function tubular_probe(); the desktop build has none.

namespace tb {

class World;

class WebProbe {
 public:
  /// Starts watching `world` (the one World of the page) until the page closes.
  static void Watch(World& world);
};

}  // namespace tb
