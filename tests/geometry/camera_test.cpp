// camera_test.cpp - the camera transform: rest, translation, turns, and every
// vertex against the model's bytes
#include "geometry/camera.h"

#include <iterator>
#include <string>

#include "geometry_fixture.h"
#include "scene/sine_cosine.h"
#include "support/extended_helpers.h"

namespace rv {

using test::ext;
using test::two_to;
namespace {

// Each of the pair on its own, as the transform's sin_cos_ext must give it.
extended sin_ext(extended a) { return from_ext_bits(sin_bits(to_ext_bits(a))); }
// Works on the bit pattern in and out, so the result keeps the full 64-bit significand and never
// passes through a Real48.
extended cos_ext(extended a) { return from_ext_bits(cos_bits(to_ext_bits(a))); }

using CameraTransform = SceneTest;

// No pose is set here, so the test rests on the fixture's camera having zero angles and offsets.
// Sine 0 and cosine 1 then leave each coordinate as it was, and narrowing a value that came from a
// Real48 changes nothing, so the match can be exact.
TEST_F(CameraTransform, AtRestEveryVertexIsItsWorldVertex)
{
    transform_vertices(camera, scene_tables);
    for (int i = 0; i < SCENE_VERTEX_COUNT; ++i)
        expect_same(scene_tables.camera_vertices[i], scene_tables.world_vertices[i], "vertex " + std::to_string(i + 1));
}

struct TranslationCase {
    const char* name;
    Point3 world;
    extended cam_x, cam_y, cam_z;
    Point3 expected;
};

// Both angles 0.0: each coordinate is its sum, rounded once by the store rule
// (a tie goes away from zero, anything below the first dropped bit is lost).
TEST_F(CameraTransform, TranslationOnlyIsOneRoundedSumPerAxis)
{
    // A Real48 keeps 40 significant bits, so next to 1.0 its step is 2^-39. Adding 2^-40 is
    // exactly half a step and goes up to 1 + 2^-39; adding 2^-41 leaves the first dropped bit 0,
    // so 1.0 comes back. The -1.0 entry checks the same on the negative side.
    const TranslationCase cases[] = {
        {"exact sums", P(1.5, -2.25, 5.0), 0.25, 0.5, -3.0, P(1.75, -1.75, 2.0)},
        {"each axis its own variable", P(0, 0, 0), 1.0, 2.0, 4.0, P(1.0, 2.0, 4.0)},
        {"tie rounds up", P(1.0, 1.0, 1.0), two_to(-40), two_to(-40), two_to(-40),
         P(1.0 + two_to(-39), 1.0 + two_to(-39), 1.0 + two_to(-39))},
        {"below half an ulp is dropped", P(1.0, -1.0, 1.0), two_to(-41), -two_to(-41),
         two_to(-45), P(1.0, -1.0, 1.0)},
        {"cancels to zero", P(-ext(1.7L), ext(1.7L), -5.0), 0, 0, 0, P(-ext(1.7L), ext(1.7L), -5.0)},
    };
    // The one-entry world array lives for a single pass, so the table pointer is set again on
    // every pass. Pitch and yaw are left alone, which keeps both turns out of the sums.
    for (const auto& c : cases) {
        Point3 world[1] = {c.world};
        scene_tables.world_vertices = world;
        scene_tables.vertex_count = 1;
        camera.cam_x = N(c.cam_x);
        camera.cam_y = N(c.cam_y);
        camera.cam_z = N(c.cam_z);
        transform_vertices(camera, scene_tables);
        expect_same(scene_tables.camera_vertices[0], c.expected, c.name);
    }
}

// With pitch 0.0 the y row of both turns is the identity, whatever yaw is.
TEST_F(CameraTransform, NoPitchKeepsTranslatedYExactly)
{
    // 40.0 is more than six full turns, so angles well outside one turn are covered too. Yaw mixes
    // only x and z, hence y is compared for equality and not within a tolerance.
    const extended yaws[] = {ext(0.3L), -ext(1.1L), 2.5, 40.0};
    camera.cam_x = N(ext(0.2L));
    camera.cam_y = N(-ext(0.6L));
    camera.cam_z = N(ext(1.4L));
    for (extended yaw : yaws) {
        camera.yaw = N(yaw);
        transform_vertices(camera, scene_tables);
        for (int i = 0; i < SCENE_VERTEX_COUNT; ++i)
            EXPECT_EQ(scene_tables.camera_vertices[i].y, N(W(scene_tables.world_vertices[i].y) + W(camera.cam_y)))
                << "yaw " << double(yaw) << " vertex " << i + 1;
    }
}

// The expected coordinates stay in the working format because they are compared within a
// tolerance, unlike the Point3 of TranslationCase, which must match exactly.
struct TurnCase {
    const char* name;
    extended pitch, yaw;
    Point3 world;
    extended x, y, z;
};

// Pitch turns first (about x), then yaw (about the camera's vertical axis).
TEST_F(CameraTransform, QuarterAndHalfTurnsMoveAxesWhereExpected)
{
    // Narrowing to a Real48 moves this angle by at most 2^-40, about 9e-13. A point 5 units away
    // then lands within about 5e-12 of its axis, well inside the 1e-10 allowed below.
    const extended QUARTER = ext(0x1.921fb54442d1846ap+0L);  // nearest pi/2
    // The "pitch then yaw" row fixes the order of the turns: pitch takes (0, 1, 0) to (0, 0, 1),
    // and yaw takes that to (1, 0, 0). With yaw first the point would stay put and pitch would
    // leave it at (0, 0, 1).
    const TurnCase cases[] = {
        {"yaw quarter: ahead goes right", 0, QUARTER, P(0, 0, 5), 5, 0, 0},
        {"yaw quarter: right goes behind", 0, QUARTER, P(1, 0, 0), 0, 0, -1},
        {"pitch quarter: ahead goes up", QUARTER, 0, P(0, 0, 5), 0, -5, 0},
        {"pitch half: down goes up", 2 * QUARTER, 0, P(0, 1, 0), 0, -1, 0},
        {"pitch then yaw", QUARTER, QUARTER, P(0, 1, 0), 1, 0, 0},
        {"negative yaw: ahead goes left", 0, -QUARTER, P(0, 0, 2), -2, 0, 0},
    };
    for (const auto& c : cases) {
        Point3 world[1] = {c.world};
        scene_tables.world_vertices = world;
        scene_tables.vertex_count = 1;
        camera.pitch = N(c.pitch);
        camera.yaw = N(c.yaw);
        transform_vertices(camera, scene_tables);
        const Point3& v = scene_tables.camera_vertices[0];
        EXPECT_NEAR(double(W(v.x)), double(c.x), 1e-10) << c.name;
        EXPECT_NEAR(double(W(v.y)), double(c.y), 1e-10) << c.name;
        EXPECT_NEAR(double(W(v.z)), double(c.z), 1e-10) << c.name;
    }
}

struct GoldenVertices {
    uint64_t pose[5];
    uint64_t vertices[SCENE_VERTEX_COUNT][3];
};
#include "camera_golden.inc"

// Every vertex bit for bit as the model stores it: each value narrowed where
// it is stored, the sines and cosines never narrowed, each turn reading the
// coordinates it has not yet overwritten.
TEST_F(CameraTransform, GeneralPoseGivesTheModelsVerticesBitForBit)
{
    // Columns are pitch, yaw, cam_x, cam_y, cam_z. The last row has no translation and angles of
    // more than one turn, so it tests the turns alone.
    const extended poses[][5] = {
        {ext(0.35L), -ext(0.8L), ext(0.2L), -ext(0.4L), ext(1.6L)},
        {-ext(1.3L), ext(2.9L), -1.0, ext(0.6L), -ext(2.2L)},
        {12.0, -30.5, 0.0, 0.0, 0.0},
    };
    // Poses and golden rows are paired by index, so a pose added to one table needs its row in the
    // other.
    static_assert(std::size(poses) == std::size(GOLDEN_VERTICES));
    for (size_t k = 0; k < std::size(poses); ++k) {
        const auto& pose = poses[k];
        camera.pitch = N(pose[0]);
        camera.yaw = N(pose[1]);
        camera.cam_x = N(pose[2]);
        camera.cam_y = N(pose[3]);
        camera.cam_z = N(pose[4]);
        // Checks the narrowed inputs first and stops the test if they differ, so a vertex mismatch
        // further down points at the transform and not at the pose.
        ASSERT_TRUE(camera_is(camera, GOLDEN_VERTICES[k].pose)) << "pose " << k;
        transform_vertices(camera, scene_tables);
        for (int i = 0; i < SCENE_VERTEX_COUNT; ++i)
            expect_same(scene_tables.camera_vertices[i], golden_point(GOLDEN_VERTICES[k].vertices[i]),
                        "pitch " + std::to_string(double(pose[0])) + " vertex " +
                            std::to_string(i + 1));
    }
}

// Against the matrix form R_yaw * R_pitch * (w + t): a rigid motion, so
// distances from the viewer are kept.
TEST_F(CameraTransform, IsTheRotationOfTheTranslatedPoint)
{
    camera.pitch = N(ext(0.6L));
    camera.yaw = N(-ext(2.1L));
    camera.cam_x = N(ext(0.4L));
    camera.cam_y = N(ext(0.2L));
    camera.cam_z = N(-ext(1.2L));
    transform_vertices(camera, scene_tables);
    // The sines come from the stored, narrowed angles, because those are what the transform reads;
    // the unrounded literals would describe a slightly different rotation.
    const extended sp = sin_ext(W(camera.pitch)), cp = cos_ext(W(camera.pitch));
    const extended sy = sin_ext(W(camera.yaw)), cy = cos_ext(W(camera.yaw));
    for (int i = 0; i < SCENE_VERTEX_COUNT; ++i) {
        const Point3& w = scene_tables.world_vertices[i];
        const extended tx = W(w.x) + W(camera.cam_x);
        const extended ty = W(w.y) + W(camera.cam_y);
        const extended tz = W(w.z) + W(camera.cam_z);
        // These intermediates are not narrowed as the transform's stored ones are, so the results
        // agree closely but not bit for bit. Yaw leaves y alone, so py is already the final y.
        const extended py = cp * ty - sp * tz, pz = sp * ty + cp * tz;
        // Both results use the old tx; feeding the new x into z would no longer be a rotation.
        const extended x = cy * tx + sy * pz, z = -sy * tx + cy * pz;
        const Point3& v = scene_tables.camera_vertices[i];
        EXPECT_NEAR(double(W(v.x)), double(x), 1e-10) << i + 1;
        EXPECT_NEAR(double(W(v.y)), double(py), 1e-10) << i + 1;
        EXPECT_NEAR(double(W(v.z)), double(z), 1e-10) << i + 1;
        EXPECT_NEAR(double(length_of(v)), double(square_root(tx * tx + ty * ty + tz * tz)), 1e-10);
    }
}

TEST_F(CameraTransform, WritesExactlyVertexCountEntries)
{
    const int16_t counts[] = {0, -1, 3};
    for (int16_t count : counts) {
        // Refilled on every pass so that entries written for one count cannot pass for entries
        // written for the next.
        for (auto& v : view_) v = sentinel();
        scene_tables.vertex_count = count;
        camera.cam_x = N(0.5);
        transform_vertices(camera, scene_tables);
        // A negative count must behave like zero. With 3, entries 0 to 2 must differ from the
        // sentinel and those from 3 on must still equal it.
        const int written = count > 0 ? count : 0;
        for (int i = 0; i < SCENE_VERTEX_COUNT; ++i)
            EXPECT_EQ(same(view_[i], sentinel()), i >= written)
                << "count " << count << " entry " << i;
    }
}

TEST_F(CameraTransform, WorldTableIsNotChanged)
{
    // A copy by value, taken before the call; a reference would compare the table with itself.
    const SceneData before = scene_data;
    camera.pitch = N(ext(0.4L));
    camera.yaw = N(1.0);
    camera.cam_z = N(-ext(0.2L));
    transform_vertices(camera, scene_tables);
    for (int i = 0; i < SCENE_VERTEX_COUNT; ++i)
        expect_same(scene_data.vertex_table[i], before.vertex_table[i]);
}

}  // namespace
}  // namespace rv
