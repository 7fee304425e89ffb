#pragma once
// GameUtils is shared by every mode and lives in game/core now.
#include "game/core/GameUtils.h"
