#pragma once
// Registers the spline skater's components with the content loader.

namespace tb {

void RegisterSplineSkaterComponents();

}  // namespace tb
