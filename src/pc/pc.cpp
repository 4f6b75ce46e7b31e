// pc.cpp - the emulated PC: text screen, video modes, keyboard buffer, heap,
// clock and stop requests
#include "pc/pc.h"

#include "pc/cp437.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace rv {

namespace {

Pc* current_pc = nullptr;

// -1: no stop pending. A lock-free atomic is safe to store from a handler.
std::atomic<int> pending_stop{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void check_stop()
{
    int code = pending_stop.load();
    if (code >= 0) throw ProgramExit{code, {}};
}

void notify_text(Pc& pc)
{
    if (pc.frontend && pc.video_mode == VIDEO_MODE_TEXT) pc.frontend->text_changed(pc);
}

void scroll_up(TextScreen& t)
{
    std::memmove(t.cells[0], t.cells[1], sizeof t.cells - sizeof t.cells[0]);
    std::memset(t.cells[TEXT_ROWS - 1], 0x20, TEXT_COLUMNS);
}

void next_row(TextScreen& t)
{
    if (t.cursor_row == TEXT_ROWS - 1)
        scroll_up(t);
    else
        ++t.cursor_row;
}

void clear_text(TextScreen& t)
{
    std::memset(t.cells, 0x20, sizeof t.cells);
    t.cursor_row = 0;
    t.cursor_column = 0;
}

Frontend& frontend_of(Pc& pc)
{
    if (!pc.frontend) throw std::logic_error("the PC has no front end to wait for input");
    return *pc.frontend;
}

}  // namespace

bool KeyboardBuffer::push(uint8_t b)
{
    if (count == CAPACITY) return false;
    bytes[(head + count) % CAPACITY] = b;
    ++count;
    return true;
}

bool KeyboardBuffer::push_key(uint8_t character, uint8_t scan_code)
{
    if (character != 0) return push(character);
    if (CAPACITY - count < 2) return false;  // both halves or neither
    push(0);
    return push(scan_code);
}

uint8_t KeyboardBuffer::pop()
{
    if (count == 0) return 0;
    uint8_t b = bytes[head];
    head = (head + 1) % CAPACITY;
    --count;
    return b;
}

std::string text_screen_to_utf8(const TextScreen& screen)
{
    int widths[TEXT_ROWS];
    int last_row = -1;
    for (int r = 0; r < TEXT_ROWS; ++r) {
        int w = TEXT_COLUMNS;
        while (w > 0 && screen.cells[r][w - 1] == 0x20) --w;
        widths[r] = w;
        if (w > 0) last_row = r;
    }
    std::string out;
    for (int r = 0; r <= last_row; ++r) {
        out += cp437_to_utf8(screen.cells[r], size_t(widths[r]));
        out += '\n';
    }
    return out;
}

void pc_attach(Pc* pc)
{
    current_pc = pc;
    if (pc) clear_text(pc->text);
}

Pc& pc_current()
{
    if (!current_pc) throw std::logic_error("no PC attached");
    return *current_pc;
}

// The display BIOS loads these into the DAC at every mode-13h set.
const uint8_t DEFAULT_PALETTE_DAC[256][3] = {
    // 0-15: the sixteen text-mode colours
    {0, 0, 0}, {0, 0, 42}, {0, 42, 0}, {0, 42, 42},  // 0
    {42, 0, 0}, {42, 0, 42}, {42, 21, 0}, {42, 42, 42},  // 4
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},  // 8
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},  // 12
    // 16-31: greys
    {0, 0, 0}, {5, 5, 5}, {8, 8, 8}, {11, 11, 11},  // 16
    {14, 14, 14}, {17, 17, 17}, {20, 20, 20}, {24, 24, 24},  // 20
    {28, 28, 28}, {32, 32, 32}, {36, 36, 36}, {40, 40, 40},  // 24
    {45, 45, 45}, {50, 50, 50}, {56, 56, 56}, {63, 63, 63},  // 28
    // 32-55: high intensity, high saturation, hue cycle blue, red, green
    {0, 0, 63}, {16, 0, 63}, {31, 0, 63}, {47, 0, 63},  // 32
    {63, 0, 63}, {63, 0, 47}, {63, 0, 31}, {63, 0, 16},  // 36
    {63, 0, 0}, {63, 16, 0}, {63, 31, 0}, {63, 47, 0},  // 40
    {63, 63, 0}, {47, 63, 0}, {31, 63, 0}, {16, 63, 0},  // 44
    {0, 63, 0}, {0, 63, 16}, {0, 63, 31}, {0, 63, 47},  // 48
    {0, 63, 63}, {0, 47, 63}, {0, 31, 63}, {0, 16, 63},  // 52
    // 56-79: high intensity, medium saturation, hue cycle blue, red, green
    {31, 31, 63}, {39, 31, 63}, {47, 31, 63}, {55, 31, 63},  // 56
    {63, 31, 63}, {63, 31, 55}, {63, 31, 47}, {63, 31, 39},  // 60
    {63, 31, 31}, {63, 39, 31}, {63, 47, 31}, {63, 55, 31},  // 64
    {63, 63, 31}, {55, 63, 31}, {47, 63, 31}, {39, 63, 31},  // 68
    {31, 63, 31}, {31, 63, 39}, {31, 63, 47}, {31, 63, 55},  // 72
    {31, 63, 63}, {31, 55, 63}, {31, 47, 63}, {31, 39, 63},  // 76
    // 80-103: high intensity, low saturation, hue cycle blue, red, green
    {45, 45, 63}, {49, 45, 63}, {54, 45, 63}, {58, 45, 63},  // 80
    {63, 45, 63}, {63, 45, 58}, {63, 45, 54}, {63, 45, 49},  // 84
    {63, 45, 45}, {63, 49, 45}, {63, 54, 45}, {63, 58, 45},  // 88
    {63, 63, 45}, {58, 63, 45}, {54, 63, 45}, {49, 63, 45},  // 92
    {45, 63, 45}, {45, 63, 49}, {45, 63, 54}, {45, 63, 58},  // 96
    {45, 63, 63}, {45, 58, 63}, {45, 54, 63}, {45, 49, 63},  // 100
    // 104-127: medium intensity, high saturation, hue cycle blue, red, green
    {0, 0, 28}, {7, 0, 28}, {14, 0, 28}, {21, 0, 28},  // 104
    {28, 0, 28}, {28, 0, 21}, {28, 0, 14}, {28, 0, 7},  // 108
    {28, 0, 0}, {28, 7, 0}, {28, 14, 0}, {28, 21, 0},  // 112
    {28, 28, 0}, {21, 28, 0}, {14, 28, 0}, {7, 28, 0},  // 116
    {0, 28, 0}, {0, 28, 7}, {0, 28, 14}, {0, 28, 21},  // 120
    {0, 28, 28}, {0, 21, 28}, {0, 14, 28}, {0, 7, 28},  // 124
    // 128-151: medium intensity, medium saturation, hue cycle blue, red, green
    {14, 14, 28}, {17, 14, 28}, {21, 14, 28}, {24, 14, 28},  // 128
    {28, 14, 28}, {28, 14, 24}, {28, 14, 21}, {28, 14, 17},  // 132
    {28, 14, 14}, {28, 17, 14}, {28, 21, 14}, {28, 24, 14},  // 136
    {28, 28, 14}, {24, 28, 14}, {21, 28, 14}, {17, 28, 14},  // 140
    {14, 28, 14}, {14, 28, 17}, {14, 28, 21}, {14, 28, 24},  // 144
    {14, 28, 28}, {14, 24, 28}, {14, 21, 28}, {14, 17, 28},  // 148
    // 152-175: medium intensity, low saturation, hue cycle blue, red, green
    {20, 20, 28}, {22, 20, 28}, {24, 20, 28}, {26, 20, 28},  // 152
    {28, 20, 28}, {28, 20, 26}, {28, 20, 24}, {28, 20, 22},  // 156
    {28, 20, 20}, {28, 22, 20}, {28, 24, 20}, {28, 26, 20},  // 160
    {28, 28, 20}, {26, 28, 20}, {24, 28, 20}, {22, 28, 20},  // 164
    {20, 28, 20}, {20, 28, 22}, {20, 28, 24}, {20, 28, 26},  // 168
    {20, 28, 28}, {20, 26, 28}, {20, 24, 28}, {20, 22, 28},  // 172
    // 176-199: low intensity, high saturation, hue cycle blue, red, green
    {0, 0, 16}, {4, 0, 16}, {8, 0, 16}, {12, 0, 16},  // 176
    {16, 0, 16}, {16, 0, 12}, {16, 0, 8}, {16, 0, 4},  // 180
    {16, 0, 0}, {16, 4, 0}, {16, 8, 0}, {16, 12, 0},  // 184
    {16, 16, 0}, {12, 16, 0}, {8, 16, 0}, {4, 16, 0},  // 188
    {0, 16, 0}, {0, 16, 4}, {0, 16, 8}, {0, 16, 12},  // 192
    {0, 16, 16}, {0, 12, 16}, {0, 8, 16}, {0, 4, 16},  // 196
    // 200-223: low intensity, medium saturation, hue cycle blue, red, green
    {8, 8, 16}, {10, 8, 16}, {12, 8, 16}, {14, 8, 16},  // 200
    {16, 8, 16}, {16, 8, 14}, {16, 8, 12}, {16, 8, 10},  // 204
    {16, 8, 8}, {16, 10, 8}, {16, 12, 8}, {16, 14, 8},  // 208
    {16, 16, 8}, {14, 16, 8}, {12, 16, 8}, {10, 16, 8},  // 212
    {8, 16, 8}, {8, 16, 10}, {8, 16, 12}, {8, 16, 14},  // 216
    {8, 16, 16}, {8, 14, 16}, {8, 12, 16}, {8, 10, 16},  // 220
    // 224-247: low intensity, low saturation, hue cycle blue, red, green
    {11, 11, 16}, {12, 11, 16}, {13, 11, 16}, {15, 11, 16},  // 224
    {16, 11, 16}, {16, 11, 15}, {16, 11, 13}, {16, 11, 12},  // 228
    {16, 11, 11}, {16, 12, 11}, {16, 13, 11}, {16, 15, 11},  // 232
    {16, 16, 11}, {15, 16, 11}, {13, 16, 11}, {12, 16, 11},  // 236
    {11, 16, 11}, {11, 16, 12}, {11, 16, 13}, {11, 16, 15},  // 240
    {11, 16, 16}, {11, 15, 16}, {11, 13, 16}, {11, 12, 16},  // 244
    // 248-255: black
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // 248
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // 252
};

