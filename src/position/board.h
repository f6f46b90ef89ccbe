#pragma once
// Transitional: the position record together with the engine's one global
// position and the old signatures that reach it (position/global_position.h),
// for the code that still includes this header. The next step includes
// position/position.h instead and removes this header.
#include "position/position.h"
#include "position/global_position.h"
