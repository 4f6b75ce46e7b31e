// band_draw.h - a frame's polygons drawn by several threads at once, each
// through every polygon in table order over the rows of the strips it takes
//
// Every pixel belongs to one strip, drawn by one thread, so it sees the same
// depth tests in the same order as on one thread and the picture and the
// depth block come out bit for bit the same. A frame is drawn so only when every depth move of it
// would succeed (the handle held, the whole buffer inside its block, the
// cells known to the driver) and no solve observer is set; any other frame,
// and every frame with --threads=1, is drawn on the program's thread alone.
#pragma once

#include <cstdint>

#include "pc/video_modes.h"
#include "scene/records.h"

namespace rv {

// How a frame drawn by n threads deals its rows out: in strips, each drawn
// whole, through every polygon, by one thread. Each thread first draws
// FIRST_STRIPS of its own together, a polygon at a time, so that it has work
// while the polygons are still being queued: those are tall, since a pass
// through the polygons costs the same whatever its rows. Then it takes its
// own others one by one, then any another thread has not begun (the
// processors of one machine need not be equally fast, nor equally free):
// those are short, so that the last one taken ends near the others, and few
// enough that a polygon's setup is not repeated for every row.
constexpr int FIRST_STRIPS = 3;
struct StripPlan {
    int count;                       // 1 to SCREEN_HEIGHT
    int top[SCREEN_HEIGHT + 1];      // strip k's rows: top[k] to top[k + 1] - 1
};
StripPlan plan_strips(int bands);

// Whether the frame about to be drawn is drawn in bands.
bool frame_drawn_in_bands();

// The depth clear of a frame that is then drawn in bands (depth_clear, then
// frame_drawn_in_bands): when it is, the drawing threads are started at
// once, each zeroing the depth rows of a strip as it takes it (so that they
// are in its cache), while this thread does the geometry and queues the
// polygons; true then. False when the frame is drawn on this thread alone, the depth
// buffer cleared.
bool depth_clear_and_begin_bands();

// The same start for a frame whose depth buffer was cleared already:
// the threads wake while this thread queues the polygons.
void begin_bands();

// Keeps a copy of one polygon for the frame's bands (a PolygonDrawer).
void queue_polygon(const TextureFrame& frame, uint8_t count, const Point3* points,
                   const TextureImage& texture);

// Draws the polygons queued, in bands, and empties the queue; after
// depth_clear_and_begin_bands or begin_bands, always. Afterwards the
// solve counter has every thread's solves added, and the move block, the
// depth cells and the driver's status are as the frame's last depth move on
// one thread would have left them. A run-time error is the one that comes
// first in (polygon, row, column) order.
void draw_queued_polygons();

}  // namespace rv
