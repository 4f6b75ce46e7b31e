// golden_replay.cpp - replays the golden demos through the program and checks
// every frame shown against the hashes the independent model computed
//
//   golden_replay [--threads=N] GOLDEN_DIR [NAME ...]
//
// For each NAME (default: every demo named in GOLDEN_DIR/demos.txt) the key
// script GOLDEN_DIR/NAME.keys is typed into the whole program on a scripted
// front end, and at every frame shown the 64-bit FNV-1a hashes of display
// memory (64000 palette indices) and of the depth block (64000 6-byte
// entries) are compared with line k of GOLDEN_DIR/NAME.hashes. Frames 1,
// 1 + REFERENCE_EVERY, ... are drawn on the reference raster path, the others
// on the fast one (the reference path is slow; the program may switch paths
// between any two frames). With --threads=N the fast frames are drawn by N
// threads in bands.
//
// The hashes come from the model, never from this program; after a
// deliberate change of the pictures, regenerate them with
//
//   python3 tools/model/golden_demos.py
//
// (about ten minutes of processor time, spread over 8 processes: two to four
// minutes on a shared machine) and commit the scripts and hashes together.
// The replay needs nothing but the core and its own front end (no window,
// terminal, PNG or clock), so that it runs wherever the core is built; exit 0
// when every frame agrees.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "pc/pc.h"
#include "pc/xms.h"
#include "pc/xms_fast.h"
#include "raster/band_pool.h"
#include "raster/depth_buffer.h"
#include "raster/span_fast.h"
#include "scene/program_state.h"
#include "shell/program.h"
#include "support/fnv1a.h"
#include "support/scripted_frontend.h"

namespace rv {
namespace {

constexpr size_t DEPTH_BYTES = size_t(SCREEN_BYTES) * DEPTH_ENTRY_BYTES;
constexpr int SHOWN_MISMATCHES = 5;
constexpr size_t REFERENCE_EVERY = 16;

RasterPath path_for_frame(size_t frame)
{
    return (frame - 1) % REFERENCE_EVERY == 0 ? RasterPath::REFERENCE : RasterPath::FAST;
}

struct FrameHashes {
    uint64_t picture, depth;
};

bool read_file(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return bool(in) || in.eof();
}

// Lines "FRAME PICTURE DEPTH" (hex), numbered from 1 without gaps; '#' lines
// are comments.
bool parse_hashes(const std::string& text, std::vector<FrameHashes>& out, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        size_t frame = 0;
        FrameHashes h{};
        if (!(fields >> frame >> std::hex >> h.picture >> h.depth) || frame != out.size() + 1) {
            error = "line " + std::to_string(line_number) + ": not \"" +
                    std::to_string(out.size() + 1) + " PICTURE DEPTH\"";
            return false;
        }
        out.push_back(h);
    }
    if (out.empty()) error = "no frames";
    return !out.empty();
}

std::vector<std::string> demo_names(const std::string& dir, std::string& error)
{
    std::string text;
    std::vector<std::string> names;
    if (!read_file(dir + "/demos.txt", text)) {
        error = "cannot read " + dir + "/demos.txt";
        return names;
    }
    std::istringstream in(text);
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        while (words >> name) names.push_back(name);
    }
    return names;
}

// The depth block's first 64000 entries as they stand, read past the depth
// buffer's own routines so that the replay moves nothing the program would
// not.
uint64_t depth_block_hash()
{
    const uint8_t* block = xms_fast_view.block_bytes[frame_target.depth_handle];
    if (!block || xms_fast_view.block_size[frame_target.depth_handle] < DEPTH_BYTES) return 0;
    return test::fnv1a64(block, DEPTH_BYTES);
}

struct Replay {
    std::vector<FrameHashes> seen;
    int exit_code = -1;
    std::string failure;
};

