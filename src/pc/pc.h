// pc.h - the emulated PC the program runs on: text screen, video modes and
// display memory, keyboard buffer, heap and clock
//
// One Pc is current at a time (pc_attach); the free functions below are the
// services the program calls: console, keyboard, video, heap, clock and stops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "pc/frontend.h"
#include "pc/video_modes.h"

namespace rv {

// 80 x 25 cells of code page 437 bytes (blank = 0x20) and a cursor.
struct TextScreen {
    uint8_t cells[TEXT_ROWS][TEXT_COLUMNS];
    int cursor_row = 0;
    int cursor_column = 0;
};

// The BIOS keyboard buffer as the program sees it: bytes, a key without a
// character being 0 then its scan code.
struct KeyboardBuffer {
    static constexpr size_t CAPACITY = 4096;
    uint8_t bytes[CAPACITY];
    size_t head = 0;  // next byte to read
    size_t count = 0;

    bool push(uint8_t b);              // false (dropped) when full
    bool push_key(uint8_t character, uint8_t scan_code = 0);  // character 0: extended key
    bool empty() const { return count == 0; }
    uint8_t pop();
};

// Sees every byte the program reads from the keyboard and every frame shown,
// so that a session can be written down as a key script.
class KeyObserver {
public:
    virtual ~KeyObserver() = default;
    virtual void key_read(uint8_t byte) = 0;
    virtual void frame_shown() = 0;
    virtual void run_ended() = 0;
};

// Thrown (by a front end, or by the PC when a stop was requested) to end the
// program at once with this exit code; the entry releases everything.
// message, when not empty, is one line for standard error (without the
// program's name): the host's stops (a bad script, an unwritable frame, no
// extended memory), which have no run-time error line of their own.
struct ProgramExit {
    int code;
    std::string message;

    explicit ProgramExit(int exit_code, std::string text = {})
        : code(exit_code), message(std::move(text)) {}
};

struct Pc {
    Frontend* frontend = nullptr;
    KeyObserver* observer = nullptr;
    uint8_t video_mode = VIDEO_MODE_TEXT;
    TextScreen text;
    std::array<uint8_t, SCREEN_BYTES> display{};
    KeyboardBuffer keyboard;
    size_t heap_limit = 640 * 1024;  // conventional memory left to the program
    size_t heap_used = 0;
};

// The text screen as UTF-8 lines, each ended by '\n': every row's trailing
// blanks removed, the empty rows after the last non-empty one left out.
std::string text_screen_to_utf8(const TextScreen& screen);

void pc_attach(Pc* pc);  // makes pc current with a blank text screen; nullptr detaches
Pc& pc_current();

// The display BIOS's default mode-13h palette as 6-bit DAC values, and the one
// place they widen to 8 bits: (v << 2) | (v >> 4).
extern const uint8_t DEFAULT_PALETTE_DAC[256][3];
void default_palette_rgb(uint8_t out[256][3]);

// Console text output: clear, write at the cursor (wrapping at the right edge,
// scrolling at the bottom), line end (CR LF).
void con_clear();
void con_write(std::string_view cp437);
void con_line_end();

// Keyboard: the test removes nothing; the read waits when nothing is there.
bool key_available();
uint8_t key_read();
// Repeats the key-available test until a key is there.
void wait_key_available();

void set_video_mode(uint8_t mode);
void display_copy(const uint8_t* source);  // 64000 bytes to A000h:0000

// Heap blocks by size; nullptr when exhausted.
void* heap_alloc(size_t bytes);
void heap_free(void* p, size_t bytes);

TimeOfDay get_time();

// Asks the program to end with this exit code at the next keyboard test, key
// wait or frame shown (async-signal-safe: the host's signal handlers call it).
void request_stop(int exit_code);
// The exit code asked for, or -1 when no stop is pending; and forgetting it
// (for a new run in the same process).
int stop_requested();
void clear_stop_request();

}  // namespace rv
