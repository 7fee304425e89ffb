#pragma once
// Where the iOS ad-tracking set-up lives; this platform has none, so it does nothing.

#include "engine/Component.h"

namespace tb {

class IOSFBAdTracking : public Component {
 public:
  TB_COMPONENT(IOSFBAdTracking)
};

}  // namespace tb