void default_palette_rgb(uint8_t out[256][3])
{
    // 6-bit DAC levels to 8 bits: the top bits repeat in the low ones, so 63
    // becomes 255 and 0 stays 0.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t v = DEFAULT_PALETTE_DAC[i][c];
            out[i][c] = uint8_t((v << 2) | (v >> 4));
        }
}

void con_clear()
{
    Pc& pc = pc_current();
    clear_text(pc.text);
    notify_text(pc);
}

void con_write(std::string_view cp437)
{
    Pc& pc = pc_current();
    TextScreen& t = pc.text;
    for (char ch : cp437) {
        t.cells[t.cursor_row][t.cursor_column] = uint8_t(ch);
        // The cursor leaves the last column at once, so a full row of text
        // is followed by the start of the next row.
        if (++t.cursor_column == TEXT_COLUMNS) {
            t.cursor_column = 0;
            next_row(t);
        }
    }
    notify_text(pc);
}

void con_line_end()
{
    Pc& pc = pc_current();
    pc.text.cursor_column = 0;  // carriage return
    next_row(pc.text);          // line feed
    notify_text(pc);
}

bool key_available()
{
    Pc& pc = pc_current();
    check_stop();
    if (pc.frontend) pc.frontend->poll_input(pc);
    return !pc.keyboard.empty();
}

