// sdl_frontend.cpp - the PC's screen and keyboard in a window
//
// Text mode is drawn from the built-in console font, 9 x 16 cells, light grey
// on black with the blinking underline cursor; mode 13h goes through the
// default palette into a streaming texture. Both fill the largest 4:3 area of
// the window, centred on black: by default enlarged by whole multiples with
// repeated pixels and then smoothly the rest of the way, so that they stay
// crisp ("sharp"); --scale picks whole multiples only or repeated pixels all
// the way. Every present draws the whole picture.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/frontends.h"
#include "host/local_clock.h"
#include "host/screen/layout.h"
#include "host/screen/psf_font.h"
#include "host/screen/text_screen.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sdl_picture.h"
#include "host/sdl/sdl_x11.h"
#include "host/window_icon.h"
#include "pc/key_codes.h"
#include "pc/pc.h"

namespace rv {

namespace {

constexpr int INITIAL_WIDTH = 960;
constexpr int INITIAL_HEIGHT = 720;
constexpr int ICON_SIZE = WINDOW_ICON_SIZE;
constexpr unsigned LONGEST_WAIT_MS = 100;  // a stop request is seen this soon
constexpr int BREAK_EXIT_CODE = 255;
constexpr int FALLBACK_REFRESH_HZ = 60;
// The display went away under the window: the run ends as a hang-up does.
constexpr int EXIT_DISPLAY_GONE = 129;
constexpr char TITLE[] = "roomview";
constexpr char REPORT_TITLE[] = "roomview - a key ends the run";
const auto TITLE_RATE_PERIOD = std::chrono::seconds(1);
const auto TITLE_NOTICE_TIME = std::chrono::seconds(3);

using Clock = std::chrono::steady_clock;

bool is_real_video_driver(const char* name)
{
    return name && std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0;
}

const char* env_or_empty(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool has_video_driver(const char* name)
{
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (std::strcmp(SDL_GetVideoDriver(i), name) == 0) return true;
    return false;
}

// SDL must leave SIGINT and SIGTERM to the program's own stop handling.
// With only an X display named, only X is tried: probing for Wayland would
// have its library complain on stderr. (A build without X, such as Windows',
// uses its own driver whatever DISPLAY says.)
bool start_sdl_video(std::string& error)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool x_only = !*env_or_empty("SDL_VIDEODRIVER") && !*env_or_empty("WAYLAND_DISPLAY") &&
                        *env_or_empty("DISPLAY") && has_video_driver("x11");
    if (x_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // With no display named, SDL would only probe its drivers, and the
    // Wayland library says on stderr what it misses: nothing to try.
    if (!*env_or_empty("SDL_VIDEODRIVER") && !*env_or_empty("WAYLAND_DISPLAY") && !*env_or_empty("DISPLAY")) {
        error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (x_only) error = std::string("no display server answers at DISPLAY=") + env_or_empty("DISPLAY");
        else error = std::string("cannot open a window: ") + SDL_GetError();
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

ScaleMode scale_mode(WindowScale s)
{
    switch (s) {
    case WindowScale::INTEGER: return ScaleMode::INTEGER;
    case WindowScale::NEAREST: return ScaleMode::NEAREST;
    case WindowScale::SHARP: break;
    }
    return ScaleMode::SHARP;
}

void set_window_icon(SDL_Window* window, const uint32_t palette[256])
{
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, ICON_SIZE, ICON_SIZE, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    for (int y = 0; y < ICON_SIZE; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < ICON_SIZE; ++x) row[x] = palette[window_icon_colour(x, y)];
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

uint32_t argb(const uint8_t rgb[3])
{
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
}

class SdlFrontend final : public Frontend, public StatusView {
public:
    explicit SdlFrontend(const FrontendOptions& options)
        : options_(options), vsync_(options.vsync), capturing_(options.capturing) {}
    ~SdlFrontend() override { close(); }

    bool open(std::string& error);

    void mode_set(const Pc& pc) override;
    void text_changed(const Pc& pc) override;
    void frame_shown(const Pc& pc) override;
    void poll_input(Pc& pc) override;
    void wait_input(Pc& pc) override;
    TimeOfDay time_of_day() override { return local_time_of_day(); }
    void shut_down() override { close(); }
    void show_status(const std::string& words) override;

private:
    void set_title();
    void toggle_capture();
    void close();
    void handle_event(Pc& pc, const SDL_Event& event);
    void handle_key(Pc& pc, const SDL_KeyboardEvent& key);
    void handle_text(Pc& pc, const char* utf8);
    void handle_close(Pc& pc);
    void check_display(Pc& pc);
    void draw_scaled(SDL_Texture* source, const ScalePlan& plan, SDL_Texture* target);
    void draw_text(const ScalePlan& plan);
    void count_frame_for_title();
    void save_picture(const Pc& pc);
    void show_title_notice(const std::string& notice);
    void toggle_fullscreen();
    void copy_text(const Pc& pc);
    void upload_text();
    void present();
    bool still_drawable();
    void present_text_if_changed();
    void upload_frame(const Pc& pc);
    void present_frame_when_due(const Pc& pc);
    void measure_refresh();

    FrontendOptions options_;
    bool vsync_;
    bool capturing_;
    std::string status_;     // the replay's words
    std::string rate_text_;  // the frame rate, once measured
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
    bool display_gone_ = false;  // the display went away: nothing more is drawn
    SDL_Texture* prescaled_ = nullptr;  // sharp scaling's whole-multiple step
    int prescaled_w_ = 0, prescaled_h_ = 0;
    // The text screen as last scaled to the window (sharp scaling only), so a
    // cursor blink copies it instead of scaling it again.
    SDL_Texture* text_scaled_ = nullptr;
    int text_scaled_w_ = 0, text_scaled_h_ = 0;
    bool text_scaled_valid_ = false;
    int frames_for_title_ = 0;
    Clock::time_point title_since_{};
    int next_picture_ = 1;
    Clock::time_point notice_until_{};  // the title shows a notice until then
    bool graphics_seen_ = false;        // a text mode after it is the report's
    bool frame_pending_ = false;     // a frame shown by the program, not yet presented
    Clock::time_point last_present_{};
    Clock::duration refresh_{};
};

bool SdlFrontend::open(std::string& error)
{
    if (!start_sdl_video(error)) return false;
    started_ = true;
    const int width = options_.window_width > 0 ? options_.window_width : INITIAL_WIDTH;
    const int height = options_.window_height > 0 ? options_.window_height : INITIAL_HEIGHT;
    Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, window_flags);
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
    set_window_icon(window_, palette_);
    // The pointer would only hide part of the screen.
    SDL_ShowCursor(SDL_DISABLE);
    watch_x11_window(window_);
    SDL_StartTextInput();
    measure_refresh();
    present();
    return true;
}

void SdlFrontend::close()
{
    if (!started_) return;
    // Over a broken connection every call would fail, or worse; the process
    // is about to end and takes the rest with it.
    if (display_gone_ || x11_window_gone()) {
        started_ = false;
        return;
    }
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    if (text_scaled_) SDL_DestroyTexture(text_scaled_);
    prescaled_ = text_scaled_ = nullptr;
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
    frames_for_title_ = 0;
    title_since_ = Clock::now();
    if (!text_mode_) graphics_seen_ = true;
    rate_text_.clear();
    set_title();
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
    count_frame_for_title();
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

// The frames the program shows per second, in the title, about once a second.
void SdlFrontend::count_frame_for_title()
{
    ++frames_for_title_;
    const Clock::time_point now = Clock::now();
    const auto elapsed = now - title_since_;
    if (elapsed < TITLE_RATE_PERIOD || closed_) return;
    const double rate = frames_for_title_ / std::chrono::duration<double>(elapsed).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f fps", rate);
    rate_text_ = text;
    set_title();
    frames_for_title_ = 0;
    title_since_ = now;
}

// The name, then what is going on: the replay, the frame rate, a capture;
// the report waits for a key with no prompt of its own, so the title says it.
// A notice keeps the title for its moment.
void SdlFrontend::set_title()
{
    if (closed_ || !window_ || Clock::now() < notice_until_) return;
    std::string title = text_mode_ && graphics_seen_ ? REPORT_TITLE : TITLE;
    for (const std::string* part : {&status_, &rate_text_})
        if (!part->empty()) title += " - " + *part;
    if (capturing_) title += " - capturing";
    SDL_SetWindowTitle(window_, title.c_str());
}

void SdlFrontend::show_status(const std::string& words)
{
    if (words == status_) return;
    status_ = words;
    set_title();
}

void SdlFrontend::toggle_capture()
{
    if (!options_.toggle_capture) {
        std::fprintf(stderr, "roomview: capture not started: this run cannot capture\n");
        return;
    }
    std::string message;
    capturing_ = options_.toggle_capture(message);
    std::fprintf(stderr, "roomview: %s\n", message.c_str());
    show_title_notice(message);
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
    check_display(pc);
    if (notice_until_ != Clock::time_point{} && Clock::now() >= notice_until_) {
        notice_until_ = {};  // the notice's moment is over
        set_title();
    }
    present_frame_when_due(pc);
    if (needs_present_ && !closed_) present();
    present_text_if_changed();
}

void SdlFrontend::wait_input(Pc& pc)
{
    check_display(pc);
    if (display_gone_) throw ProgramExit{EXIT_DISPLAY_GONE, "the display went away"};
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
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // What was drawn into our own targets is lost.
        text_scaled_valid_ = false;
        needs_present_ = true;
        break;
    case SDL_KEYDOWN: handle_key(pc, event.key); break;
    case SDL_TEXTINPUT: handle_text(pc, event.text.text); break;
    case SDL_SYSWMEVENT: x11_note_event(event.syswm.msg); break;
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
    case KeyAction::TOGGLE_CAPTURE:
        if (!key.repeat) toggle_capture();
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

// A display that went away ends the run as a hang-up in the terminal does:
// the frame loop ends as with Escape, so that the report is still written,
// and the wait that follows ends the program with the hang-up's code; at the
// help it ends at once.
void SdlFrontend::check_display(Pc& pc)
{
    if (display_gone_ || !x11_window_gone()) return;
    display_gone_ = true;
    if (text_mode_) throw ProgramExit{EXIT_DISPLAY_GONE, "the display went away"};
    pc.keyboard.head = 0;
    pc.keyboard.count = 0;
    pc.keyboard.push(KEY_ESCAPE);
    closed_ = true;
}

void SdlFrontend::save_picture(const Pc& pc)
{
    std::string error;
    const std::string path = save_display_picture(pc, ".", next_picture_, error, options_.shot_4x3);
    std::string notice;
    if (path.empty()) {
        notice = "picture not saved: " + error;
    } else {
        notice = "picture saved as " + path;
        if (options_.shot_4x3) notice += " and " + picture_4x3_path(path);
    }
    std::fprintf(stderr, "roomview: %s\n", notice.c_str());
    show_title_notice(notice);
}

// A notice in the title for a moment; the frame rate comes back after it.
void SdlFrontend::show_title_notice(const std::string& notice)
{
    if (closed_) return;
    SDL_SetWindowTitle(window_, (std::string(TITLE) + " - " + notice).c_str());
    notice_until_ = Clock::now() + TITLE_NOTICE_TIME;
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
    text_scaled_valid_ = false;
}

void SdlFrontend::present_text_if_changed()
{
    if (!text_mode_ || closed_) return;
    if (text_dirty_ || cursor_lit(SDL_GetTicks64()) != cursor_was_lit_) present();
}

// The picture from its source texture to plan.view of target (the window
// when null): straight, or through the whole-multiple enlargement when the
// plan has one.
void SdlFrontend::draw_scaled(SDL_Texture* source, const ScalePlan& plan, SDL_Texture* target)
{
    const SDL_Rect dest{plan.view.x, plan.view.y, plan.view.w, plan.view.h};
    SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
    if (plan.prescaled_w <= 0 || !SDL_RenderTargetSupported(renderer_)) {
        SDL_RenderCopy(renderer_, source, nullptr, &dest);
        return;
    }
    if (!prescaled_ || prescaled_w_ != plan.prescaled_w || prescaled_h_ != plan.prescaled_h) {
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                       plan.prescaled_w, plan.prescaled_h);
        prescaled_w_ = plan.prescaled_w;
        prescaled_h_ = plan.prescaled_h;
        if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    if (!still_drawable()) return;
    if (!prescaled_ || SDL_SetRenderTarget(renderer_, prescaled_) != 0) {
        SDL_RenderCopy(renderer_, source, nullptr, &dest);
        return;
    }
    SDL_RenderCopy(renderer_, source, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderCopy(renderer_, prescaled_, nullptr, &dest);
}

// The text screen to plan.view. Sharp scaling filters the whole window's worth
// of pixels, too dear to repeat at every cursor blink of a key wait: the scaled
// screen is kept and scaled again only when the text or the window changes.
void SdlFrontend::draw_text(const ScalePlan& plan)
{
    if (plan.prescaled_w <= 0 || !SDL_RenderTargetSupported(renderer_)) {
        draw_scaled(text_, plan, nullptr);
        return;
    }
    if (!text_scaled_ || text_scaled_w_ != plan.view.w || text_scaled_h_ != plan.view.h) {
        if (text_scaled_) SDL_DestroyTexture(text_scaled_);
        text_scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                         plan.view.w, plan.view.h);
        text_scaled_w_ = plan.view.w;
        text_scaled_h_ = plan.view.h;
        text_scaled_valid_ = false;
        if (text_scaled_) SDL_SetTextureScaleMode(text_scaled_, SDL_ScaleModeNearest);
    }
    if (!text_scaled_valid_) {
        if (!still_drawable()) return;
        if (!text_scaled_ || SDL_SetRenderTarget(renderer_, text_scaled_) != 0) {
            draw_scaled(text_, plan, nullptr);
            return;
        }
        ScalePlan at_origin = plan;
        at_origin.view.x = at_origin.view.y = 0;
        draw_scaled(text_, at_origin, text_scaled_);
        SDL_SetRenderTarget(renderer_, nullptr);
        text_scaled_valid_ = true;
    }
    const SDL_Rect dest{plan.view.x, plan.view.y, plan.view.w, plan.view.h};
    SDL_RenderCopy(renderer_, text_scaled_, nullptr, &dest);
}

// The GL rasteriser asks the server for the window's size as drawing to the
// window begins, and uses the answer unchecked: when the connection breaks
// at that moment, its next flush (the picture put on screen, a change of
// target) draws into a buffer of a made-up size. So what was asked so far is
// handed over, which is where that question is put, and the display is
// looked at again before anything can make it draw.
bool SdlFrontend::still_drawable()
{
    if (x11_window_gone()) return false;
    SDL_RenderFlush(renderer_);
    return !x11_window_gone();
}

void SdlFrontend::present()
{
    needs_present_ = false;
    // Drawing over a display that has gone could crash in the GL libraries;
    // the next look at the input ends the run.
    if (x11_window_gone()) return;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const ScaleMode mode = scale_mode(options_.scale);
    const ScalePlan plan = text_mode_ ? plan_scaling(mode, TEXT_PIXEL_WIDTH, TEXT_PIXEL_HEIGHT, out_w, out_h)
                                      : plan_scaling(mode, SCREEN_WIDTH, SCREEN_HEIGHT, out_w, out_h);
    if (text_mode_ && text_dirty_) upload_text();
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (text_mode_) {
        draw_text(plan);
        cursor_was_lit_ = cursor_lit(SDL_GetTicks64());
        if (cursor_was_lit_) {
            const ViewRect c = text_cursor_rect(plan.view, std::clamp(screen_.cursor_row, 0, TEXT_ROWS - 1),
                                                std::clamp(screen_.cursor_column, 0, TEXT_COLUMNS - 1));
            const SDL_Rect cursor{c.x, c.y, c.w, c.h};
            const uint32_t ink = palette_[TEXT_INK];
            SDL_SetRenderDrawColor(renderer_, uint8_t(ink >> 16), uint8_t(ink >> 8), uint8_t(ink), 255);
            SDL_RenderFillRect(renderer_, &cursor);
        }
    } else {
        draw_scaled(graphics_, plan, nullptr);
    }
    if (!still_drawable()) return;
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

bool sdl_display_available(std::string& why_not)
{
    why_not.clear();
    // Without a display server named in the environment there is nothing to
    // open, and probing would only make the display libraries complain.
    if (!*env_or_empty("DISPLAY") && !*env_or_empty("WAYLAND_DISPLAY") && !*env_or_empty("SDL_VIDEODRIVER"))
        return false;
    if (!start_sdl_video(why_not)) return false;
    SDL_Quit();
    return true;
}

}  // namespace rv
