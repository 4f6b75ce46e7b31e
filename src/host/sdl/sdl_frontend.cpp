// sdl_frontend.cpp - the PC's screen and keyboard in a window
//
// Text mode is drawn from the built-in console font, 9 x 16 cells, light grey
// on black with the blinking underline cursor; mode 13h goes through the
// default palette into a streaming texture. Both are shown at 4:3, scaled
// without smoothing, centred on black. Every present draws the whole picture.
#include <SDL.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/frontends.h"
#include "pc/pc.h"
#include "host/psf_font.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sdl_layout.h"
#include "host/sdl/sdl_picture.h"
#include "host/sdl/sdl_text.h"

namespace rv {

namespace {

constexpr int INITIAL_SCALE = 3;  // 960 x 720
constexpr int TEXT_INK = 7;       // light grey of the default palette
constexpr unsigned LONGEST_WAIT_MS = 100;  // a stop request is seen this soon
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESCAPE = 27;
constexpr int BREAK_EXIT_CODE = 255;
constexpr int FALLBACK_REFRESH_HZ = 60;

using Clock = std::chrono::steady_clock;

bool is_real_video_driver(const char* name)
{
    return name && std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0;
}

// SDL must leave SIGINT and SIGTERM to the program's own stop handling.
bool start_sdl_video(std::string& error)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!is_real_video_driver(driver)) {
        error = std::string("cannot open a window: no display (video driver ") +
                (driver ? driver : "none") + ")";
        SDL_Quit();
        return false;
    }
    return true;
}

uint32_t argb(const uint8_t rgb[3])
{
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
}

class SdlFrontend final : public Frontend {
public:
    explicit SdlFrontend(const FrontendOptions& options) : vsync_(options.vsync) {}
    ~SdlFrontend() override { close(); }

    bool open(std::string& error);

    void mode_set(const Pc& pc) override;
    void text_changed(const Pc& pc) override;
    void frame_shown(const Pc& pc) override;
    void poll_input(Pc& pc) override;
    void wait_input(Pc& pc) override;
    TimeOfDay time_of_day() override;
    void shut_down() override { close(); }

private:
    void close();
    void handle_event(Pc& pc, const SDL_Event& event);
    void handle_key(Pc& pc, const SDL_KeyboardEvent& key);
    void handle_text(Pc& pc, const char* utf8);
    void handle_close(Pc& pc);
    void save_picture(const Pc& pc);
    void toggle_fullscreen();
    void copy_text(const Pc& pc);
    void upload_text();
    void present();
    void present_text_if_changed();
    void upload_frame(const Pc& pc);
    void present_frame_when_due(const Pc& pc);
    void measure_refresh();

    bool vsync_;
    bool started_ = false;  // SDL's video is initialised
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* graphics_ = nullptr;
    SDL_Texture* text_ = nullptr;
    uint32_t palette_[256] = {};
    bool text_mode_ = true;
    TextScreen screen_{};
    bool text_dirty_ = true;
    bool cursor_was_lit_ = false;
    bool needs_present_ = false;
    bool closed_ = false;  // the window was closed during the frame loop
    int next_picture_ = 1;
    bool frame_pending_ = false;     // a frame shown by the program, not yet presented
    Clock::time_point last_present_{};
    Clock::duration refresh_{};
};

bool SdlFrontend::open(std::string& error)
{
    if (!start_sdl_video(error)) return false;
    started_ = true;
    window_ = SDL_CreateWindow("roomview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               SCREEN_WIDTH * INITIAL_SCALE, SCREEN_WIDTH * INITIAL_SCALE * 3 / 4,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) {
        const Uint32 flags = vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | flags);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | flags);
    }
    if (renderer_) {
        graphics_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
        text_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  TEXT_PIXEL_WIDTH, TEXT_PIXEL_HEIGHT);
    }
    if (!graphics_ || !text_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_SetTextureScaleMode(graphics_, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(text_, SDL_ScaleModeNearest);
    SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH, SCREEN_WIDTH * 3 / 4);
    uint8_t rgb[256][3];
    default_palette_rgb(rgb);
    for (int i = 0; i < 256; ++i) palette_[i] = argb(rgb[i]);
    SDL_StartTextInput();
    measure_refresh();
    present();
    return true;
}