uint8_t key_read()
{
    Pc& pc = pc_current();
    check_stop();
    if (pc.keyboard.empty() && pc.frontend) pc.frontend->poll_input(pc);
    while (pc.keyboard.empty()) {
        frontend_of(pc).wait_input(pc);
        check_stop();
        pc.frontend->poll_input(pc);
    }
    uint8_t b = pc.keyboard.pop();
    if (pc.observer) pc.observer->key_read(b);
    return b;
}

void wait_key_available()
{
    while (!key_available()) {
        Pc& pc = pc_current();
        frontend_of(pc).wait_input(pc);
    }
}

void set_video_mode(uint8_t mode)
{
    Pc& pc = pc_current();
    pc.video_mode = mode;
    // Both modes share the adapter's memory; a mode set clears all of it.
    pc.display.fill(0);
    clear_text(pc.text);
    if (pc.frontend) pc.frontend->mode_set(pc);
}

void display_copy(const uint8_t* source)
{
    Pc& pc = pc_current();
    check_stop();
    std::memcpy(pc.display.data(), source, SCREEN_BYTES);
    if (pc.observer) pc.observer->frame_shown();
    if (pc.frontend) pc.frontend->frame_shown(pc);
}

constexpr std::align_val_t HEAP_ALIGNMENT{64};

void* heap_alloc(size_t bytes)
{
    Pc& pc = pc_current();
    if (bytes > pc.heap_limit - pc.heap_used) return nullptr;
    // On a cache line, as the extended memory's blocks: the threads drawing
    // neighbouring rows of a picture then never write one line together.
    void* p = ::operator new(bytes == 0 ? 1 : bytes, HEAP_ALIGNMENT, std::nothrow);
    if (!p) return nullptr;
    pc.heap_used += bytes;
    return p;
}

void heap_free(void* p, size_t bytes)
{
    if (!p) return;
    Pc& pc = pc_current();
    ::operator delete(p, HEAP_ALIGNMENT);
    pc.heap_used = bytes > pc.heap_used ? 0 : pc.heap_used - bytes;
}

TimeOfDay get_time()
{
    Pc& pc = pc_current();
    return frontend_of(pc).time_of_day();
}

void request_stop(int exit_code)
{
    pending_stop.store(exit_code < 0 ? 255 : exit_code);
}

int stop_requested() { return pending_stop.load(); }

void clear_stop_request() { pending_stop.store(-1); }

}  // namespace rv
