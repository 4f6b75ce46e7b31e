// scene_data.h - the built-in room: 12 vertices, 7 quadrilaterals, 3 textures
//
// The constant data lies in one block in declaration order, without gaps:
// checker_texture (102 bytes), dots_texture (102), lettering_texture (642),
// the vertex table (216), the polygon table (441). Only the three run-time
// fields of every polygon record are written, by the texture frames, every
// frame.
#pragma once

#include <cstdint>

#include "scene/records.h"

namespace rv {

constexpr int SCENE_VERTEX_COUNT = 12;
constexpr int SCENE_POLYGON_COUNT = 7;

struct __attribute__((packed)) SceneData {
    uint8_t checker_texture[2 + 10 * 10];
    uint8_t dots_texture[2 + 10 * 10];
    uint8_t lettering_texture[2 + 32 * 20];
    Point3 vertex_table[SCENE_VERTEX_COUNT];
    PolygonRecord polygon_table[SCENE_POLYGON_COUNT];
};
static_assert(sizeof(SceneData) == 102 + 102 + 642 + 216 + 441);

// The block itself; polygon_table is mutable (the frames), the rest is never
// written.
extern SceneData scene_data;

// Puts the polygon run-time fields back to 0.0, as the program image has them.
void reset_scene_data();

// Texture selected by texture_id 1, 2 or 3; nullptr for any other value.
const uint8_t* texture_for_id(uint8_t texture_id);

}  // namespace rv
