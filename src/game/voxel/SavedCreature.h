#pragma once
// Putting the creature now being fought into a level: the launcher's ending and the cannon's
// arena do it alike. The saved creature number picks one of the templates (numbers past the
// last wrap round to the first); a creature already beaten is taken out again, the next number
// is saved, and that one is tried once more.

#include "engine/Handle.h"
#include "engine/Math.h"

#include <vector>

namespace tb {

class GameObject;
class VoxelObjectComponent;
class World;

struct SavedCreature {
  VoxelObjectComponent* Creature = nullptr;  ///< null when none could be put in
  int EnemyId = 0;                           ///< the creature number it stands for

  /// Instantiates the saved creature at `position` and `rotation`; `who` names the caller in
  /// its error lines. With `retry` a dead creature is not tried again.
  static SavedCreature Place(World& world, const std::vector<Handle<GameObject>>& templates, Vec3 position, Quat rotation,
                             const char* who, bool retry = false);
};

}  // namespace tb
