// Saving the picture on screen under a fresh name.
#ifdef ROOMVIEW_HAVE_SDL
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/sdl/sdl_picture.h"

namespace rv {
namespace {

namespace fs = std::filesystem;

// Checks that pictures are saved under numbered names without touching files already there. A
// claim takes the folder, a counter and an error string; it creates the file, returns its path and
// moves the counter past the number used. Saving a picture takes the same three plus the machine
// state, and refuses text mode. Tests that write files each do so in a temporary folder, removed
// when its TempDir goes out of scope.
struct TempDir {
    fs::path path;
    TempDir()
    {
        char pattern[] = "/tmp/roomview-picture-XXXXXX";
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
        path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SdlPicture, NamesCountUpAndNeverTakeAnExistingFile)
{
    TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // name is claimed.
    std::ofstream(dir.file("roomview-0002.png")) << "keep me";
    std::ofstream(dir.file("roomview-0004.png")) << "and me";
    int next = 1;
    std::string error;
    const std::string expected[] = {"roomview-0001.png", "roomview-0003.png", "roomview-0005.png"};
    for (const std::string& name : expected) {
        const std::string path = claim_picture_name(dir.path.string(), next, error);
        EXPECT_EQ(path, dir.file(name.c_str())) << error;
        EXPECT_TRUE(fs::exists(path));
    }
    // Claims took 1, 3 and 5, stepping over 2 and 4, and the counter rests one past the last.
    EXPECT_EQ(next, 6);
    EXPECT_EQ(contents(dir.file("roomview-0002.png")), "keep me");
    EXPECT_EQ(contents(dir.file("roomview-0004.png")), "and me");

    // A later claim that starts below a taken name still skips it.
    next = 2;
    EXPECT_EQ(claim_picture_name(dir.path.string(), next, error), dir.file("roomview-0006.png"));
}

TEST(SdlPicture, NamesPastFourDigitsGrow)
{
    TempDir dir;
    int next = 9999;
    std::string error;
    EXPECT_EQ(claim_picture_name(dir.path.string(), next, error), dir.file("roomview-9999.png"));
    // Four digits are a minimum width: the first claim moved the counter to 10000, which is
    // written in full.
    EXPECT_EQ(claim_picture_name(dir.path.string(), next, error), dir.file("roomview-10000.png"));
}

TEST(SdlPicture, UnwritableFolderIsAnError)
{
    int next = 1;
    std::string error;
    EXPECT_EQ(claim_picture_name("/nonexistent/roomview", next, error), "");
    EXPECT_NE(error.find("/nonexistent/roomview/roomview-0001.png"), std::string::npos) << error;
    // A failed claim doesn't use up its number.
    EXPECT_EQ(next, 1);
}

TEST(SdlPicture, SavesOnlyTheGraphicsPicture)
{
    TempDir dir;
    auto pc = std::make_unique<Pc>();
    int next = 1;
    std::string error;
    pc->video_mode = VIDEO_MODE_TEXT;
    EXPECT_EQ(save_display_picture(*pc, dir.path.string(), next, error), "");
    EXPECT_FALSE(error.empty());
    // The refusal must come before a name is claimed, since claiming creates a file. The save
    // below still gets number 1.
    EXPECT_TRUE(fs::is_empty(dir.path));

    pc->video_mode = VIDEO_MODE_GRAPHICS;
    for (size_t i = 0; i < pc->display.size(); ++i) pc->display[i] = uint8_t(i % 251);
    const std::string path = save_display_picture(*pc, dir.path.string(), next, error);
    ASSERT_EQ(path, dir.file("roomview-0001.png")) << error;
    const std::string png = contents(path);
    ASSERT_GT(png.size(), 8u);
    // The length is given explicitly for the eight-byte PNG signature. Pixels are not decoded
    // here; beyond this, only the presence of the pHYs chunk, which carries pixel dimensions, is
    // checked.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_NE(png.find("pHYs"), std::string::npos);
}

}  // namespace
}  // namespace rv
#endif
