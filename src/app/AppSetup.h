#pragma once
// What the game needs known before its first content file is read: every component type,
// tag and painted asset that scenes and templates name, and the content's materials. The app
// and the tests that play the shipped content call it alike.

#include <filesystem>

namespace tb {

/// Registers the components, tags and assets of every layer and loads the render assets of
/// the content folder. Safe to call more than once.
void RegisterAppContent();
/// The same with the render assets of another content folder (the tools' --content).
void RegisterAppContent(const std::filesystem::path& contentDir);

}  // namespace tb
