#pragma once
// GateComponent is shared by every mode and lives in game/core now.
#include "game/core/GateComponent.h"
