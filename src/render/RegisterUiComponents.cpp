/*
 * Hands the label, virtual camera and canvas UI component types to ComponentRegistry, one explicit
 * call per type, so a type added to this set needs its include and its own Register line.
 */
#include "render/RegisterUiComponents.h"

#include "engine/ComponentRegistry.h"
#include "render/TextLabel.h"
#include "render/VirtualCamera.h"
#include "render/ui/Button.h"
#include "render/ui/Canvas.h"
#include "render/ui/Image.h"
#include "render/ui/RectTransform.h"
#include "render/ui/UIText.h"


namespace tb {

void RegisterUiComponents() {
  ComponentRegistry::Register<TextLabel>();
  ComponentRegistry::Register<VirtualCamera>();
  ComponentRegistry::Register<Canvas>();
  ComponentRegistry::Register<RectTransform>();
  ComponentRegistry::Register<Image>();
  ComponentRegistry::Register<UIText>();
  ComponentRegistry::Register<Button>();
}

}  // namespace tb
