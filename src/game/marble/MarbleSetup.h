#pragma once
// Registers the marble runner's components with the content loader.

namespace tb {

/// The physics layer of the marbles and the cannon balls.
constexpr int MarbleLayer = 9;

void RegisterMarbleComponents();

}  // namespace tb
