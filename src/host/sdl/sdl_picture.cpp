// sdl_picture.cpp - saving the picture on screen (Print Screen, F12)
#include "host/sdl/sdl_picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/png_writer.h"

namespace rv {

namespace {

constexpr int LAST_PICTURE_NUMBER = 999999;

std::string picture_path(const std::string& dir, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "roomview-%04d.png", number);
    return dir.empty() || dir == "." ? std::string(name) : dir + "/" + name;
}

}  // namespace

std::string claim_picture_name(const std::string& dir, int& next, std::string& error)
{
    for (int n = std::max(next, 1); n <= LAST_PICTURE_NUMBER; ++n) {
        const std::string path = picture_path(dir, n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            next = n + 1;
            return path;
        }
        if (errno != EEXIST) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return "";
        }
    }
    error = "no free picture name left in " + (dir.empty() ? std::string(".") : dir);
    return "";
}

std::string save_display_picture(const Pc& pc, const std::string& dir, int& next,
                                 std::string& error)
{
    if (pc.video_mode != VIDEO_MODE_GRAPHICS) {
        error = "no picture to save in text mode";
        return "";
    }
    const std::string path = claim_picture_name(dir, next, error);
    if (path.empty()) return "";
    uint8_t palette[256][3];
    default_palette_rgb(palette);
    if (!write_indexed_png(path, pc.display.data(), SCREEN_WIDTH, SCREEN_HEIGHT, palette, true, error)) {
        ::unlink(path.c_str());
        return "";
    }
    return path;
}

}  // namespace rv
