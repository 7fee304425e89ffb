#pragma once
// Makes the render layer's components known to scene and template files by type name.

namespace tb {

/// Registers TextLabel, VirtualCamera, Canvas, RectTransform, Image, UIText and Button.
void RegisterUiComponents();

}  // namespace tb