Replay replay(const std::vector<KeyLine>& lines)
{
    Replay r;
    test::ScriptedFrontend f(lines);
    f.capture_frames = false;
    // The report's rate needs time to have passed between start and end.
    f.time_queue = {{12, 0, 0, 0}, {12, 0, 10, 0}};
    f.on_frame = [&r](const Pc& pc) {
        r.seen.push_back({test::fnv1a64(pc.display.data(), pc.display.size()), depth_block_hash()});
        raster_path = path_for_frame(r.seen.size() + 1);
    };
    clear_stop_request();
    xms_reset();
    raster_path = path_for_frame(1);
    Pc pc{};
    pc.frontend = &f;
    pc_attach(&pc);
    try {
        r.exit_code = run_program();
    } catch (const RuntimeError& e) {
        r.failure = "run-time error " + std::to_string(e.code);
    } catch (const ProgramExit& e) {
        r.failure = "program exit " + std::to_string(e.code) + " " + e.message;
    }
    release_program_resources();
    pc_attach(nullptr);
    xms_reset();
    raster_path = RasterPath::FAST;
    return r;
}

// Compares one replay with the model's hashes; prints what differs.
bool check(const std::string& name, const Replay& r,
           const std::vector<FrameHashes>& want)
{
    bool ok = true;
    if (!r.failure.empty() || r.exit_code != 0) {
        std::printf("%s: ended with %s\n", name.c_str(),
                    r.failure.empty() ? ("exit " + std::to_string(r.exit_code)).c_str()
                                      : r.failure.c_str());
        ok = false;
    }
    if (r.seen.size() != want.size()) {
        std::printf("%s: %zu frames shown, the model shows %zu\n", name.c_str(),
                    r.seen.size(), want.size());
        ok = false;
    }
    int shown = 0, differing = 0;
    for (size_t k = 0; k < r.seen.size() && k < want.size(); ++k) {
        const bool picture = r.seen[k].picture != want[k].picture;
        const bool depth = r.seen[k].depth != want[k].depth;
        if (!picture && !depth) continue;
        ++differing;
        if (shown++ < SHOWN_MISMATCHES)
            std::printf("%s frame %zu (%s path):%s%s\n", name.c_str(), k + 1,
                        path_for_frame(k + 1) == RasterPath::FAST ? "fast" : "reference",
                        picture ? " picture differs" : "", depth ? " depth block differs" : "");
    }
    if (differing) {
        std::printf("%s: %d of %zu frames differ from the model\n", name.c_str(),
                    differing, want.size());
        ok = false;
    }
    if (ok)
        std::printf("%s: %zu frames agree with the model\n", name.c_str(),
                    want.size());
    return ok;
}

bool run_demo(const std::string& dir, const std::string& name)
{
    std::string keys_text, hashes_text, error;
    std::vector<KeyLine> lines;
    std::vector<FrameHashes> want;
    if (!read_file(dir + "/" + name + ".keys", keys_text) ||
        !read_file(dir + "/" + name + ".hashes", hashes_text)) {
        std::printf("%s: cannot read %s.keys and %s.hashes in %s\n", name.c_str(), name.c_str(),
                    name.c_str(), dir.c_str());
        return false;
    }
    if (!parse_key_script(keys_text, lines, error) || !parse_hashes(hashes_text, want, error)) {
        std::printf("%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    return check(name, replay(lines), want);
}

}  // namespace
}  // namespace rv

int main(int argc, char** argv)
{
    int first = 1;
    if (argc > 1 && std::strncmp(argv[1], "--threads=", 10) == 0) {
        rv::set_drawing_threads(std::atoi(argv[1] + 10));
        ++first;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: golden_replay [--threads=N] GOLDEN_DIR [NAME ...]\n");
        return 2;
    }
    const std::string dir = argv[first];
    std::vector<std::string> names(argv + first + 1, argv + argc);
    if (names.empty()) {
        std::string error;
        names = rv::demo_names(dir, error);
        if (names.empty()) {
            std::fprintf(stderr, "golden_replay: %s\n", error.empty() ? "no demos" : error.c_str());
            return 2;
        }
    }
    bool ok = true;
    for (const std::string& name : names) ok = rv::run_demo(dir, name) && ok;
    return ok ? 0 : 1;
}
