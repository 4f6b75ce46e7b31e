// The frame writer's threads: every picture placed under its own name with
// its own pixels, and a picture that cannot be placed stopping all after it,
// so that what is left under final names is always the first pictures given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/frame_writer.h"
#include "pc/pc.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace rv {
namespace {

namespace fs = std::filesystem;

constexpr int W = 32, H = 20;

class FrameWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::make_temp_dir("roomview-frame_writer_test");
        ASSERT_FALSE(dir.empty());
        default_palette_rgb(palette);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string file_name(int k) { return "frame-" + std::to_string(1000 + k) + ".png"; }
    std::string name(int k) const { return dir + "/" + file_name(k); }

    // Picture k: every pixel tells which picture it belongs to.
    static std::vector<uint8_t> picture(int k)
    {
        std::vector<uint8_t> p(W * H);
        for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(k * 7 + i % 5);
        return p;
    }

    // The names in the folder, without it (whose separator differs between systems).
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;
    uint8_t palette[256][3];
};

TEST_F(FrameWriterTest, EveryPictureIsPlacedUnderItsNameWithItsPixels)
{
    constexpr int COUNT = 40;
    {
        FrameWriter writer(palette, false, W, H, 3);
        std::string error;
        for (int k = 0; k < COUNT; ++k)
            ASSERT_TRUE(writer.submit(name(k), picture(k).data(), error)) << error;
        ASSERT_TRUE(writer.finish(error)) << error;
    }
    ASSERT_EQ(entries().size(), size_t(COUNT)) << "only the pictures, no temporary file";
    for (int k = 0; k < COUNT; ++k) {
        test::PngImage back;
        ASSERT_TRUE(test::read_png(name(k), back)) << k;
        EXPECT_EQ(back.pixels, picture(k)) << k;
    }
}

// Picture FAILING's name is taken by a folder that holds a file, so its
// rename fails; the pictures after it, written meanwhile by the other
// threads, must be removed, not placed.
TEST_F(FrameWriterTest, AFailedPictureStopsEveryLaterOneAndLeavesNoTemporaryFile)
{
    constexpr int COUNT = 30, FAILING = 12;
    fs::create_directory(name(FAILING));
    std::ofstream(name(FAILING) + "/inside") << "x";
    FrameWriter writer(palette, false, W, H, 3);
    std::string error;
    int submitted = 0;
    while (submitted < COUNT && writer.submit(name(submitted), picture(submitted).data(), error))
        ++submitted;
    std::string finish_error;
    EXPECT_FALSE(writer.finish(finish_error));
    // Windows refuses to replace a folder as a denied access.
#ifdef _WIN32
    EXPECT_EQ(finish_error, name(FAILING) + ": Permission denied");
#else
    EXPECT_EQ(finish_error, name(FAILING) + ": Is a directory");
#endif
    // A later submit after the failure was seen says the same.
    if (submitted < COUNT) {
        EXPECT_EQ(error, finish_error);
    }
    EXPECT_FALSE(writer.submit(name(COUNT), picture(COUNT).data(), error));
    EXPECT_EQ(error, finish_error);

    std::vector<std::string> want;
    for (int k = 0; k < FAILING; ++k) want.push_back(file_name(k));
    want.push_back(file_name(FAILING));  // the folder itself
    EXPECT_EQ(entries(), want);
}

TEST_F(FrameWriterTest, APictureThatCannotBeWrittenAtAllIsTheErrorReported)
{
    FrameWriter writer(palette, false, W, H, 2);
    std::string error;
    ASSERT_TRUE(writer.submit(name(0), picture(0).data(), error));
    const std::string missing = dir + "/no/such/folder/frame.png";
    writer.submit(missing, picture(1).data(), error);
    writer.submit(name(2), picture(2).data(), error);
    EXPECT_FALSE(writer.finish(error));
    EXPECT_EQ(error, missing + ": No such file or directory");
    EXPECT_EQ(entries(), std::vector<std::string>{file_name(0)});
}

}  // namespace
}  // namespace rv
