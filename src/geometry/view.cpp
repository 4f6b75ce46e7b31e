// view.cpp - the view's angle, its volume's planes and the projection scales
#include "geometry/view.h"

#include "scene/program_state.h"
#include "scene/sine_cosine.h"

namespace rv {

// 1.0471975511973142 as the store rule gives it.
const Real48 PI_OVER_3 = {{0x81, 0x6C, 0xC1, 0x91, 0x0A, 0x06}};

namespace {

constexpr Real48 ZERO = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
constexpr Real48 ONE = {{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}};
constexpr Real48 MINUS_ONE = {{0x81, 0x00, 0x00, 0x00, 0x00, 0x80}};

Real48 negated(Real48 r)
{
    r.b[5] ^= 0x80;
    return r;
}

struct ViewVolume {
    ClipPlane planes[VIEW_PLANE_COUNT];
};

// Planes 1 to 4 go through the viewer at the screen edges; 5 is z = 1.
ViewVolume make_view_volume()
{
    const Real48 t = tangent(PI_OVER_3);
    const Real48 minus_t = negated(t);
    return {{
        {ONE, ZERO, t, ZERO, false},         // left
        {ONE, ZERO, minus_t, ZERO, true},    // right
        {ZERO, ONE, t, ZERO, false},         // top
        {ZERO, ONE, minus_t, ZERO, true},    // bottom
        {ZERO, ZERO, ONE, MINUS_ONE, false}, // near
    }};
}

}  // namespace

Real48 tangent(Real48 angle)
{
    const ExtendedSineCosine sc = sin_cos_ext(W(angle));
    return N(fdiv(sc.sin_v, sc.cos_v));
}

const ClipPlane* view_planes()
{
    static const ViewVolume volume = make_view_volume();
    return volume.planes;
}

void set_projection_scales()
{
    // The integers convert exactly; one division in the working format, then
    // the store narrows.
    const Real48 t = tangent(PI_OVER_3);
    view.scale_x = N(fdiv(extended(view.centre_x), W(t)));
    view.scale_y = N(fdiv(extended(view.centre_y), W(t)));
}

}  // namespace rv
