// geometry_fixture.h - shared helpers for the geometry tests
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "scene/real48.h"
#include "scene/records.h"
#include "scene/scene_data.h"
#include "scene/program_state.h"
#include "shell/program.h"
#include "support/extended_helpers.h"

namespace rv {

inline void PrintTo(const Real48& r, std::ostream* os)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X (%.17Lg)", r.b[0], r.b[1],
                  r.b[2], r.b[3], r.b[4], r.b[5], test::host(W(r)));
    *os << text;
}

inline void PrintTo(const Point3& p, std::ostream* os)
{
    *os << "(";
    PrintTo(p.x, os);
    *os << ", ";
    PrintTo(p.y, os);
    *os << ", ";
    PrintTo(p.z, os);
    *os << ")";
}

inline bool same(const Point3& a, const Point3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Bit for bit, component by component.
inline void expect_same(const Point3& got, const Point3& want, const std::string& where = "")
{
    EXPECT_EQ(got.x, want.x) << where << " x";
    EXPECT_EQ(got.y, want.y) << where << " y";
    EXPECT_EQ(got.z, want.z) << where << " z";
}

inline Point3 P(extended x, extended y, extended z) { return {N(x), N(y), N(z)}; }

// The golden bytes of tools/model/stepwise_golden.py: each 6-byte real as
// its six bytes, the first the lowest.
inline Real48 golden_real(uint64_t packed)
{
    Real48 r;
    for (int i = 0; i < 6; ++i) r.b[i] = uint8_t(packed >> (8 * i));
    return r;
}

inline Point3 golden_point(const uint64_t (&p)[3])
{
    return {golden_real(p[0]), golden_real(p[1]), golden_real(p[2])};
}

// Whether the camera holds the pose (pitch, yaw, cam_x, cam_y, cam_z) bit for bit.
inline bool camera_is(const CameraState& c, const uint64_t (&pose)[5])
{
    return c.pitch == golden_real(pose[0]) && c.yaw == golden_real(pose[1]) &&
           c.cam_x == golden_real(pose[2]) && c.cam_y == golden_real(pose[3]) &&
           c.cam_z == golden_real(pose[4]);
}

// A point no computation here produces, to see which slots stay unwritten.
inline Point3 sentinel() { return P(7.0, -8.0, 9.0); }

inline extended length_of(const Point3& p)
{
    return square_root(W(p.x) * W(p.x) + W(p.y) * W(p.y) + W(p.z) * W(p.z));
}

// The global scene state as the program has it before the first frame: the
// built-in tables, the camera at rest; put back afterwards.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_camera_ = camera;
        saved_world_ = scene_tables.world_vertices;
        saved_camera_vertices_ = scene_tables.camera_vertices;
        saved_polygons_ = scene_tables.polygons;
        saved_vertex_count_ = scene_tables.vertex_count;
        saved_polygon_count_ = scene_tables.polygon_count;
        ASSERT_TRUE(set_working_precision());
        point_scene_tables(view_);
        camera = CameraState{};
    }

    void TearDown() override
    {
        camera = saved_camera_;
        scene_tables.world_vertices = saved_world_;
        scene_tables.camera_vertices = saved_camera_vertices_;
        scene_tables.polygons = saved_polygons_;
        scene_tables.vertex_count = saved_vertex_count_;
        scene_tables.polygon_count = saved_polygon_count_;
        reset_scene_data();
    }

    Point3 view_[SCENE_VERTEX_COUNT + 4]{};

private:
    CameraState saved_camera_{};
    const Point3* saved_world_ = nullptr;
    Point3* saved_camera_vertices_ = nullptr;
    PolygonRecord* saved_polygons_ = nullptr;
    int16_t saved_vertex_count_ = 0;
    int16_t saved_polygon_count_ = 0;
};

}  // namespace rv
