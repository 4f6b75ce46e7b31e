// Saving the picture on screen under a fresh name.
#ifdef ROOMVIEW_HAVE_SDL
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "host/sdl/sdl_picture.h"
#include "support/temp_dir.h"

namespace rv {
namespace {

namespace fs = std::filesystem;

// Saves the emulated display as PNG files in a scratch folder and reads them back to compare names
// and pixels. claim_picture_name finds the next free number and creates the file, and
// save_display_picture writes the picture under such a name. The caller keeps the counter next and
// passes it to every call, so a run of saves goes on from the last number. TempDir makes the
// folder for one test and removes it with all its files at the end of the scope, also when an
// ASSERT leaves the test early.
struct TempDir {
    fs::path path;
    TempDir() : path(test::make_temp_dir("roomview-picture")) {}
    ~TempDir() { fs::remove_all(path); }
    // As the program joins them (a '/' on every system).
    std::string file(const char* name) const { return path.string() + "/" + name; }
};

// Reads the whole file in binary, so no line ending is translated. A file that cannot be opened
// gives an empty string.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SdlPicture, NamesCountUpAndNeverTakeAnExistingFile)
{
    TempDir dir;
    std::ofstream(dir.file("roomview-0002.png")) << "keep me";
    std::ofstream(dir.file("roomview-0004.png")) << "and me";
    // Counting from 1, the claims give 1, then 3 because 2 is taken, then 5 because 4 is taken,
    // and leave next at 6.
    int next = 1;
    std::string error;
    const std::string expected[] = {"roomview-0001.png", "roomview-0003.png", "roomview-0005.png"};
    for (const std::string& name : expected) {
        const std::string path = claim_picture_name(dir.path.string(), next, error);
        EXPECT_EQ(path, dir.file(name.c_str())) << error;
        // The claim itself creates the file. That is what keeps a later search from giving the
        // same name again.
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_EQ(next, 6);
    EXPECT_EQ(contents(dir.file("roomview-0002.png")), "keep me");
    EXPECT_EQ(contents(dir.file("roomview-0004.png")), "and me");

    // A later claim that starts below a taken name still skips it.
    next = 2;
    // From 2 on, 2 and 4 were there from the start and 3 and 5 were claimed above, so 6 is the
    // first free number.
    EXPECT_EQ(claim_picture_name(dir.path.string(), next, error), dir.file("roomview-0006.png"));
}

TEST(SdlPicture, NamesPastFourDigitsGrow)
{
    TempDir dir;
    // Four digits are the least width, not a limit: 9999 is followed by 10000, neither cut nor
    // wrapped round.
    int next = 9999;
    std::string error;
    EXPECT_EQ(claim_picture_name(dir.path.string(), next, error), dir.file("roomview-9999.png"));
    EXPECT_EQ(claim_picture_name(dir.path.string(), next, error), dir.file("roomview-10000.png"));
}

TEST(SdlPicture, UnwritableFolderIsAnError)
{
    int next = 1;
    std::string error;
    EXPECT_EQ(claim_picture_name("/nonexistent/roomview", next, error), "");
    EXPECT_NE(error.find("/nonexistent/roomview/roomview-0001.png"), std::string::npos) << error;
    // A failed claim does not use up its number, so the next attempt starts from the same one.
    EXPECT_EQ(next, 1);
}

// The palette indices of an 8-bit indexed PNG, row after row; empty when it is none.
std::vector<uint8_t> png_indices(const std::string& path, int& width, int& height, bool& phys)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    // With no error handlers given, libpng reports an error by jumping back to the setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 the first time. If reading fails, control comes back here with another
    // value, the block is skipped, and the function cleans up and returns no indices.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        // The identity transform leaves the palette indices as stored; an expansion to RGB would
        // hide which index was written.
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        width = int(png_get_image_width(png, info));
        height = int(png_get_image_height(png, info));
        phys = png_get_valid(png, info, PNG_INFO_pHYs);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8) {
            png_bytepp rows = png_get_rows(png, info);
            // The rows belong to the png structure and go away with it below, so they are copied
            // out first. At 8 bits a pixel is one byte, and a row is width bytes.
            for (int y = 0; y < height; ++y) out.insert(out.end(), rows[y], rows[y] + width);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

TEST(SdlPicture, SavesOnlyTheGraphicsPicture)
{
    TempDir dir;
    auto pc = std::make_unique<Pc>();
    int next = 1;
    std::string error;
    pc->video_mode = VIDEO_MODE_TEXT;
    // Text mode is refused before a name is claimed: the folder stays empty, and the first good
    // save below still gets number 1.
    EXPECT_EQ(save_display_picture(*pc, dir.path.string(), next, error), "");
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_empty(dir.path));

    pc->video_mode = VIDEO_MODE_GRAPHICS;
    // 251 does not divide 320, so each row starts at a shifted value (row 1 at 320 - 251 = 69),
    // and swapped or repeated rows show up.
    for (size_t i = 0; i < pc->display.size(); ++i) pc->display[i] = uint8_t(i % 251);
    const std::string path = save_display_picture(*pc, dir.path.string(), next, error);
    ASSERT_EQ(path, dir.file("roomview-0001.png")) << error;
    int width = 0, height = 0;
    bool phys = false;
    const std::vector<uint8_t> indices = png_indices(path, width, height, phys);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_TRUE(phys);
    // Compared inside EXPECT_TRUE, so a failure does not print both sets of 64000 values.
    EXPECT_TRUE(indices == std::vector<uint8_t>(pc->display.begin(), pc->display.end()));

    pc->display.fill(4);
    EXPECT_EQ(save_display_picture(*pc, dir.path.string(), next, error), dir.file("roomview-0002.png"));
    // The first file still begins with index 0, so the second save went to a file of its own.
    EXPECT_EQ(png_indices(dir.file("roomview-0001.png"), width, height, phys)[0], 0);
    EXPECT_EQ(png_indices(dir.file("roomview-0002.png"), width, height, phys)[0], 4);
}

TEST(SdlPicture, ThePictureAsSeenBesideItIsEveryPixelAs5x6Block)
{
    TempDir dir;
    // A number whose companion is taken is passed over whole.
    std::ofstream(dir.file("roomview-0001-4x3.png")) << "keep me";
    auto pc = std::make_unique<Pc>();
    pc->video_mode = VIDEO_MODE_GRAPHICS;
    // Neighbours in a row differ by 7, and row 1 starts at (2240 + 1) % 256 = 193, so a block
    // taken from the wrong column or row next to it has another value.
    for (size_t i = 0; i < pc->display.size(); ++i) pc->display[i] = uint8_t((i * 7 + i / 320) % 256);
    int next = 1;
    std::string error;
    const std::string path = save_display_picture(*pc, dir.path.string(), next, error, true);
    ASSERT_EQ(path, dir.file("roomview-0002.png")) << error;
    EXPECT_FALSE(fs::exists(dir.file("roomview-0001.png")));
    EXPECT_EQ(contents(dir.file("roomview-0001-4x3.png")), "keep me");
    int width = 0, height = 0;
    // Starts as true, so only a file that was really read can make it false.
    bool phys = true;
    const std::vector<uint8_t> big = png_indices(dir.file("roomview-0002-4x3.png"), width, height, phys);
    ASSERT_EQ(width, 1600);
    ASSERT_EQ(height, 1200);
    EXPECT_FALSE(phys) << "square pixels need no tag";
    ASSERT_EQ(big.size(), size_t(1600 * 1200));
    // Each source pixel becomes 5 across and 6 down, which makes 320 x 200 into 1600 x 1200,
    // exactly 4:3. For example, x = 7, y = 13 comes from column 1, row 2, display index 2 * 320 +
    // 1 = 641.
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            ASSERT_EQ(big[size_t(y) * 1600 + x], pc->display[size_t(y / 6) * 320 + x / 5]) << x << "," << y;
    EXPECT_EQ(png_indices(path, width, height, phys).size(), size_t(64000));

    // Without it, only the exact picture.
    EXPECT_EQ(save_display_picture(*pc, dir.path.string(), next, error, false), dir.file("roomview-0003.png"));
    EXPECT_FALSE(fs::exists(dir.file("roomview-0003-4x3.png")));
}

}  // namespace
}  // namespace rv
#endif