void SdlFrontend::close()
{
    if (!started_) return;
    if (text_) SDL_DestroyTexture(text_);
    if (graphics_) SDL_DestroyTexture(graphics_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    text_ = graphics_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
    started_ = false;
}

void SdlFrontend::mode_set(const Pc& pc)
{
    text_mode_ = pc.video_mode != VIDEO_MODE_GRAPHICS;
    frame_pending_ = false;
    if (text_mode_) {
        copy_text(pc);
    } else {
        void* pixels;
        int pitch;
        if (SDL_LockTexture(graphics_, nullptr, &pixels, &pitch) == 0) {
            for (int y = 0; y < SCREEN_HEIGHT; ++y)
                std::memset(static_cast<uint8_t*>(pixels) + y * pitch, 0, SCREEN_WIDTH * 4);
            SDL_UnlockTexture(graphics_);
        }
    }
    if (!closed_) present();
}

void SdlFrontend::text_changed(const Pc& pc) { copy_text(pc); }

void SdlFrontend::copy_text(const Pc& pc)
{
    screen_ = pc.text;
    text_dirty_ = true;
}

void SdlFrontend::frame_shown(const Pc& pc)
{
    frame_pending_ = true;
    present_frame_when_due(pc);
}

// The monitor shows one picture per refresh: without vsync a frame is put on
// screen whole once a refresh interval has passed since the last one, and the
// frames between, which no refresh could have shown, are not presented. With
// vsync every frame is presented and the present waits for the refresh.
void SdlFrontend::present_frame_when_due(const Pc& pc)
{
    if (!frame_pending_ || closed_ || text_mode_) return;
    const Clock::time_point now = Clock::now();
    if (!vsync_ && now - last_present_ < refresh_) return;
    upload_frame(pc);
    frame_pending_ = false;
    present();
}

// The refresh rate of the monitor the window is on.
void SdlFrontend::measure_refresh()
{
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    int hz = FALLBACK_REFRESH_HZ;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        hz = mode.refresh_rate;
    refresh_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hz;
}

void SdlFrontend::upload_frame(const Pc& pc)
{
    void* pixels;
    int pitch;
    if (SDL_LockTexture(graphics_, nullptr, &pixels, &pitch) != 0) return;
    const uint8_t* source = pc.display.data();
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = palette_[*source++];
    }
    SDL_UnlockTexture(graphics_);
}

void SdlFrontend::poll_input(Pc& pc)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(pc, event);
    present_frame_when_due(pc);
    if (needs_present_ && !closed_) present();
    present_text_if_changed();
}

void SdlFrontend::wait_input(Pc& pc)
{
    if (closed_) {
        // The window is gone: the wait that follows the run ends at once.
        pc.keyboard.push(text_mode_ ? KEY_ENTER : KEY_ESCAPE);
        return;
    }
    present_text_if_changed();
    unsigned timeout = LONGEST_WAIT_MS;
    if (text_mode_) timeout = std::min(timeout, cursor_next_change(SDL_GetTicks64()));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, int(timeout))) handle_event(pc, event);
    poll_input(pc);
}

TimeOfDay SdlFrontend::time_of_day()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // DOS counts seconds 0-59: a leap second stays at 59.
    return {uint8_t(local.tm_hour), uint8_t(local.tm_min), uint8_t(std::min(local.tm_sec, 59)),
            uint8_t(now.tv_nsec / 10000000)};
}

void SdlFrontend::handle_event(Pc& pc, const SDL_Event& event)
{
    if (closed_) return;
    switch (event.type) {
    case SDL_QUIT: handle_close(pc); break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) handle_close(pc);
        else needs_present_ = true;  // resized, exposed, moved to another monitor...
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) measure_refresh();
        break;
    case SDL_KEYDOWN: handle_key(pc, event.key); break;
    case SDL_TEXTINPUT: handle_text(pc, event.text.text); break;
    default: break;
    }
}

