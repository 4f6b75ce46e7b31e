// program_state.cpp - the program state's storage
#include "scene/program_state.h"

namespace rv {

Real48 scale_x;
Real48 scale_y;
CameraState camera;
int16_t centre_x;
int16_t centre_y;
uint8_t* back_buffer;
const Point3* world_vertices;
Point3* camera_vertices;
PolygonRecord* polygons;
int16_t vertex_count;
int16_t polygon_count;
uint16_t depth_handle;
Real48 frame_count;
Real48 start_time;
ShortString key_string;

}  // namespace rv
