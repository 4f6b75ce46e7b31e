// sdl_picture.cpp - saving the picture on screen (Print Screen, F12)
#include "host/sdl/sdl_picture.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/file_system.h"
#include "host/picture_4x3.h"
#include "host/png_writer.h"

namespace rv {

namespace {

// Reserves a file name by creating the file empty, then writes the screen's pixels into it as a
// PNG. save_display_picture gets its path from claim_picture_name, so a failed write has to remove
// what was claimed. The caller holds the next number between calls.
constexpr int LAST_PICTURE_NUMBER = 999999;

std::string picture_path(const std::string& dir, int number)
{
    char name[32];
    // %04d pads but never cuts: 7 gives roomview-0007.png, 12345 gives roomview-12345.png.
    std::snprintf(name, sizeof name, "roomview-%04d.png", number);
    return dir.empty() || dir == "." ? std::string(name) : dir + "/" + name;
}

// Creates path empty if it does not exist: 1 done, 0 taken, -1 error (errno).
int create_new(const std::string& path)
{
    const int fd = create_new_file(path);
    if (fd >= 0) {
        ::close(fd);
        return 1;
    }
    return errno == EEXIST ? 0 : -1;
}

}  // namespace

std::string picture_4x3_path(const std::string& path)
{
    // The last four characters are cut unchecked, so path must end in .png.
    return path.substr(0, path.size() - 4) + "-4x3.png";
}

std::string claim_picture_name(const std::string& dir, int& next, std::string& error, bool with_4x3)
{
    for (int n = std::max(next, 1); n <= LAST_PICTURE_NUMBER; ++n) {
        const std::string path = picture_path(dir, n);
        int made = create_new(path);
        if (made == 1 && with_4x3) {
            const int companion = create_new(picture_4x3_path(path));
            if (companion != 1) {
                // std::remove may change errno, which the error message below still needs.
                const int saved = errno;
                std::remove(path.c_str());
                errno = saved;
                // A taken companion (0) sends the loop on to the next number; an error (-1) ends
                // the search.
                made = companion;
            }
        }
        if (made == 1) {
            next = n + 1;
            return path;
        }
        if (made < 0) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return "";
        }
    }
    error = "no free picture name left in " + (dir.empty() ? std::string(".") : dir);
    return "";
}

std::string save_display_picture(const Pc& pc, const std::string& dir, int& next,
                                 std::string& error, bool with_4x3)
{
    // Tested before claiming, so a refusal in text mode creates no file and leaves next as it was.
    if (pc.video_mode != VIDEO_MODE_GRAPHICS) {
        error = "no picture to save in text mode";
        return "";
    }
    const std::string path = claim_picture_name(dir, next, error, with_4x3);
    if (path.empty()) return "";
    uint8_t palette[256][3];
    default_palette_rgb(palette);
    bool ok = write_indexed_png(path, pc.display.data(), SCREEN_WIDTH, SCREEN_HEIGHT, palette, true, error);
    if (with_4x3) {
        const std::string seen = picture_4x3_path(path);
        if (ok) {
            const std::vector<uint8_t> big = enlarge_picture_4x3(pc.display.data(), SCREEN_WIDTH, SCREEN_HEIGHT);
            ok = write_indexed_png(seen, big.data(), SCREEN_WIDTH * PICTURE_4X3_BLOCK_W,
                                   SCREEN_HEIGHT * PICTURE_4X3_BLOCK_H, palette, false, error);
        }
        // Also needed when the first PNG failed: the companion already exists as an empty file.
        if (!ok) std::remove(seen.c_str());
    }
    if (!ok) {
        std::remove(path.c_str());
        return "";
    }
    return path;
}

}  // namespace rv
