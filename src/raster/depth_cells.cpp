// depth_cells.cpp - the depth operations' program-side cells and their
// registration with the driver
#include "raster/depth_cells.h"

namespace rv {

DepthCells depth_cells;
DepthCellAddresses depth_cell_addresses;

void register_depth_cells()
{
    DepthCellAddresses& a = depth_cell_addresses;
    a.zero = xms_register_conventional(&depth_cells.zero, sizeof depth_cells.zero);
    a.result = xms_register_conventional(&depth_cells.result, sizeof depth_cells.result);
    a.copy = xms_register_conventional(&depth_cells.copy, sizeof depth_cells.copy);
    a.epoch = xms_epoch();
    a.zero_end = xms_resolve_program_end(a.zero);
    a.result_end = xms_resolve_program_end(a.result);
    a.copy_end = xms_resolve_program_end(a.copy);
}

}  // namespace rv
