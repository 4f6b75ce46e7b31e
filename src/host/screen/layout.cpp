// layout.cpp - the 4:3 placement, its scaling, the text cursor and its blink
#include "host/screen/layout.h"

#include <algorithm>

#include "host/screen/text_screen.h"
#include "pc/pc.h"

namespace rv {

namespace {

// 8 frames of the 70.086 Hz text mode.
constexpr unsigned CURSOR_HALF_PERIOD_MS = 114;

// Rounds a * b / c to the nearest whole number (non-negative operands).
long long scaled(long long a, long long b, long long c) { return (a * b + c / 2) / c; }

}  // namespace

ViewRect fit_4_3_area(int out_w, int out_h)
{
    ViewRect r;
    if (out_w <= 0 || out_h <= 0) return r;
    r.w = int(std::min<long long>(out_w, scaled(out_h, 4, 3)));
    r.h = int(std::min<long long>(out_h, scaled(r.w, 3, 4)));
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

ViewRect fit_4_3(int source_width, int out_w, int out_h)
{
    if (source_width <= 0 || out_w <= 0 || out_h <= 0) return ViewRect{};
    // k * source_width <= out_w and k * source_width * 3 / 4 <= out_h.
    const long long k = std::min<long long>(out_w / source_width,
                                            4LL * out_h / (3LL * source_width));
    // Too small a window for one whole multiple: the largest 4:3 area.
    if (k < 1) return fit_4_3_area(out_w, out_h);
    ViewRect r;
    r.w = int(k * source_width);
    r.h = int(k * source_width * 3 / 4);
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

ScalePlan plan_scaling(ScaleMode mode, int source_w, int source_h, int out_w, int out_h)
{
    ScalePlan p;
    if (mode == ScaleMode::INTEGER) {
        p.view = fit_4_3(source_w, out_w, out_h);
        return p;
    }
    p.view = fit_4_3_area(out_w, out_h);
    if (mode == ScaleMode::NEAREST || source_w <= 0 || source_h <= 0) return p;
    const int kx = std::max(1, p.view.w / source_w);
    const int ky = std::max(1, p.view.h / source_h);
    p.prescaled_w = kx * source_w;
    p.prescaled_h = ky * source_h;
    p.smooth = p.prescaled_w != p.view.w || p.prescaled_h != p.view.h;
    if (!p.smooth) p.prescaled_w = p.prescaled_h = 0;  // whole multiples fill it: nothing to blend
    return p;
}

ViewRect text_cursor_rect(const ViewRect& view, int row, int column)
{
    constexpr int FIRST_LINE = 13, LAST_LINE = 14;
    // Edges are mapped one by one so that neighbouring cells meet exactly.
    auto map_x = [&](int px) { return view.x + int(scaled(px, view.w, TEXT_PIXEL_WIDTH)); };
    auto map_y = [&](int py) { return view.y + int(scaled(py, view.h, TEXT_PIXEL_HEIGHT)); };
    const int left = column * TEXT_CELL_WIDTH;
    const int top = row * TEXT_CELL_HEIGHT + FIRST_LINE;
    ViewRect r;
    r.x = map_x(left);
    r.y = map_y(top);
    r.w = std::max(map_x(left + TEXT_CELL_WIDTH) - r.x, 1);
    r.h = std::max(map_y(row * TEXT_CELL_HEIGHT + LAST_LINE + 1) - r.y, 1);
    return r;
}

bool cursor_lit(unsigned long long milliseconds)
{
    return (milliseconds / CURSOR_HALF_PERIOD_MS) % 2 == 0;
}

unsigned cursor_next_change(unsigned long long milliseconds)
{
    return unsigned(CURSOR_HALF_PERIOD_MS - milliseconds % CURSOR_HALF_PERIOD_MS);
}

}  // namespace rv
