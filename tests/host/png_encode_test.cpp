// The page's in-memory PNG encoder, read back through libpng and compared
// with the file the window and the headless dump write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "host/web/png_encode.h"
#include "pc/pc.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace rv {
namespace {

using test::PngImage;

struct Picture {
    int width, height;
};

class PngEncodeTest : public ::testing::TestWithParam<Picture> {
protected:
    void SetUp() override
    {
        dir = test::make_temp_dir("roomview-png_encode_test");
        ASSERT_FALSE(dir.empty());
        default_palette_rgb(palette);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string dir;
    uint8_t palette[256][3];
};

// 320 x 200 is the program's picture (one stored block); the larger one needs
// several blocks, 1 x 1 the smallest.
INSTANTIATE_TEST_SUITE_P(Sizes, PngEncodeTest,
                         ::testing::Values(Picture{320, 200}, Picture{400, 300}, Picture{1, 1}));

TEST_P(PngEncodeTest, ReadsBackAsTheWrittenFileDoes)
{
    const Picture p = GetParam();
    std::vector<uint8_t> pixels(size_t(p.width) * size_t(p.height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 ^ i / 13);
    for (bool aspect : {false, true}) {
        const std::string encoded_path = dir + "/encoded.png", written_path = dir + "/written.png";
        const std::vector<uint8_t> bytes = encode_indexed_png(pixels.data(), p.width, p.height, palette, aspect);
        std::ofstream(encoded_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::string error;
        ASSERT_TRUE(write_indexed_png(written_path, pixels.data(), p.width, p.height, palette, aspect, error))
            << error;
        PngImage encoded, written;
        ASSERT_TRUE(test::read_png(encoded_path, encoded)) << p.width << "x" << p.height;
        ASSERT_TRUE(test::read_png(written_path, written));
        EXPECT_EQ(encoded.width, p.width);
        EXPECT_EQ(encoded.height, p.height);
        EXPECT_EQ(encoded.bit_depth, 8);
        EXPECT_EQ(encoded.colour_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(encoded.pixels, pixels);
        EXPECT_EQ(encoded.pixels, written.pixels);
        ASSERT_EQ(encoded.palette.size(), written.palette.size());
        for (size_t i = 0; i < encoded.palette.size(); ++i) {
            EXPECT_EQ(encoded.palette[i].red, written.palette[i].red) << i;
            EXPECT_EQ(encoded.palette[i].green, written.palette[i].green) << i;
            EXPECT_EQ(encoded.palette[i].blue, written.palette[i].blue) << i;
        }
        EXPECT_EQ(encoded.has_phys, aspect);
        EXPECT_EQ(encoded.has_phys, written.has_phys);
        EXPECT_EQ(encoded.phys_x, written.phys_x);
        EXPECT_EQ(encoded.phys_y, written.phys_y);
        EXPECT_EQ(encoded.phys_unit, written.phys_unit);
    }
}

}  // namespace
}  // namespace rv
