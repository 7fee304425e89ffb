/*
 * Works out the friction and bounciness of a contact from the materials of its two surfaces. A
 * missing material is replaced by a shared default, then Combine merges the two values by the
 * stronger of the two rules, and the result is brought into its valid range.
 */
#include "physics/PhysicsMaterial.h"

#include <algorithm>

namespace tb {

namespace {
// A function-local static is built once, on first use, so it doesn't depend on the order in which
// other statics start up.
const PhysicsMaterial& Defaults() {
  static const PhysicsMaterial defaults("Default");
  return defaults;
}

float Combine(float a, float b, PhysicsMaterialCombine ra, PhysicsMaterialCombine rb) {
  // Relies on the enumerators' order, weakest rule first: Average against Multiply on 0.6 and 0.5
  // multiplies, giving 0.3. Reordering the enum changes which rule wins.
  switch (std::max(ra, rb)) {
    case PhysicsMaterialCombine::Minimum: return std::min(a, b);
    case PhysicsMaterialCombine::Multiply: return a * b;
    case PhysicsMaterialCombine::Maximum: return std::max(a, b);
    case PhysicsMaterialCombine::Average: break;
  }
  return (a + b) * 0.5f;
}

// Listed in the enumerators' order; keep the two in step.
const std::vector<std::string>& CombineNames() {
  static const std::vector<std::string> names{"Average", "Minimum", "Multiply", "Maximum"};
  return names;
}
}  // namespace

void PhysicsMaterial::VisitFields(FieldVisitor& v) {
  v.Field("DynamicFriction", DynamicFriction);
  v.Field("StaticFriction", StaticFriction);
  v.Field("Bounciness", Bounciness);
  v.Enum("FrictionCombine", FrictionCombine, CombineNames());
  v.Enum("BounceCombine", BounceCombine, CombineNames());
}

float PhysicsMaterial::CombinedFriction(const PhysicsMaterial* a, const PhysicsMaterial* b) {
  const PhysicsMaterial& x = a ? *a : Defaults();
  const PhysicsMaterial& y = b ? *b : Defaults();
  // Only negative friction is cut off; values above 1 stay.
  return std::max(0.0f, Combine(x.DynamicFriction, y.DynamicFriction, x.FrictionCombine, y.FrictionCombine));
}

float PhysicsMaterial::CombinedBounciness(const PhysicsMaterial* a, const PhysicsMaterial* b) {
  const PhysicsMaterial& x = a ? *a : Defaults();
  const PhysicsMaterial& y = b ? *b : Defaults();
  // Held to 0 to 1: Maximum on 1.5 and 0.2 gives 1.5, cut to 1.
  return std::clamp(Combine(x.Bounciness, y.Bounciness, x.BounceCombine, y.BounceCombine), 0.0f, 1.0f);
}

}  // namespace tb
