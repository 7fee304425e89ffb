/*
 * Finds a graphic's rectangle on its own object and visits the fields that graphics have in
 * common.
 */
#include "render/ui/Graphic.h"

#include "engine/GameObject.h"
#include "render/ui/RectTransform.h"

namespace tb {

RectTransform* Graphic::GetRect() const { return GetGameObject().GetComponent<RectTransform>(); }

void Graphic::VisitGraphicFields(FieldVisitor& v) {
  v.Field("Color", Color);
  v.Field("RaycastTarget", RaycastTarget);
}

}  // namespace tb
