// icon_export SIZE FILE - the window's icon as an indexed PNG of SIZE x SIZE
// pixels, each the icon's nearest pixel, in the default palette: the
// installed icons of the desktop entry.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "host/window_icon.h"
#include "pc/pc.h"

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "usage: icon_export SIZE FILE\n");
        return 2;
    }
    std::vector<uint8_t> pixels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            pixels[size_t(y) * size + x] = uint8_t(rv::window_icon_colour(
                x * rv::WINDOW_ICON_SIZE / size, y * rv::WINDOW_ICON_SIZE / size));
    uint8_t palette[256][3];
    rv::default_palette_rgb(palette);
    std::string error;
    if (!rv::write_indexed_png(argv[2], pixels.data(), size, size, palette, false, error)) {
        std::fprintf(stderr, "icon_export: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
