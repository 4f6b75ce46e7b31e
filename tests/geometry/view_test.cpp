// view_test.cpp - the view's angle and tangent, its volume's planes and the
// projection scales
#include "geometry/view.h"

#include "geometry_fixture.h"
#include "scene/program_state.h"
#include "support/extended_helpers.h"

namespace rv {

using test::ext;
namespace {

TEST(ViewVolume, AngleAndTangentAreTheStoredValues)
{
    // The store rule applied to the nearest 80-bit pi/3.
    EXPECT_EQ(PI_OVER_3, N(ext(0x1.0c152382d7365846p+0L)));
    EXPECT_NEAR(double(W(PI_OVER_3)), 1.0471975511973142, 1e-16);
    const Real48 t = tangent(PI_OVER_3);
    EXPECT_NEAR(double(W(t)), 1.7320508075717953, 1e-15);
    // The rounded angle shows in the twelfth digit.
    EXPECT_GT(double(W(t) - square_root(3.0)), 2e-12);
    EXPECT_EQ(tangent(N(0)), N(0));
    EXPECT_NEAR(double(W(tangent(N(ext(0x1.921fb54442d1846ap-1L))))), 1.0, 1e-11);  // pi/4
    EXPECT_NEAR(double(W(tangent(N(-0.5)))), -0.54630248984379051, 1e-11);
}

TEST(ViewVolume, FivePlanesInTheirOrder)
{
    const Real48 t = tangent(PI_OVER_3);
    Real48 minus_t = t;
    minus_t.b[5] ^= 0x80;
    const Real48 Z{}, ONE = N(1), MINUS_ONE = N(-1);
    const ClipPlane expected[VIEW_PLANE_COUNT] = {
        {ONE, Z, t, Z, false},
        {ONE, Z, minus_t, Z, true},
        {Z, ONE, t, Z, false},
        {Z, ONE, minus_t, Z, true},
        {Z, Z, ONE, MINUS_ONE, false},
    };
    const ClipPlane* planes = view_planes();
    for (int i = 0; i < VIEW_PLANE_COUNT; ++i) {
        EXPECT_EQ(planes[i].a, expected[i].a) << i;
        EXPECT_EQ(planes[i].b, expected[i].b) << i;
        EXPECT_EQ(planes[i].c, expected[i].c) << i;
        EXPECT_EQ(planes[i].d, expected[i].d) << i;
        EXPECT_EQ(planes[i].keep_negative, expected[i].keep_negative) << i;
    }
    EXPECT_EQ(W(minus_t), -W(t));
}

// The start-up's scales, byte for byte as the arithmetic model stores them
// (tools/model/scene.py: SCALE_X and SCALE_Y).
TEST(ViewVolume, ProjectionScalesFromTheScreenCentre)
{
    view.centre_x = 160;
    view.centre_y = 100;
    set_projection_scales();
    EXPECT_EQ(view.scale_x, (Real48{{0x87, 0xA1, 0xB7, 0x88, 0xC0, 0x38}}));
    EXPECT_EQ(view.scale_y, (Real48{{0x86, 0x89, 0xE5, 0xAA, 0xF0, 0x66}}));
    // A centre of its own scales by the same tangent.
    view.centre_x = 1;
    view.centre_y = 0;
    set_projection_scales();
    EXPECT_EQ(view.scale_x, N(1.0 / W(tangent(PI_OVER_3))));
    EXPECT_EQ(view.scale_y, Real48{});
    view.centre_x = 160;
    view.centre_y = 100;
    set_projection_scales();
}

}  // namespace
}  // namespace rv
