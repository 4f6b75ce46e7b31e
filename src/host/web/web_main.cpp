// web_main.cpp - the program in a browser page: one emulated PC, a front end
// that hands its screens to the page and takes the page's keys, and the
// program's steps, which the page calls between its own tasks
//
// The page (page.js) never blocks: it calls rv_web_step for one frame at a
// time, and at a key wait once for each batch of keys it typed. Everything
// the page reads (display memory, the text screen, the keys read per frame)
// comes from here, so that the page shows what the program computed.
#include <emscripten/emscripten.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "host/picture_4x3.h"
#include "host/png_writer.h"
#include "host/screen/layout.h"
#include "host/screen/psf_font.h"
#include "host/screen/text_screen.h"
#include "pc/cp437.h"
#include "pc/key_codes.h"
#include "pc/pc.h"
#include "pc/video_modes.h"
#include "pc/xms.h"
#include "raster/band_pool.h"
#include "raster/raster_path.h"
#include "scene/real48.h"
#include "shell/program.h"
#include "shell/program_stop.h"

namespace rv {

namespace {

// The page's clock: the local time of day, less the time the page held the
// run (a hidden tab), so that a pause changes no count the program makes.
EM_JS(int, page_time_of_day, (), {
    const d = new Date(Date.now() - (Module.rvHeldMs || 0));
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 +
           Math.floor(d.getMilliseconds() / 10);
});

class WebFrontend : public Frontend {
public:
    void mode_set(const Pc&) override { ++changes_; }
    void text_changed(const Pc&) override { ++changes_; }
    void frame_shown(const Pc&) override
    {
        ++frames_;
        stage_replay_line();
    }
    void poll_input(Pc& pc) override
    {
        if (replaying() && !help_typed_) {
            // The script's first line answers the help screen, as headless.
            help_typed_ = true;
            KeyLine first = replay_[next_line_++];
            if (first.empty()) first.push_back(KEY_ENTER);
            staged_.insert(staged_.end(), first.begin(), first.end());
        }
        push(pc, staged_);
        // While a replay types, live keys would change its walk: they are dropped.
        if (replaying()) typed_.clear();
        else push(pc, typed_);
    }
    void wait_input(Pc&) override
    {
        // The page drives the steps and never waits inside one.
        throw std::logic_error("the page's front end does not wait");
    }
    TimeOfDay time_of_day() override
    {
        int t = page_time_of_day();
        return TimeOfDay{uint8_t(t / 360000), uint8_t(t / 6000 % 60), uint8_t(t / 100 % 60),
                         uint8_t(t % 100)};
    }

    void type(const uint8_t* bytes, size_t n) { typed_.insert(typed_.end(), bytes, bytes + n); }
    // A key script to replay from the help screen on; the live keys wait
    // until its lines run out, then take over.
    void replay(std::vector<KeyLine> lines)
    {
        replay_ = std::move(lines);
        next_line_ = 0;
        help_typed_ = false;
        typed_.clear();
    }
    void end_replay()
    {
        replay_.clear();
        staged_.clear();
        next_line_ = 0;
    }
    bool replaying() const { return next_line_ < replay_.size() || !staged_.empty(); }
    int frames() const { return frames_; }
    unsigned changes() const { return changes_; }

private:
    static void push(Pc& pc, std::vector<uint8_t>& bytes)
    {
        size_t taken = 0;
        while (taken < bytes.size() && pc.keyboard.push(bytes[taken])) ++taken;
        bytes.erase(bytes.begin(), bytes.begin() + long(taken));
    }
    // Line k+1 after frame k.
    void stage_replay_line()
    {
        if (!help_typed_ || next_line_ >= replay_.size()) return;
        const KeyLine& line = replay_[next_line_++];
        staged_.insert(staged_.end(), line.begin(), line.end());
    }

