// Counts heap allocations over 1,000 frames of the running program and finds
// none: every buffer is allocated at start-up. The same holds with the keys
// read line by line from a script by the headless front end.
//
// Built as its own test binary (test_alloc): it replaces the global operator
// new and delete, and the link wraps malloc, calloc, realloc, aligned_alloc and
// posix_memalign for the program's own code, so that every allocation made
// while counting is seen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#ifdef ROOMVIEW_ALLOC_HEADLESS
#include "support/temp_dir.h"
#include "host/frontends.h"
#endif
#include "pc/frontend.h"
#include "pc/pc.h"
#include "pc/xms.h"
#include "shell/program.h"

namespace {

bool counting = false;
long allocations = 0;
void* volatile escaped;

void note_allocation()
{
    if (counting) ++allocations;
}

void* checked(void* p)
{
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __real_aligned_alloc(size_t, size_t);
int __real_posix_memalign(void**, size_t, size_t);

void* __wrap_malloc(size_t n)
{
    note_allocation();
    return __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t size)
{
    note_allocation();
    return __real_calloc(n, size);
}
void* __wrap_realloc(void* p, size_t n)
{
    note_allocation();
    return __real_realloc(p, n);
}
void* __wrap_aligned_alloc(size_t alignment, size_t n)
{
    note_allocation();
    return __real_aligned_alloc(alignment, n);
}
int __wrap_posix_memalign(void** p, size_t alignment, size_t n)
{
    note_allocation();
    return __real_posix_memalign(p, alignment, n);
}
}

void* operator new(size_t n)
{
    note_allocation();
    return checked(__real_malloc(n == 0 ? 1 : n));
}
void* operator new[](size_t n)
{
    note_allocation();
    return checked(__real_malloc(n == 0 ? 1 : n));
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    note_allocation();
    return __real_malloc(n == 0 ? 1 : n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    note_allocation();
    return __real_malloc(n == 0 ? 1 : n);
}
void* operator new(size_t n, std::align_val_t a)
{
    note_allocation();
    size_t align = size_t(a);
    return checked(__real_aligned_alloc(align, (n + align - 1) / align * align));
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    note_allocation();
    size_t align = size_t(a);
    return __real_aligned_alloc(align, (n + align - 1) / align * align);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    return operator new(n, a, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using rv::Pc;
using rv::TimeOfDay;

constexpr int WARM_UP_FRAMES = 10;
constexpr int COUNTED_FRAMES = 1000;

// One keyboard read's worth of bytes, typed after a frame.
struct KeyLine {
    uint8_t bytes[320];
    int length;
};

// Every control key, nothing, two keys at once, Escape with another key
// (which must not end the run), and a burst longer than a key string holds.
KeyLine key_cycle(int i)
{
    static const uint8_t singles[][2] = {{0, 72}, {0, 80}, {0, 75}, {0, 77}, {0, 83},
                                         {0, 81}, {'f', 0}, {'v', 0}, {'g', 0}, {'b', 0}};
    KeyLine line{};
    switch (i % 14) {
    case 10: break;  // no key
    case 11: line.bytes[0] = 'f', line.bytes[1] = 'v', line.length = 2; break;
    case 12: line.bytes[0] = 27, line.bytes[1] = 'g', line.length = 2; break;
    case 13:
        for (line.length = 0; line.length < 300; ++line.length)
            line.bytes[line.length] = uint8_t('b' + line.length % 3);
        break;
    default: {
        const uint8_t* k = singles[i % 14];
        line.bytes[0] = k[0];
        line.length = 1;
        if (k[0] == 0) line.bytes[1] = k[1], line.length = 2;
    }
    }
    return line;
}

// A front end that allocates nothing once constructed: it types the key cycle
// after every frame, switches the counting on after the warm-up and off after
// the counted frames, then types Escape alone.
struct CountingFrontend : rv::Frontend {
    int frames = 0;
    int counted_frames = 0;
    KeyLine staged{};
    bool staged_pending = false;
    uint8_t hundredths = 0;

    void mode_set(const Pc&) override {}
    void text_changed(const Pc&) override {}
    void frame_shown(const Pc&) override
    {
        ++frames;
        if (counting) ++counted_frames;
        if (frames == WARM_UP_FRAMES) counting = true;
        if (frames == WARM_UP_FRAMES + COUNTED_FRAMES) {
            counting = false;
            staged = KeyLine{{27}, 1};
        } else {
            staged = key_cycle(frames);
        }
        staged_pending = true;
    }
    void poll_input(Pc& pc) override
    {
        if (!staged_pending) return;
        for (int i = 0; i < staged.length; ++i) pc.keyboard.push(staged.bytes[i]);
        staged_pending = false;
    }
    void wait_input(Pc& pc) override { pc.keyboard.push(13); }
    TimeOfDay time_of_day() override
    {
        hundredths = uint8_t((hundredths + 37) % 100);
        return TimeOfDay{12, 30, 15, hundredths};
    }
};

TEST(NoAllocationPerFrame, CountingHookSeesNewAndMalloc)
{
    allocations = 0;
    counting = true;
    int* p = new int(7);
    escaped = p;  // through a volatile pointer: neither call can be dropped
    void* q = std::malloc(16);
    escaped = q;
    counting = false;
    delete p;
    std::free(q);
    EXPECT_EQ(allocations, 2) << "the counting hook must see operator new and malloc";
}

TEST(NoAllocationPerFrame, ThousandFramesAllocateNothing)
{
    CountingFrontend frontend;
    Pc pc;
    pc.frontend = &frontend;
    rv::pc_attach(&pc);
    rv::xms_reset();
    allocations = 0;
    int code = -1;
    try {
        code = rv::run_program();
    } catch (...) {
        counting = false;
        rv::release_program_resources();
        rv::pc_attach(nullptr);
        FAIL() << "the run ended with a fatal stop";
    }
    counting = false;
    rv::pc_attach(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frontend.counted_frames, COUNTED_FRAMES);
    EXPECT_EQ(allocations, 0) << "heap allocations during " << COUNTED_FRAMES << " frames";
}

#ifdef ROOMVIEW_ALLOC_HEADLESS
// The headless front end replaying a script, its frames counted: counting
// starts after the warm-up and runs to the script's end.
struct CountedScript : rv::Frontend {
    std::unique_ptr<rv::Frontend> script;
    int frames = 0;
    int counted_frames = 0;

    void mode_set(const Pc& pc) override { script->mode_set(pc); }
    void text_changed(const Pc& pc) override { script->text_changed(pc); }
    void frame_shown(const Pc& pc) override
    {
        ++frames;
        if (counting) ++counted_frames;
        if (frames == WARM_UP_FRAMES) counting = true;
        script->frame_shown(pc);  // reads the next line
    }
    void poll_input(Pc& pc) override { script->poll_input(pc); }
    void wait_input(Pc& pc) override
    {
        counting = false;  // the final wait: the lines have run out
        script->wait_input(pc);
    }
    TimeOfDay time_of_day() override { return script->time_of_day(); }
};

// Allocations over the frames of a script of this many lines, each line the
// keys of one frame.
long allocations_replaying(int lines, int& counted_frames)
{
    const std::string path = rv::test::process_temp_dir() + "/alloc_test_" + std::to_string(lines) + ".keys";
    {
        std::ofstream out(path);
        out << "enter\n";
        for (int i = 1; i < lines; ++i) out << (i % 3 == 0 ? "left f\n" : i % 3 == 1 ? "\n" : "#00000102 up\n");
    }
    CountedScript frontend;
    rv::FrontendOptions options;
    options.keys_path = path;
    std::string error;
    frontend.script = rv::make_headless_frontend(options, error);
    EXPECT_TRUE(frontend.script) << error;
    if (!frontend.script) return -1;
    Pc pc;
    pc.frontend = &frontend;
    rv::pc_attach(&pc);
    rv::xms_reset();
    allocations = 0;
    try {
        EXPECT_EQ(rv::run_program(), 0);
    } catch (...) {
        rv::release_program_resources();
        ADD_FAILURE() << "the run ended with a fatal stop";
    }
    counting = false;
    rv::pc_attach(nullptr);
    std::filesystem::remove(path);
    counted_frames = frontend.counted_frames;
    return allocations;
}

TEST(NoAllocationPerFrame, AScriptReadLineByLineAllocatesNothing)
{
    const int lines = 500;
    int counted_frames = 0;
    EXPECT_EQ(allocations_replaying(lines, counted_frames), 0) << "heap allocations during the script's frames";
    EXPECT_EQ(counted_frames, lines - WARM_UP_FRAMES) << "every line but the warm-up's counted";
}
#endif

}  // namespace
