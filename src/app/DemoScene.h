#pragma once
// The render demo: a rider in a fogged, lit tube along a curve, instanced cubes, a scrolling
// path line, confetti bursts and sparkles. Registered as the scene "demo".

#include <string>

namespace tb {

class World;

/// Registers the scene "demo" with `world`.
void RegisterDemoScene(World& world);
/// Builds the demo's objects into the scene being loaded.
bool BuildDemoScene(World& world, const std::string& name);

}  // namespace tb
