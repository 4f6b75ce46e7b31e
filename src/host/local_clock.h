// local_clock.h - the PC's clock as the native front ends read it: the local
// time of day
#pragma once

#include "pc/frontend.h"

namespace rv {

// The local time of day to the hundredth. The PC's clock counts seconds 0 to
// 59: a leap second stays at 59.
TimeOfDay local_time_of_day();

}  // namespace rv
