// PLACEHOLDER: replaced by the implementation
#include "game/skate/AIEditorHelper.h"
namespace tb {
void AIEditorHelper::PlaceAIToTube(int) {}
}  // namespace tb
