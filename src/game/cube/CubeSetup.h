#pragma once
// Registers the cube runner's components with the content loader.

namespace tb {

void RegisterCubeComponents();

}  // namespace tb
