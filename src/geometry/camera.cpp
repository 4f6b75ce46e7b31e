// camera.cpp - the world vertices turned and moved into camera space, each
// coordinate narrowed to 6 bytes as it is stored
#include "geometry/camera.h"

#include "scene/program_state.h"
#include "scene/sine_cosine.h"

namespace rv {

namespace {

void translate(const CameraState& camera, const Point3& w, Point3& v)
{
    v.z = N(W(w.z) + W(camera.cam_z));
    v.x = N(W(w.x) + W(camera.cam_x));
    v.y = N(W(w.y) + W(camera.cam_y));
}

// About the x axis; y0 keeps the stored y so that the new z sees the old one.
void apply_pitch(Point3& v, const ExtendedSineCosine& p)
{
    const Real48 y0 = v.y;
    v.y = N(W(y0) * p.cos_v - W(v.z) * p.sin_v);
    v.z = N(W(y0) * p.sin_v + W(v.z) * p.cos_v);
}

// About the y axis; x0 keeps the stored x so that the new z sees the old one.
void apply_yaw(Point3& v, const ExtendedSineCosine& y)
{
    const Real48 x0 = v.x;
    v.x = N(W(x0) * y.cos_v + W(v.z) * y.sin_v);
    v.z = N((-W(x0)) * y.sin_v + W(v.z) * y.cos_v);
}

}  // namespace

void transform_vertices(const CameraState& camera, const SceneTables& tables)
{
    // The sines and cosines stay in the working format: narrowing them first
    // would move the stored coordinates.
    const ExtendedSineCosine pitch = sin_cos_ext(W(camera.pitch));
    const ExtendedSineCosine yaw = sin_cos_ext(W(camera.yaw));
    for (int i = 0; i < tables.vertex_count; ++i) {
        Point3& v = tables.camera_vertices[i];
        translate(camera, tables.world_vertices[i], v);
        apply_pitch(v, pitch);
        apply_yaw(v, yaw);
    }
}

}  // namespace rv