    std::vector<uint8_t> typed_;   // live keys, at the next poll
    std::vector<uint8_t> staged_;  // the replay's line for this frame
    std::vector<KeyLine> replay_;
    size_t next_line_ = 0;
    bool help_typed_ = false;
    int frames_ = 0;
    unsigned changes_ = 0;
};

// The keys the program read, as a key script: line 1 at the help screen,
// line k+1 after frame k, so that the headless program replays the session.
class ScriptWriter : public KeyObserver {
public:
    void key_read(uint8_t byte) override { line_.push_back(byte); }
    void frame_shown() override
    {
        script_ += format_key_line(line_) + '\n';
        line_.clear();
    }
    void run_ended() override {}
    std::string text() const { return script_ + format_key_line(line_) + '\n'; }

private:
    std::string script_;
    KeyLine line_;
};

struct Session {
    Pc pc;
    WebFrontend frontend;
    ScriptWriter script;
    ProgramPhase phase = ProgramPhase::ENDED;
    int exit_code = 0;
};

std::unique_ptr<Session> session;
std::vector<uint32_t> text_pixels(size_t(TEXT_PIXEL_WIDTH) * TEXT_PIXEL_HEIGHT);
std::string text_lines;
std::string script_text;
std::vector<uint8_t> png_bytes;
std::string replay_error;
int plan_result[6];

uint32_t rgba(const uint8_t rgb[3])
{
    // Canvas image data is R, G, B, A in memory: a little-endian word.
    return 0xFF000000u | uint32_t(rgb[2]) << 16 | uint32_t(rgb[1]) << 8 | rgb[0];
}

// A fatal stop ends the run as the run time would: its line, in text mode.
void show_stop_line(const std::string& line)
{
    Pc& pc = session->pc;
    pc.video_mode = VIDEO_MODE_TEXT;
    pc.display.fill(0);
    pc_attach(&pc);  // a blank text screen
    con_write(line);
    con_line_end();
}

void stopped(int code, const std::string& line)
{
    session->exit_code = code;
    session->phase = ProgramPhase::ENDED;
    show_stop_line(line);
}

// The line a stop leaves on the page's text screen: the run time's own, or
// what the native program says on standard error.
std::string stop_line(const ProgramStop& stop)
{
    std::string text = stop.text;
    switch (stop.kind) {
    case StopKind::RUNTIME_ERROR:
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    case StopKind::PROGRAM_EXIT: return text.empty() ? "roomview stopped" : "roomview: " + text;
    default: return "roomview: " + text;
    }
}

}  // namespace

}  // namespace rv

using namespace rv;

