#include "render/RegisterUiComponents.h"

#include "render/TextLabel.h"
#include "render/VirtualCamera.h"
#include "render/ui/Button.h"
#include "render/ui/Canvas.h"
#include "render/ui/Image.h"
#include "render/ui/RectTransform.h"
#include "render/ui/UIText.h"

#if __has_include("engine/ComponentRegistry.h")
#include "engine/ComponentRegistry.h"
#define TB_HAS_COMPONENT_REGISTRY 1
#endif

namespace tb {

void RegisterUiComponents() {
#ifdef TB_HAS_COMPONENT_REGISTRY
  ComponentRegistry::Register<TextLabel>();
  ComponentRegistry::Register<VirtualCamera>();
  ComponentRegistry::Register<Canvas>();
  ComponentRegistry::Register<RectTransform>();
  ComponentRegistry::Register<Image>();
  ComponentRegistry::Register<UIText>();
  ComponentRegistry::Register<Button>();
#endif
}

}  // namespace tb
