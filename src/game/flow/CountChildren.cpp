/*
 * Stores the transform's direct child count, through Count or by name through Call.
 */
#include "game/flow/CountChildren.h"

#include "engine/Transform.h"

namespace tb {

void CountChildren::Count() { ChildCount = GetTransform().ChildCount(); }

bool CountChildren::Call(std::string_view method) {
  if (method != "Count") return false;
  Count();
  return true;
}

}  // namespace tb
