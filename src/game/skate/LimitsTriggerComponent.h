#pragma once
// LimitsTriggerComponent is shared by every mode and lives in game/core now.
#include "game/core/LimitsTriggerComponent.h"