void SdlFrontend::handle_key(Pc& pc, const SDL_KeyboardEvent& key)
{
    const KeyResult result = map_key_down(key.keysym.sym, key.keysym.mod);
    switch (result.action) {
    case KeyAction::TYPE:
        // A repeat is one more key, as the typematic gives it.
        if (result.character) pc.keyboard.push(result.character);
        else pc.keyboard.push_key(0, result.scan_code);
        break;
    case KeyAction::TOGGLE_FULLSCREEN:
        if (!key.repeat) toggle_fullscreen();
        break;
    case KeyAction::SAVE_PICTURE:
        if (!key.repeat) save_picture(pc);
        break;
    case KeyAction::BREAK: request_stop(BREAK_EXIT_CODE); break;
    case KeyAction::NONE: break;
    }
}

void SdlFrontend::handle_text(Pc& pc, const char* utf8)
{
    uint8_t bytes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    const size_t n = map_text_input(utf8, bytes, sizeof bytes);
    for (size_t i = 0; i < n; ++i) pc.keyboard.push(bytes[i]);
}

// In the frame loop, closing the window ends the run as Escape alone would;
// at a key wait on the text screen it ends the program there.
void SdlFrontend::handle_close(Pc& pc)
{
    if (text_mode_) throw ProgramExit{0, ""};
    pc.keyboard.head = 0;
    pc.keyboard.count = 0;
    pc.keyboard.push(KEY_ESCAPE);
    closed_ = true;
    SDL_HideWindow(window_);
}

void SdlFrontend::save_picture(const Pc& pc)
{
    std::string error;
    const std::string path = save_display_picture(pc, ".", next_picture_, error);
    if (path.empty()) std::fprintf(stderr, "roomview: picture not saved: %s\n", error.c_str());
    else std::fprintf(stderr, "roomview: picture saved as %s\n", path.c_str());
}

void SdlFrontend::toggle_fullscreen()
{
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needs_present_ = true;
}

void SdlFrontend::upload_text()
{
    void* pixels;
    int pitch;
    if (SDL_LockTexture(text_, nullptr, &pixels, &pitch) != 0) return;
    render_text_screen(screen_, console_font(), palette_[TEXT_INK], palette_[0],
                       static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(text_);
    text_dirty_ = false;
}

void SdlFrontend::present_text_if_changed()
{
    if (!text_mode_ || closed_) return;
    if (text_dirty_ || cursor_lit(SDL_GetTicks64()) != cursor_was_lit_) present();
}

void SdlFrontend::present()
{
    needs_present_ = false;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (text_mode_) {
        if (text_dirty_) upload_text();
        const ViewRect view = fit_4_3(TEXT_PIXEL_WIDTH, out_w, out_h);
        const SDL_Rect dest{view.x, view.y, view.w, view.h};
        SDL_RenderCopy(renderer_, text_, nullptr, &dest);
        cursor_was_lit_ = cursor_lit(SDL_GetTicks64());
        if (cursor_was_lit_) {
            const ViewRect c = text_cursor_rect(view, std::clamp(screen_.cursor_row, 0, TEXT_ROWS - 1),
                                                std::clamp(screen_.cursor_column, 0, TEXT_COLUMNS - 1));
            const SDL_Rect cursor{c.x, c.y, c.w, c.h};
            const uint32_t ink = palette_[TEXT_INK];
            SDL_SetRenderDrawColor(renderer_, uint8_t(ink >> 16), uint8_t(ink >> 8), uint8_t(ink), 255);
            SDL_RenderFillRect(renderer_, &cursor);
        }
    } else {
        const ViewRect view = fit_4_3(SCREEN_WIDTH, out_w, out_h);
        const SDL_Rect dest{view.x, view.y, view.w, view.h};
        SDL_RenderCopy(renderer_, graphics_, nullptr, &dest);
    }
    SDL_RenderPresent(renderer_);
    last_present_ = Clock::now();
}

}  // namespace

std::unique_ptr<Frontend> make_sdl_frontend(const FrontendOptions& options, std::string& error)
{
    auto frontend = std::make_unique<SdlFrontend>(options);
    if (!frontend->open(error)) return nullptr;
    return frontend;
}

bool sdl_display_available()
{
    // Without a display server named in the environment there is nothing to
    // open, and probing would only make the display libraries complain.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER"))
        return false;
    std::string error;
    if (!start_sdl_video(error)) return false;
    SDL_Quit();
    return true;
}

}  // namespace rv
