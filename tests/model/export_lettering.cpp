// Writes the program's lettering texels (640 bytes, stored-row order) to the
// file named by the first argument, so the frame model can use the same ones.
#include <cstdio>

#include "scene/scene_data.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_lettering FILE\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const uint8_t* texture = rv::scene_data.lettering_texture;
    size_t n = size_t(texture[0]) * texture[1];
    bool ok = std::fwrite(texture + 2, 1, n, f) == n;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}
