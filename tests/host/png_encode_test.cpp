// The indexed PNG encoder's two outputs: the picture in memory (the page's)
// holds the very bytes of the file the window and the headless dump write,
// and reads back as the picture it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/png_writer.h"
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

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// 320 x 200 is the program's picture; 1 x 1 the smallest.
INSTANTIATE_TEST_SUITE_P(Sizes, PngEncodeTest,
                         ::testing::Values(Picture{320, 200}, Picture{400, 300}, Picture{1, 1}));

TEST_P(PngEncodeTest, MemoryHoldsTheFilesBytes)
{
    const Picture p = GetParam();
    std::vector<uint8_t> pixels(size_t(p.width) * size_t(p.height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 ^ i / 13);
    for (bool aspect : {false, true}) {
        const std::string written_path = dir + "/written.png";
        std::vector<uint8_t> encoded;
        std::string error;
        ASSERT_TRUE(encode_indexed_png(pixels.data(), p.width, p.height, palette, aspect, encoded, error))
            << error;
        ASSERT_TRUE(write_indexed_png(written_path, pixels.data(), p.width, p.height, palette, aspect, error))
            << error;
        EXPECT_EQ(encoded, file_bytes(written_path)) << p.width << "x" << p.height;
        // What a reader sees of it, in case both outputs went wrong alike.
        const std::string encoded_path = dir + "/encoded.png";
        std::ofstream(encoded_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(encoded.data()), std::streamsize(encoded.size()));
        PngImage back;
        ASSERT_TRUE(test::read_png(encoded_path, back));
        EXPECT_EQ(back.width, p.width);
        EXPECT_EQ(back.height, p.height);
        EXPECT_EQ(back.colour_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(back.pixels, pixels);
        EXPECT_EQ(back.has_phys, aspect);
    }
}

// A picture of one colour compresses to a small fraction of its bytes, as the
// window's files always did.
TEST(PngEncode, ImageDataIsCompressed)
{
    uint8_t palette[256][3];
    default_palette_rgb(palette);
    const std::vector<uint8_t> pixels(320 * 200, 3);
    std::vector<uint8_t> encoded;
    std::string error;
    ASSERT_TRUE(encode_indexed_png(pixels.data(), 320, 200, palette, true, encoded, error)) << error;
    EXPECT_LT(encoded.size(), 2000u);
}

TEST(PngEncode, AnEmptyPictureIsRefused)
{
    uint8_t palette[256][3] = {};
    std::vector<uint8_t> encoded{1, 2, 3};
    std::string error;
    EXPECT_FALSE(encode_indexed_png(nullptr, 0, 200, palette, false, encoded, error));
    EXPECT_TRUE(encoded.empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace rv
