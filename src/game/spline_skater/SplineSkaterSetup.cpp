/*
 * Hands three component types, two player controllers and the hop preview, to the static
 * ComponentRegistry, so the caller passes no registry object.
 */
#include "game/spline_skater/SplineSkaterSetup.h"

#include "engine/ComponentRegistry.h"
#include "game/spline_skater/HopPreview.h"
#include "game/spline_skater/PlayerController.h"
#include "game/spline_skater/PlayerController2.h"

namespace tb {

void RegisterSplineSkaterComponents() {
  ComponentRegistry::Register<PlayerController>();
  ComponentRegistry::Register<PlayerController2>();
  ComponentRegistry::Register<HopPreview>();
}

}  // namespace tb
