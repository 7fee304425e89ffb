#pragma once
// Counts its object's direct children on request (for authoring and checks).

#include "engine/Component.h"

namespace tb {

class CountChildren : public Component {
 public:
  TB_COMPONENT(CountChildren)

  int ChildCount = 0;

  void VisitFields(FieldVisitor& v) override { v.Field("ChildCount", ChildCount); }
  bool Call(std::string_view method) override;
  /// Stores the number of direct children in ChildCount.
  void Count();
};

}  // namespace tb
