#pragma once
// Friction and bounce of a collider's surface. Materials are assets, shared by name; a
// collider without one uses the defaults below. Changes reach contacts that begin after them.

#include "engine/Asset.h"

namespace tb {

/// How the values of two touching surfaces combine. When the two ask for different rules,
/// the one further down this list wins (Maximum over Multiply over Minimum over Average).
enum class PhysicsMaterialCombine { Average, Minimum, Multiply, Maximum };

class PhysicsMaterial : public Asset {
 public:
  static constexpr const char* AssetTypeName = "PhysicsMaterial";
  explicit PhysicsMaterial(std::string name) : Asset(std::move(name)) {}

  float DynamicFriction = 0.6f;  ///< friction while sliding (the one friction the solver uses)
  float StaticFriction = 0.6f;   ///< kept for content; sliding friction serves both
  float Bounciness = 0.0f;       ///< 0: no bounce, 1: no energy lost
  PhysicsMaterialCombine FrictionCombine = PhysicsMaterialCombine::Average;
  PhysicsMaterialCombine BounceCombine = PhysicsMaterialCombine::Average;

  void VisitFields(FieldVisitor& v);

  /// Friction of a contact between two surfaces (null: the default material).
  static float CombinedFriction(const PhysicsMaterial* a, const PhysicsMaterial* b);
  /// Bounciness of a contact between two surfaces (null: the default material).
  static float CombinedBounciness(const PhysicsMaterial* a, const PhysicsMaterial* b);
};

}  // namespace tb
