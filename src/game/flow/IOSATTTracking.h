#pragma once
// Where the iOS tracking-consent prompt is set up; this platform has none, so it does nothing.

#include "engine/Component.h"

namespace tb {

class IOSATTTracking : public Component {
 public:
  TB_COMPONENT(IOSATTTracking)
};

}  // namespace tb
