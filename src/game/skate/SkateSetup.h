#pragma once
// Registers the skate tube runner's components with the content loader.

namespace tb {

void RegisterSkateComponents();

}  // namespace tb
