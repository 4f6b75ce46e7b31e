// span_stages.h - the fast path's row stages, as the driver (span_fast.cpp)
// calls them
//
// Each working format has its own: span_stages_x87.cpp narrows a stage's
// values in two passes over the row, span_stages_soft.cpp evaluates them on
// values taken apart (scene/soft_chain.h) and narrows each pixel's at once.
// The build compiles one of the two. The expressions below are the stages'
// arithmetic on extended values, which both evaluate the same way.
#pragma once

#include <cstdint>

#include "raster/span_fast.h"

namespace rv {

// Narrows x into bits (a double's) and says whether the value was ordinary.
bool narrow_to_bits(extended x, uint64_t& bits);

// The format's own work on column x once its k1 and k2 are stored.
void stage_column(FastPolygon& p, int x);

// The format's own quicker solve of column x (k1, k2 and what stage_column
// stores) where it has one for the column's operands: the same values. False
// leaves the column to solve_column_in_working_format.
bool solve_column_quickly(FastPolygon& p, int x);

// Column x solved as the working format's values throughout, as
// screen_to_plane's column_coefficient makes it (span_fast.cpp).
void solve_column_in_working_format(FastPolygon& p, int x);

// The stages of columns xa..xb of the row at py: m1 and m2, then t, then s,
// then the depth, each reading the stages before it and each able to mark a
// pixel unusual, the row's marks starting from the columns'. A pixel's stages
// read only its own earlier ones, so each format walks the row as suits it:
// the x87 stage by stage, the software format s and the depth together.
void solve_stages(FastPolygon& p, int xa, int xb, extended py);

#if ROOMVIEW_SOFT_WORKING_FORMAT
// The same stages taking no value of the polygon as zero, every operation
// made: what solve_stages leaves out where one is, for the tests to compare.
void solve_stages_without_zeros(FastPolygon& p, int xa, int xb, extended py);
#endif

// m1 = (((A.z*k1)*py + B.z*py) - (A.z*k1)*cy) - cy*B.z, and m2 likewise with
// O.z and k2, as screen_to_plane's row_term makes them: z is B.z or O.z, k
// the column's k1 or k2.
inline extended m_value(const FastPolygon& p, StageValue k, extended py, StageValue z_py,
                        StageValue cy_z)
{
    const extended az_k = p.az * extended(k);
    return ((az_k * py + z_py) - az_k * p.cy) - cy_z;
}

// t = (((SY*A.y)*k2 + SY*O.y) - m2) / ((m1 - (SY*A.y)*k1) - SY*B.y), the row
// condition that screen_to_plane solves, from the stored m1 and m2. A zero
// divisor gives an infinity or not-a-number, which marks the pixel.
inline extended t_value(const FastPolygon& p, int x, extended m1, extended m2)
{
    const extended k1 = p.k1[x];
    const extended k2 = p.k2[x];
    const extended num = (p.sy_ay * k2 + p.sy_oy) - m2;
    const extended den = (m1 - p.sy_ay * k1) - p.sy_by;
    return num / den;
}

// s = t*k1 + k2, from the stored t.
inline extended s_value(const FastPolygon& p, int x, extended t)
{
    return t * extended(p.k1[x]) + extended(p.k2[x]);
}

// The pixel's depth: (A.z*s + B.z*t) + O.z, from the stored s and t.
inline extended depth_value(const FastPolygon& p, extended s, extended t)
{
    return (p.az * s + p.bz * t) + p.oz;
}

}  // namespace rv
