// scene_data.cpp - the built-in room: textures, vertices and polygons
//
// The block is built at compile time, so the program image holds it exactly as
// laid out here and a fresh copy is at hand to put it back.
#include "scene/scene_data.h"

#include <cstddef>

namespace rv {

namespace {

// The three colours the textures use, from the default palette.
constexpr uint8_t COLOUR_BLUE = 1;
constexpr uint8_t COLOUR_GREEN = 2;
constexpr uint8_t COLOUR_CYAN = 3;
constexpr uint8_t COLOUR_BROWN = 6;

// The lettering, row 0 at the top: '#' is colour 3 on the colour 6
// background. Three lines of a font 5 texels high on rows 1-5, 7-11 and
// 13-17: "voici ma", "jolie", "taniere".
constexpr const char* LETTERING_ART[20] = {
    "................................",
    "...........#.....#..............",
    "...#.#..#.....##.....####...##..",
    "...#.#.#.#.#.#...#...#.#.#.#.#..",
    "...#.#.#.#.#.#...#...#.#.#.#.#..",
    "....#...#..#..##.#...#.#.#..##..",
    "................................",
    "..........#.....#..#............",
    ".............#..#.....##........",
    "..........#.#.#.#..#.###........",
    "........#.#.#.#.#..#.#..........",
    "........##...#..##.#..##........",
    "................................",
    ".....#..........#...............",
    "....###..##.###....##.#.#..##...",
    ".....#..#.#.#.#.#.###.##..###...",
    ".....#..#.#.#.#.#.#...#...#.....",
    ".....##..##.#.#.#..##.#....##...",
    "................................",
    "................................",
};

// The dots, row 0 at the top: 'o' is colour 6 on colour 1.
constexpr const char* DOTS_ART[10] = {
    "....o.....",
    ".o.....o..",
    "...o......",
    ".....o....",
    "......o...",
    "..o..o..o.",
    "..........",
    ".....o....",
    "..o.......",
    "....o..o..",
};

template <size_t N>
constexpr void paint_art(uint8_t (&texture)[N], int width, int height,
                         const char* const* art, char mark, uint8_t ink, uint8_t paper)
{
    texture[0] = uint8_t(width);
    texture[1] = uint8_t(height);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            texture[2 + row * width + col] = art[row][col] == mark ? ink : paper;
}

// Colour 1 in the top-left and bottom-right quarters, colour 2 in the others.
constexpr void paint_checker(uint8_t (&texture)[2 + 10 * 10])
{
    texture[0] = 10;
    texture[1] = 10;
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col)
            texture[2 + row * 10 + col] = (row < 5) == (col < 5) ? COLOUR_BLUE : COLOUR_GREEN;
}

constexpr Real48 bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5)
{
    return Real48{{b0, b1, b2, b3, b4, b5}};
}

// Each coordinate is the 6-byte value nearest the decimal.
constexpr Real48 PLUS_1_7 = bytes(0x81, 0x9A, 0x99, 0x99, 0x99, 0x59);   // 1.7000000000007
constexpr Real48 MINUS_1_7 = bytes(0x81, 0x9A, 0x99, 0x99, 0x99, 0xD9);  // -1.7000000000007
constexpr Real48 PLUS_0_3 = bytes(0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19);   // 0.3000000000002
constexpr Real48 PLUS_2 = bytes(0x82, 0x00, 0x00, 0x00, 0x00, 0x00);
constexpr Real48 PLUS_5 = bytes(0x83, 0x00, 0x00, 0x00, 0x00, 0x20);
constexpr Real48 MINUS_5 = bytes(0x83, 0x00, 0x00, 0x00, 0x00, 0xA0);

constexpr Point3 VERTICES[SCENE_VERTEX_COUNT] = {
    {MINUS_1_7, PLUS_1_7, MINUS_5},   //  1
    {PLUS_1_7, PLUS_1_7, MINUS_5},    //  2
    {MINUS_1_7, PLUS_1_7, PLUS_2},    //  3
    {PLUS_1_7, PLUS_1_7, PLUS_2},     //  4
    {MINUS_1_7, PLUS_0_3, PLUS_5},    //  5
    {PLUS_1_7, PLUS_0_3, PLUS_5},     //  6
    {MINUS_1_7, MINUS_1_7, PLUS_5},   //  7
    {PLUS_1_7, MINUS_1_7, PLUS_5},    //  8
    {MINUS_1_7, MINUS_1_7, MINUS_5},  //  9
    {PLUS_1_7, MINUS_1_7, MINUS_5},   // 10
    {MINUS_1_7, PLUS_1_7, PLUS_5},    // 11
    {PLUS_1_7, PLUS_1_7, PLUS_5},     // 12
};

struct PolygonSpec {
    int16_t corners[4];
    uint8_t texture_id;
};

constexpr PolygonSpec POLYGONS[SCENE_POLYGON_COUNT] = {
    {{1, 2, 3, 4}, 1},    // floor
    {{3, 4, 5, 6}, 1},    // ramp
    {{5, 6, 7, 8}, 2},    // far wall with the lettering
    {{7, 8, 9, 10}, 1},   // ceiling
    {{1, 11, 9, 7}, 3},   // left wall
    {{2, 12, 10, 8}, 3},  // right wall
    {{1, 2, 9, 10}, 1},   // near wall
};

constexpr SceneData build_scene_data()
{
    SceneData d{};
    paint_checker(d.checker_texture);
    paint_art(d.dots_texture, 10, 10, DOTS_ART, 'o', COLOUR_BROWN, COLOUR_BLUE);
    paint_art(d.lettering_texture, 32, 20, LETTERING_ART, '#', COLOUR_CYAN, COLOUR_BROWN);
    for (int v = 0; v < SCENE_VERTEX_COUNT; ++v) d.vertex_table[v] = VERTICES[v];
    for (int p = 0; p < SCENE_POLYGON_COUNT; ++p) {
        PolygonRecord& r = d.polygon_table[p];
        for (int k = 0; k < 4; ++k) r.corner_index[k] = POLYGONS[p].corners[k];
        r.texture_id = POLYGONS[p].texture_id;
        r.frame = TextureFrame{};  // run-time fields start at 0.0
    }
    return d;
}

constexpr SceneData PRISTINE_SCENE = build_scene_data();

}  // namespace

constinit SceneData scene_data = PRISTINE_SCENE;

void reset_scene_data()
{
    scene_data = PRISTINE_SCENE;
}

const uint8_t* texture_for_id(uint8_t texture_id)
{
    switch (texture_id) {
    case 1: return scene_data.checker_texture;
    case 2: return scene_data.lettering_texture;
    case 3: return scene_data.dots_texture;
    default: return nullptr;
    }
}

}  // namespace rv
