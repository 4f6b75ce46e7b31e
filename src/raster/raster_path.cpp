// raster_path.cpp - the path switch, the solve counter and the solve observer
#include "raster/raster_path.h"

namespace rv {

RasterPath raster_path = RasterPath::FAST;
uint64_t plane_solve_count = 0;
PlaneSolveObserver plane_solve_observer = nullptr;

}  // namespace rv
