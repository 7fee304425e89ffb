// PLACEHOLDER: replaced by the implementation
#include "game/skate/GameUtils.h"
namespace tb {
float GameUtils::FoldAngle(float d) { return d; }
void GameUtils::ConfigureRagdollPosition(Transform&, Transform&) {}
}  // namespace tb
