/*
 * Makes the shared bus on first request and returns that same object afterwards.
 */
#include "game/core/MessageBusStatic.h"

namespace tb {

std::unique_ptr<MessageBus> MessageBusStatic::_busInstance;

MessageBus& MessageBusStatic::Bus() {
  if (!_busInstance) _busInstance = std::make_unique<MessageBus>();
  return *_busInstance;
}

}  // namespace tb
