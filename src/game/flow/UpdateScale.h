#pragma once
// Keeps an end piece the same length along z however far its parent is stretched along z;
// a front piece is mirrored along z.

#include "engine/Component.h"

namespace tb {

class UpdateScale : public Component {
 public:
  TB_COMPONENT(UpdateScale)

  bool frontpart = false;

  void VisitFields(FieldVisitor& v) override { v.Field("frontpart", frontpart); }
  void OnUpdate() override;
};

}  // namespace tb
