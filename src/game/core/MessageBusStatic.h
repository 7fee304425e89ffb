#pragma once
// The game's one shared bus: every component reaches it through MessageBusStatic::Bus().

#include "game/core/MessageBus.h"

#include <memory>

namespace tb {

/// The one bus of the game, shared by every scene for the whole run.
class MessageBusStatic {
 public:
  /// The shared bus, made empty on first use and never replaced or cleared.
  static MessageBus& Bus();

 private:
  static std::unique_ptr<MessageBus> _busInstance;
};

}  // namespace tb