extern "C" {

// Starts a new run on a fresh PC: the help screen is shown, the program waits
// for a key. Gives the phase (0 help wait, 1 frames, 2 report wait, 3 ended).
EMSCRIPTEN_KEEPALIVE int rv_web_start()
{
    if (session) release_program_resources();
    session = std::make_unique<Session>();
    // The native default: one thread per processor the browser reports, up
    // to the bound; one in the page built without shared memory.
    set_drawing_threads(0);
    session->pc.frontend = &session->frontend;
    session->pc.observer = &session->script;
    pc_attach(&session->pc);
    clear_stop_request();
    xms_reset();
    session->phase = program_begin();
    session->exit_code = program_exit_code();
    return int(session->phase);
}

// One step of the program: at a key wait one key test, in the frame loop one
// frame. A fatal stop shows its line and ends the run.
EMSCRIPTEN_KEEPALIVE int rv_web_step()
{
    if (!session) return int(ProgramPhase::ENDED);
    const ProgramStop stop = run_guarded([] { session->phase = program_step(); });
    if (stop.kind != StopKind::NONE) stopped(stop.code, stop_line(stop));
    return int(session->phase);
}

EMSCRIPTEN_KEEPALIVE int rv_web_exit_code() { return session ? session->exit_code : 0; }

// Types bytes as the PC's keyboard gives them (a key without a character: 0,
// then its scan code); they reach the keyboard buffer at the next key test.
EMSCRIPTEN_KEEPALIVE void rv_web_type(int character, int scan_code)
{
    if (!session) return;
    uint8_t bytes[2] = {uint8_t(character), uint8_t(scan_code)};
    session->frontend.type(bytes, character == 0 ? 2 : 1);
}

// Types one key-script line ("left", "f", "#0 #59"...); false when a token is
// unknown.
EMSCRIPTEN_KEEPALIVE int rv_web_type_tokens(const char* line)
{
    if (!session) return 0;
    KeyLine bytes;
    std::string error;
    if (!parse_key_line(line, 1, bytes, error)) return 0;
    session->frontend.type(bytes.data(), bytes.size());
    return 1;
}

// The screens' sizes for the page: the picture's width and height, the text
// screen's in pixels, a text cell's.
EMSCRIPTEN_KEEPALIVE int rv_web_size(int which)
{
    const int sizes[] = {SCREEN_WIDTH, SCREEN_HEIGHT, TEXT_PIXEL_WIDTH, TEXT_PIXEL_HEIGHT,
                         TEXT_CELL_WIDTH, TEXT_CELL_HEIGHT, TEXT_COLUMNS, TEXT_ROWS};
    return which >= 0 && which < int(std::size(sizes)) ? sizes[which] : 0;
}

// Plane solves (pixel works) since the page was loaded, for the benchmark.
EMSCRIPTEN_KEEPALIVE double rv_web_plane_solves() { return double(plane_solve_count); }

// The threads that draw a frame.
EMSCRIPTEN_KEEPALIVE int rv_web_drawing_threads() { return drawing_threads(); }

EMSCRIPTEN_KEEPALIVE int rv_web_frames_shown() { return session ? session->frontend.frames() : 0; }
// Grows whenever a mode was set or the text screen changed.
EMSCRIPTEN_KEEPALIVE unsigned rv_web_text_changes() { return session ? session->frontend.changes() : 0; }
EMSCRIPTEN_KEEPALIVE int rv_web_video_mode() { return session ? session->pc.video_mode : VIDEO_MODE_TEXT; }
EMSCRIPTEN_KEEPALIVE const uint8_t* rv_web_display() { return session ? session->pc.display.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int rv_web_cursor_row() { return session ? session->pc.text.cursor_row : 0; }
EMSCRIPTEN_KEEPALIVE int rv_web_cursor_column() { return session ? session->pc.text.cursor_column : 0; }

// The text screen drawn in 9 x 16 cells, 720 x 400 RGBA pixels, without the
// cursor.
EMSCRIPTEN_KEEPALIVE const uint32_t* rv_web_render_text()
{
    uint8_t palette[256][3];
    default_palette_rgb(palette);
    TextScreen blank;
    std::memset(blank.cells, 0x20, sizeof blank.cells);
    const TextScreen& screen = session ? session->pc.text : blank;
    render_text_screen(screen, console_font(), rgba(palette[TEXT_INK]), rgba(palette[0]),
                       text_pixels.data(), TEXT_PIXEL_WIDTH);
    return text_pixels.data();
}

// The 25 rows of the text screen in UTF-8, 80 characters each, joined by
// line feeds.
EMSCRIPTEN_KEEPALIVE const char* rv_web_text_lines()
{
    text_lines.clear();
    if (!session) return "";
    for (int r = 0; r < TEXT_ROWS; ++r) {
        if (r) text_lines += '\n';
        text_lines += cp437_to_utf8(session->pc.text.cells[r], TEXT_COLUMNS);
    }
    return text_lines.c_str();
}

// The keys the program has read so far, as a key script.
EMSCRIPTEN_KEEPALIVE const char* rv_web_key_script()
{
    script_text = session ? session->script.text() : "";
    return script_text.c_str();
}

// The palette entry the text screen and its cursor are drawn in.
EMSCRIPTEN_KEEPALIVE int rv_web_text_ink() { return TEXT_INK; }

// The default palette as 256 RGB triples.
EMSCRIPTEN_KEEPALIVE const uint8_t* rv_web_palette()
{
    static uint8_t palette[256][3];
    default_palette_rgb(palette);
    return &palette[0][0];
}

EMSCRIPTEN_KEEPALIVE int rv_web_cp437_to_unicode(int byte) { return int(cp437_to_unicode(uint8_t(byte))); }

// Display memory as the window's picture file; its size by rv_web_png_size
// (0 when it could not be made).
EMSCRIPTEN_KEEPALIVE const uint8_t* rv_web_png()
{
    png_bytes.clear();
    if (!session) return nullptr;
    uint8_t palette[256][3];
    default_palette_rgb(palette);
    std::string error;
    if (!encode_indexed_png(session->pc.display.data(), SCREEN_WIDTH, SCREEN_HEIGHT, palette, true,
                            png_bytes, error))
        return nullptr;
    return png_bytes.data();
}
EMSCRIPTEN_KEEPALIVE int rv_web_png_size() { return int(png_bytes.size()); }

// The same picture with square pixels, 1600x1200; its size by rv_web_png_size.
EMSCRIPTEN_KEEPALIVE const uint8_t* rv_web_png_4x3()
{
    png_bytes.clear();
    if (!session) return nullptr;
    uint8_t palette[256][3];
    default_palette_rgb(palette);
    const std::vector<uint8_t> big = enlarge_picture_4x3(session->pc.display.data(), SCREEN_WIDTH, SCREEN_HEIGHT);
    std::string error;
    if (!encode_indexed_png(big.data(), SCREEN_WIDTH * PICTURE_4X3_BLOCK_W,
                            SCREEN_HEIGHT * PICTURE_4X3_BLOCK_H, palette, false, png_bytes, error))
        return nullptr;
    return png_bytes.data();
}

// Replays a key script in the run just started (before its first step):
// false, and the reason by rv_web_replay_error, when the script is bad.
EMSCRIPTEN_KEEPALIVE int rv_web_replay(const char* text)
{
    std::vector<KeyLine> lines;
    replay_error.clear();
    if (!session) return 0;
    if (!parse_key_script(text, lines, replay_error)) return 0;
    if (lines.empty()) lines.emplace_back();  // an empty script: Enter at the help
    session->frontend.replay(std::move(lines));
    return 1;
}
// Ends a replay: from now on the live keys reach the program.
EMSCRIPTEN_KEEPALIVE void rv_web_replay_end()
{
    if (session) session->frontend.end_replay();
}
EMSCRIPTEN_KEEPALIVE const char* rv_web_replay_error() { return replay_error.c_str(); }
// Whether the replay still types the keys (its lines or the last of them).
EMSCRIPTEN_KEEPALIVE int rv_web_replaying() { return session && session->frontend.replaying() ? 1 : 0; }

// How a source_w x source_h screen fills the largest 4:3 area of out_w x
// out_h device pixels, as the window's sharp scaling does: x, y, w, h of the
// area, then the size of the whole-multiple enlargement that is smoothed the
// rest of the way (0 x 0 when whole multiples fill it).
EMSCRIPTEN_KEEPALIVE const int* rv_web_plan(int source_w, int source_h, int out_w, int out_h)
{
    const ScalePlan p = plan_scaling(ScaleMode::SHARP, source_w, source_h, out_w, out_h);
    const int values[6] = {p.view.x, p.view.y, p.view.w, p.view.h, p.prescaled_w, p.prescaled_h};
    std::memcpy(plan_result, values, sizeof plan_result);
    return plan_result;
}

EMSCRIPTEN_KEEPALIVE int rv_web_cursor_lit(double milliseconds)
{
    return cursor_lit((unsigned long long)(milliseconds)) ? 1 : 0;
}

}  // extern "C"
