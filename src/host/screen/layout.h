// layout.h - where a screen goes in a window or on a canvas: the 4:3
// placement, its scaling, the text cursor and its blink
#pragma once

namespace rv {

struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The place of a picture `source_width` pixels wide (a multiple of 4) shown at
// the 4:3 proportions of the PC's monitor, in an output of out_w x out_h
// pixels: the largest whole multiple k of the source width that fits, with a
// height of 3/4 of that width, centred (the rest stays black). Every source
// column is then exactly k output columns; the rows, 1.2 k tall in mode 13h,
// alternate between the two nearest whole heights. An output too small for
// k = 1 gets the largest 4:3 rectangle that fits, never less than 1 x 1.
ViewRect fit_4_3(int source_width, int out_w, int out_h);

// The largest 4:3 rectangle in an output of out_w x out_h, centred; never
// less than 1 x 1.
ViewRect fit_4_3_area(int out_w, int out_h);

// How a picture is enlarged to its place in the window.
enum class ScaleMode {
    SHARP,    // whole multiples by repeating pixels, then smoothly to the 4:3 area
    INTEGER,  // whole multiples of the width only (fit_4_3), pixels repeated
    NEAREST,  // repeating pixels straight to the 4:3 area
};

struct ScalePlan {
    ViewRect view;          // where the picture goes
    int prescaled_w = 0;    // SHARP: the size the source is first enlarged to
    int prescaled_h = 0;    // by whole multiples (0 when it is not)
    bool smooth = false;    // the last step filters linearly
};

// For a source of source_w x source_h pixels (320 x 200, 720 x 400) shown
// 4:3. SHARP enlarges each axis by the largest whole factor that does not
// pass the area (at least 1), then filters the rest of the way; when that
// factor fills an axis exactly, that axis stays crisp.
ScalePlan plan_scaling(ScaleMode mode, int source_w, int source_h, int out_w, int out_h);

// The text cursor of the 80 x 25 screen, drawn in the window: the cursor
// underline of scan lines 13 and 14 of the 16 of the cell at (row, column)
// of the text picture placed at view.
ViewRect text_cursor_rect(const ViewRect& view, int row, int column);

// Whether the blinking cursor is lit at this time: it changes every 8 of the
// 70 Hz text-mode frames.
bool cursor_lit(unsigned long long milliseconds);
// Milliseconds from `milliseconds` until the cursor next changes.
unsigned cursor_next_change(unsigned long long milliseconds);

}  // namespace rv
