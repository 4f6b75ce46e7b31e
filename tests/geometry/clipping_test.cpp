// clipping_test.cpp - the plane side and intersection against the view
// volume's planes, and the clip passes' emission order
#include "geometry/clipping.h"

#include <string>
#include <vector>

#include "geometry/view.h"
#include "geometry_fixture.h"
#include "support/extended_helpers.h"

namespace rv {

using test::ext;
using test::scaled;
namespace {

// Tests clipping in three layers: which side of a plane a point lies on, where a segment meets a
// plane, and what one clip pass emits. The side rule is strict, so a point exactly on a plane is
// outside. Expected crossings in the pass tests come from plane_intersect itself through cut(), so
// those tests judge order and direction, not arithmetic. Outputs are preset to sentinel() to
// reveal unwritten slots. The enumerators index view_planes() and must keep its order.
enum Plane { LEFT, RIGHT, TOP, BOTTOM, NEAR };

// The left plane is x + t*z = 0, so its z coefficient is the slope t: at depth z the view spans
// -t*z to t*z.
Real48 view_t() { return view_planes()[LEFT].c; }

struct SideCase {
    const char* name;
    Point3 p;
    bool inside[VIEW_PLANE_COUNT];
};

TEST(ViewVolume, SideOfEachPlane)
{
    const extended t = W(view_t());
    // The on-plane points use t times a power of two, which narrows without rounding, so f is
    // exactly 0: on the right plane at z = 2, 2t - 2t. Negative y is up, hence -4t for the top.
    const SideCase cases[] = {
        {"straight ahead", P(0, 0, 1.5), {true, true, true, true, true}},
        {"on the near plane", P(0, 0, 1), {true, true, true, true, false}},
        {"on the right plane", P(2 * t, 0, 2), {true, false, true, true, true}},
        {"on the left plane", P(-2 * t, 0, 2), {false, true, true, true, true}},
        {"on the top plane", P(0, -4 * t, 4), {true, true, false, true, true}},
        {"on the bottom plane", P(0, 4 * t, 4), {true, true, true, false, true}},
        {"at the viewer", P(0, 0, 0), {false, false, false, false, false}},
        {"behind", P(ext(0.1L), -ext(0.1L), -2), {false, false, false, false, false}},
        {"below and right", P(8, 9, 2), {true, false, true, false, true}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < VIEW_PLANE_COUNT; ++i)
            EXPECT_EQ(plane_side(c.p, view_planes()[i]), c.inside[i]) << c.name << " plane " << i;
}

// The partial sums stay in the working format: 1 + 2^-50 would be 1 in the
// 6-byte one, and f would come out 0.
TEST(PlaneSide, SumStaysInTheWorkingFormat)
{
    // At (1, 1, 0) the sum is 1 + 2^-50 - 1 = 2^-50, just positive; at (1, -1, 0) it is -2^-50,
    // which only the flipped plane keeps.
    const ClipPlane plane = {N(1), N(scaled(1, -50)), N(0), N(-1), false};
    EXPECT_TRUE(plane_side(P(1, 1, 0), plane));
    const ClipPlane flipped = {N(1), N(scaled(1, -50)), N(0), N(-1), true};
    EXPECT_FALSE(plane_side(P(1, 1, 0), flipped));
    EXPECT_TRUE(plane_side(P(1, -1, 0), flipped));
}

TEST(PlaneIntersect, MeetsTheNearPlaneOnTheSegment)
{
    Point3 out = sentinel();
    plane_intersect(P(0.5, -0.25, 3), P(-0.5, 0.75, -1), view_planes()[NEAR], out);
    // t = 2/4 exactly: the midpoint.
    expect_same(out, P(0, 0.25, 1));

    const Point3 a = P(ext(0.3L), ext(0.7L), ext(2.2L)), b = P(-ext(0.9L), ext(0.1L), ext(0.4L));
    plane_intersect(a, b, view_planes()[NEAR], out);
    EXPECT_NEAR(double(W(out.z)), 1.0, 1e-11);
    // Repeats the expected rounding: the differences and t are each narrowed, while the last
    // product and sum stay wide until one final narrowing. An extra or missing narrowing could
    // change the last bits.
    const Real48 dx = N(W(b.x) - W(a.x)), dz = N(W(b.z) - W(a.z));
    const Real48 t = N((-(W(a.z) - 1)) / W(dz));
    EXPECT_EQ(out.x, N(W(dx) * W(t) + W(a.x)));
}

TEST(PlaneIntersect, ParallelAfterRoundingLeavesTheSlot)
{
    // The denominator is the plane's normal times the difference of the points. Along the left
    // plane dx = -t and dz = 1 give -t + t = 0.
    const struct {
        const char* name;
        Point3 p1, p2;
        int plane;
    } cases[] = {
        {"same point", P(ext(0.2L), ext(0.3L), 2), P(ext(0.2L), ext(0.3L), 2), NEAR},
        {"parallel to near", P(0, 0, 2), P(5, -3, 2), NEAR},
        {"along the left plane", P(0, 0, 1), P(-W(view_t()), 5, 2), LEFT},
    };
    for (const auto& c : cases) {
        Point3 out = sentinel();
        plane_intersect(c.p1, c.p2, view_planes()[c.plane], out);
        expect_same(out, sentinel(), c.name);
    }
}

struct ClipCase {
    const char* name;
    std::vector<Point3> in;
    ClipPlane plane;
    std::vector<Point3> expected;
};

// Returns the counted slots, including those the pass counted but did not write, which still hold
// the sentinel.
std::vector<Point3> run_clip(const std::vector<Point3>& in, const ClipPlane& plane)
{
    Point3 out[64];
    for (auto& p : out) p = sentinel();
    int16_t count = -99;
    clip_polygon(int16_t(in.size()), in.data(), plane, out, count);
    // Each inside point emits itself and each change of side one crossing, so alternating sides
    // give the most: 2 + 4 = 6 for four points.
    EXPECT_LE(count, int16_t(3 * in.size() / 2));
    return std::vector<Point3>(out, out + (count > 0 ? count : 0));
}

Point3 cut(const Point3& p1, const Point3& p2, const ClipPlane& plane)
{
    Point3 out = sentinel();
    plane_intersect(p1, p2, plane, out);
    return out;
}

void expect_points(const std::vector<Point3>& got, const std::vector<Point3>& want,
                   const std::string& name)
{
    // A mismatch returns from this helper only, so the indexing below stays in range and the
    // caller goes on to its next case.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) expect_same(got[i], want[i], name + " #" + std::to_string(i));
}

TEST(ClipPolygon, EmissionOrder)
{
    const ClipPlane near = view_planes()[NEAR];
    const ClipPlane left = view_planes()[LEFT];
    // Corners 1 and 2 in, 3 and 4 out.
    const Point3 a1 = P(-ext(0.3L), ext(0.2L), ext(2.1L)), a2 = P(ext(0.4L), ext(0.2L), ext(2.3L)),
                 a3 = P(-ext(9.1L), ext(0.3L), ext(1.7L)),
                 a4 = P(-ext(9.7L), ext(0.1L), ext(1.9L));
    // Corner 1 out, the others in.
    const Point3 b1 = P(-ext(9.3L), ext(0.1L), ext(1.9L)), b2 = P(ext(0.3L), ext(0.2L), ext(2.1L)),
                 b3 = P(0.5, ext(0.3L), ext(2.7L)),
                 b4 = P(-ext(0.2L), ext(0.1L), ext(2.2L));
    // Alternating in, out, in, out: the most a pass can emit.
    const Point3 z1 = P(0, 0, 3), z2 = P(ext(0.1L), 0, ext(0.2L)), z3 = P(ext(0.3L), ext(0.1L), 2.5),
                 z4 = P(ext(0.2L), ext(0.2L), -1);
    // A corner is emitted if inside, after the crossing of the edge leading to it if the sides
    // differ; the closing edge comes last. So "first out" begins with the crossing on edge 1-2 and
    // ends with that on edge 1-4.
    const ClipCase cases[] = {
        {"inside unchanged", {a1, a2, b3, b4}, left, {a1, a2, b3, b4}},
        {"all outside", {a3, a4, b1}, left, {}},
        {"one point in", {a1}, left, {a1}},
        {"one point out", {a3}, left, {}},
        {"two in two out", {a1, a2, a3, a4}, left, {a1, a2, cut(a2, a3, left), cut(a1, a4, left)}},
        {"first out", {b1, b2, b3, b4}, left,
         {cut(b1, b2, left), b2, b3, b4, cut(b1, b4, left)}},
        {"zigzag", {z1, z2, z3, z4}, near,
         {z1, cut(z1, z2, near), cut(z2, z3, near), z3, cut(z3, z4, near), cut(z1, z4, near)}},
        {"lying in the plane", {P(0, 0, 1), P(1, 0, 1), P(1, 1, 1)}, near, {}},
    };
    for (const auto& c : cases) expect_points(run_clip(c.in, c.plane), c.expected, c.name);

    // The closing edge is measured from corner 1; from corner 4 the bits differ
    // for these squares, so the order is really seen.
    EXPECT_FALSE(same(cut(a1, a4, left), cut(a4, a1, left)));
    EXPECT_FALSE(same(cut(b1, b4, left), cut(b4, b1, left)));
}

// f = 0 is outside: an edge from inside to the plane emits the crossing, which
// is the on-plane point again up to rounding; between two on-plane points
// nothing is emitted.
TEST(ClipPolygon, OnPlanePointsCountAsOutside)
{
    const ClipPlane right = view_planes()[RIGHT];
    const extended t = W(view_t());
    const Point3 in1 = P(0, 0, 2), in2 = P(0, 1, 3), on3 = P(4 * t, 1, 4), on4 = P(2 * t, 0, 2);
    ClipPlane other_way = right;
    other_way.keep_negative = false;
    // Being outside in both orientations proves that f is exactly 0, not a tiny value of either
    // sign.
    for (const Point3& on : {on3, on4}) {
        ASSERT_FALSE(plane_side(on, right));
        ASSERT_FALSE(plane_side(on, other_way));
    }
    const std::vector<Point3> got = run_clip({in1, in2, on3, on4}, right);
    ASSERT_EQ(got.size(), 4u);
    expect_same(got[0], in1);
    expect_same(got[1], in2);
    for (int k : {2, 3}) {
        const Point3& want = k == 2 ? on3 : on4;
        EXPECT_NEAR(double(W(got[k].x)), double(W(want.x)), 1e-11) << k;
        EXPECT_NEAR(double(W(got[k].y)), double(W(want.y)), 1e-11) << k;
        EXPECT_NEAR(double(W(got[k].z)), double(W(want.z)), 1e-11) << k;
    }
    expect_same(got[2], cut(in2, on3, right));
    expect_same(got[3], cut(in1, on4, right));
}

// Two points on different sides whose difference underflows the 6-byte
// format: the denominator is 0, both crossings leave their slots as they were,
// yet each is counted.
TEST(ClipPolygon, ZeroDenominatorSlotIsCountedButNotWritten)
{
    // 2^-128 is the smallest positive 6-byte value. The x difference is half of it and narrows to
    // 0, yet plane_side sums without narrowing and sees 2^-129 for p1 and 0 for p2.
    const extended tiny = scaled(1, -128);
    const ClipPlane plane = {N(1), N(0), N(0), N(-tiny), false};
    const Point3 p1 = P(1.5 * tiny, 0, 0), p2 = P(tiny, 0, 0);
    ASSERT_TRUE(plane_side(p1, plane));
    ASSERT_FALSE(plane_side(p2, plane));
    // With two points, the edge between them and the closing edge are the same pair, so two
    // untouched slots follow p1.
    expect_points(run_clip({p1, p2}, plane), {p1, sentinel(), sentinel()}, "underflowed edge");
}

TEST(ClipPolygon, EmptyInputGivesNothing)
{
    // This point is inside the near plane, so reading it despite the zero count would show in the
    // output.
    Point3 in[1] = {P(0, 0, 2)};
    Point3 out[1] = {sentinel()};
    int16_t count = 5;
    clip_polygon(0, in, view_planes()[NEAR], out, count);
    EXPECT_EQ(count, 0);
    expect_same(out[0], sentinel());
}

}  // namespace
}  // namespace rv
