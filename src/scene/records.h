// records.h - the record formats the geometry and the rasteriser share
//
//   Point3         18 bytes   x, y, z as Real48
//   TextureFrame   54 bytes   axis_s, axis_t, origin (camera space)
//   PolygonRecord  63 bytes   corner_index[4] (int16, 1-based), texture_id (u8),
//                             then the TextureFrame rewritten every frame
//   TextureImage   width (u8), height (u8), width*height colour indices, the
//                  first stored row at the top of the image
//
// The point arrays geometry hands on (a clipped outline) are plain C arrays
// indexed from 0 with a separate count. Scan conversion's own tables (the
// projected points, the edge table, a row's crossings) number from 1 as its
// edge table does, slot 0 unused.
//
// A polygon never has more than MAX_POLYGON_POINTS points: the clip passes'
// work arrays hold that many, and a longer list draws nothing.
#pragma once

#include <cstdint>

#include "scene/real48.h"

namespace rv {

constexpr int MAX_POLYGON_POINTS = 100;

struct Point3 {
    Real48 x, y, z;
};
static_assert(sizeof(Point3) == 18);

struct TextureFrame {
    Point3 axis_s;
    Point3 axis_t;
    Point3 origin;
};
static_assert(sizeof(TextureFrame) == 54);

struct __attribute__((packed)) PolygonRecord {
    int16_t corner_index[4];
    uint8_t texture_id;
    TextureFrame frame;
};
static_assert(sizeof(PolygonRecord) == 63);

// A view of a texture's bytes: the two size bytes and the pixels that follow.
struct TextureImage {
    const uint8_t* bytes;

    uint8_t width() const { return bytes[0]; }
    uint8_t height() const { return bytes[1]; }
    const uint8_t* pixels() const { return bytes + 2; }
};

}  // namespace rv
