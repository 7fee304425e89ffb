#include "game/core/MessageBus.h"

#include "engine/Log.h"

namespace tb {

void MessageBus::Deliver(HandlerList& list, const void* message) {
  // Walk the list itself by index, checking before every step (the last one, which finds the
  // end, included) that no handler changed it: a change means the walk no longer knows where
  // it is, so the sender hears about it instead of some handlers being skipped or repeated.
  const uint64_t modifications = list.Modifications;
  for (size_t i = 0;; ++i) {
    if (list.Modifications != modifications) {
      throw BusModifiedDuringSend("a handler bound or unbound a handler of the event type being sent");
    }
    if (i >= list.Entries.size()) return;
    // Hold the entry: the handler may unbind itself, which frees it from the list.
    const std::shared_ptr<Entry> entry = list.Entries[i];
    try {
      if (!entry->Key->Alive()) {
        // A component that forgot to unbind: calling it would touch freed memory.
        Log::Error("MessageBus: skipped a handler whose object was destroyed without unbinding it");
        throw BusHandlerDestroyed("a handler's object was destroyed without unbinding it");
      }
      entry->Call(message);
    } catch (...) {
      if (OnHandleMessageException) OnHandleMessageException(std::current_exception());
    }
  }
}

}  // namespace tb
