#pragma once
// What the game needs known before its first content file is read: every component type,
// tag and painted asset that scenes and templates name, and the content's materials. The app
// and the tests that play the shipped content call it alike.

namespace tb {

class World;

/// Registers the components, tags and assets of every layer and loads the render assets of
/// the content folder. Safe to call more than once.
void RegisterAppContent();

/// Makes the World's services that the game would otherwise make on first use (timers, tweens,
/// routines, physics, cameras, the UI's events), before the first frame. The frame walks its
/// services in place, so one first made inside a callback of that walk must not join then.
void MakeGameServices(World& world);

}  // namespace tb
