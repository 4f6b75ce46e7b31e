// The indexed PNG writer, read back through libpng.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/temp_dir.h"
#include "pc/pc.h"
#include "host/png_writer.h"
#include "support/png_read.h"

namespace rv {
namespace {

using test::read_png;
using ReadBack = test::PngImage;

// Writes indexed pictures with write_indexed_png and reads them back through read_png to compare
// indices, palette and pixel shape. The fixture gives each test an empty folder, the default
// palette and a 320 x 200 picture. Because the folder starts empty, files_in_dir shows whether a
// write left anything besides its result.
class PngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::make_temp_dir("roomview-png_test");
        ASSERT_FALSE(dir.empty());
        default_palette_rgb(palette);
        picture.resize(320 * 200);
        // Neighbouring columns and rows differ, so a shifted or swapped row shows up. Column 5 of
        // row 2 holds 5 ^ 6 = 3; values above 255 wrap to a byte.
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t((i % 320) ^ (i / 320 * 3));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    size_t files_in_dir() const
    {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
        return n;
    }

    std::string dir;
    uint8_t palette[256][3];
    std::vector<uint8_t> picture;
};

TEST_F(PngTest, IndicesAndPaletteComeBackExactly)
{
    std::string path = dir + "/frame.png";
    std::string error;
    ASSERT_TRUE(write_indexed_png(path, picture.data(), 320, 200, palette, false, error)) << error;
    ReadBack back;
    ASSERT_TRUE(read_png(path, back));
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.height, 200);
    EXPECT_EQ(back.bit_depth, 8);
    EXPECT_EQ(back.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(back.pixels, picture);
    ASSERT_EQ(back.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(back.palette[i].red, palette[i][0]) << i;
        EXPECT_EQ(back.palette[i].green, palette[i][1]) << i;
        EXPECT_EQ(back.palette[i].blue, palette[i][2]) << i;
    }
    // Without the 4:3 flag no pixel shape is stored.
    EXPECT_FALSE(back.has_phys);
    EXPECT_EQ(files_in_dir(), 1u);  // no temporary left
}

TEST_F(PngTest, FourByThreeMakesPixelsTallerThanWide)
{
    std::string path = dir + "/tall.png";
    std::string error;
    ASSERT_TRUE(write_indexed_png(path, picture.data(), 320, 200, palette, true, error)) << error;
    ReadBack back;
    ASSERT_TRUE(read_png(path, back));
    ASSERT_TRUE(back.has_phys);
    EXPECT_EQ(back.phys_unit, PNG_RESOLUTION_UNKNOWN);
    // Pixel height over width is x density over y density: 1.2.
    EXPECT_EQ(back.phys_x * 5, back.phys_y * 6);
    // And 320 wide by 200 tall then shows as 4 by 3.
    EXPECT_EQ(320 * back.phys_y * 3, 200 * back.phys_x * 4);
}

TEST_F(PngTest, ReplacingAFileIsAllOrNothing)
{
    std::string path = dir + "/again.png";
    std::string error;
    ASSERT_TRUE(write_indexed_png(path, picture.data(), 320, 200, palette, false, error));
    std::vector<uint8_t> other(320 * 200, 5);
    // The second write goes to a path that already exists, so it must replace the file and leave
    // neither old pixels nor a temporary.
    ASSERT_TRUE(write_indexed_png(path, other.data(), 320, 200, palette, false, error));
    ReadBack back;
    ASSERT_TRUE(read_png(path, back));
    EXPECT_EQ(back.pixels, other);
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(PngTest, FailuresSayWhereAndLeaveNothing)
{
    std::string error;
    std::string missing = dir + "/no/such/folder/frame.png";
    EXPECT_FALSE(write_indexed_png(missing, picture.data(), 320, 200, palette, false, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    // Cleared so that the check below cannot pass on the message of the first failure.
    error.clear();
    EXPECT_FALSE(write_indexed_png(dir + "/empty.png", picture.data(), 0, 200, palette, false, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(files_in_dir(), 0u);
}

}  // namespace
}  // namespace rv
