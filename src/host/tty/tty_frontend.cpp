// tty_frontend.cpp - the program in a text terminal: the text screens as
// text, the pictures as half blocks, the keys from the terminal's input
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/frontends.h"
#include "pc/pc.h"
#include "host/tty/tty_keys.h"
#include "host/tty/tty_picture.h"
#include "host/tty/tty_terminal.h"

namespace rv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int INPUT_FD = STDIN_FILENO;
constexpr int OUTPUT_FD = STDOUT_FILENO;
// Ends the final wait without being read: the real key stays for the shell.
constexpr uint8_t KEY_LEFT_UNREAD = 13;
// The terminal went away under the program: it ends as a hang-up does.
constexpr int EXIT_TERMINAL_GONE = 128 + SIGHUP;

[[noreturn]] void terminal_gone()
{
    throw ProgramExit{EXIT_TERMINAL_GONE, "the terminal is gone"};
}

bool usable_term(const char* term) { return term && *term && std::strcmp(term, "dumb") != 0; }

std::string too_small(const char* what, int need_columns, int need_rows, int columns, int rows)
{
    return std::string("Terminal too small for ") + what + ": " + std::to_string(need_columns) + " x " +
           std::to_string(need_rows) + " needed, " + std::to_string(columns) + " x " +
           std::to_string(rows) + " here";
}

class TtyFrontend : public Frontend {
public:
    explicit TtyFrontend(ColourDepth depth) : codes_(palette_codes(depth)) { terminal_size(columns_, rows_); }
    ~TtyFrontend() override { terminal_restore(); }

    void mode_set(const Pc& pc) override
    {
        if (pc.video_mode == VIDEO_MODE_GRAPHICS)
            graphics_seen_ = true;
        else if (graphics_seen_)
            final_wait_ = true;  // the report: its key is left for the shell
        redraw(pc);
    }

    void text_changed(const Pc& pc) override
    {
        if (!take_redraw(pc)) draw_text(pc);
        flush();
    }

    void frame_shown(const Pc& pc) override
    {
        if (!take_redraw(pc)) draw_picture(pc);
        flush();
    }

    void poll_input(Pc& pc) override
    {
        if (take_redraw(pc)) flush();
        if (final_wait_) {
            if (pc.keyboard.empty() && (decoder_waiting(decoder_) || input_ready(0)))
                pc.keyboard.push(KEY_LEFT_UNREAD);
            return;
        }
        read_keys(pc);
    }

    void wait_input(Pc& pc) override
    {
        if (take_redraw(pc)) flush();
        if (!final_wait_ && decoder_waiting(decoder_)) {
            input_ready(pause_left_ms());
            return;
        }
        input_ready(-1);  // a signal (resize, stop) ends it early too
    }

    TimeOfDay time_of_day() override
    {
        auto now = std::chrono::system_clock::now();
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        std::tm local{};
        localtime_r(&seconds, &local);
        return TimeOfDay{uint8_t(local.tm_hour), uint8_t(local.tm_min),
                         uint8_t(local.tm_sec > 59 ? 59 : local.tm_sec), uint8_t(ms % 1000 / 10)};
    }

    void shut_down() override
    {
        // Bytes of a key not finished yet were taken from the terminal; hand
        // them back if the system lets us.
        if (!decoder_.held.empty()) terminal_push_back(decoder_.held);
        decoder_ = KeyDecoder{};
        terminal_restore();
    }

private:
    // Whether input came within timeout_ms (-1: until it comes or a signal
    // arrives).
    bool input_ready(int timeout_ms)
    {
        pollfd p{INPUT_FD, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        if (!(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) terminal_gone();
        return true;
    }

    int pause_left_ms() const
    {
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_);
        long left = ESCAPE_PAUSE_MS - long(waited.count());
        return left < 0 ? 0 : int(left);
    }

    void read_keys(Pc& pc)
    {
        uint8_t bytes[4096];
        keys_.clear();
        for (;;) {
            ssize_t n = read(INPUT_FD, bytes, sizeof bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) terminal_gone();
            if (n <= 0) break;
            decode_key_bytes(decoder_, bytes, size_t(n), keys_);
            last_byte_ = Clock::now();
        }
        if (decoder_waiting(decoder_) && pause_left_ms() == 0) decode_key_pause(decoder_, keys_);
        for (const TtyKey& k : keys_) pc.keyboard.push_key(k.character, k.scan_code);
    }

    // After a resize or a suspension, everything is drawn again, for the size
    // the terminal has now.
    bool take_redraw(const Pc& pc)
    {
        if (!terminal_take_redraw()) return false;
        redraw(pc);
        return true;
    }

    void redraw(const Pc& pc)
    {
        terminal_size(columns_, rows_);
        out_ += "\x1b[0m\x1b[2J";
        shown_text_.clear();
        shown_picture_.cells.clear();
        message_.clear();
        if (pc.video_mode == VIDEO_MODE_GRAPHICS) {
            out_ += "\x1b[?25l";
            draw_picture(pc);
        } else {
            draw_text(pc);
        }
        flush();
    }

    // In place of what does not fit; what was shown is forgotten, so that it
    // is drawn in full once it fits again.
    void show_message(const std::string& text)
    {
        if (text == message_) return;
        message_ = text;
        out_ += "\x1b[0m\x1b[2J\x1b[?25l";
        encode_message(text, columns_, out_);
        shown_text_.clear();
        shown_picture_.cells.clear();
    }

    void clear_message()
    {
        if (message_.empty()) return;
        message_.clear();
        out_ += "\x1b[0m\x1b[2J";
    }

    void draw_text(const Pc& pc)
    {
        int needed = text_rows_needed(pc.text);
        if (columns_ < TEXT_COLUMNS || rows_ < needed) {
            show_message(too_small("the text screen", TEXT_COLUMNS, needed, columns_, rows_));
            return;
        }
        clear_message();
        encode_text_screen(pc.text, rows_, shown_text_, out_);
    }

    void draw_picture(const Pc& pc)
    {
        PictureLayout layout = picture_layout(columns_, rows_);
        if (!layout.fits) {
            show_message(too_small("the picture", MIN_PICTURE_COLUMNS, MIN_PICTURE_ROWS, columns_, rows_));
            return;
        }
        clear_message();
        encode_picture(pc.display.data(), layout, codes_, shown_picture_, out_);
    }

    // All of a screen's changes in one write.
    void flush()
    {
        if (out_.empty()) return;
        bool written = terminal_write(out_);
        out_.clear();
        if (!written) terminal_gone();
    }

    PaletteCodes codes_;
    int columns_ = 80;
    int rows_ = 24;
    std::string out_;
    std::vector<std::string> shown_text_;
    ShownPicture shown_picture_;
    std::string message_;  // shown in place of the screen, when not empty
    bool graphics_seen_ = false;
    bool final_wait_ = false;
    KeyDecoder decoder_;
    std::vector<TtyKey> keys_;
    Clock::time_point last_byte_ = Clock::now();
};

}  // namespace

std::unique_ptr<Frontend> make_tty_frontend(const FrontendOptions&, std::string& error)
{
    if (!isatty(INPUT_FD) || !isatty(OUTPUT_FD)) {
        error = "--video=tty needs a terminal on standard input and standard output";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    if (!usable_term(term)) {
        error = std::string("this terminal (TERM=") + (term ? term : "") + ") cannot draw pictures";
        return nullptr;
    }
    ColourDepth depth = colour_depth_from_env(std::getenv("COLORTERM"));
    if (!terminal_enter(INPUT_FD, OUTPUT_FD, error)) return nullptr;
    return std::make_unique<TtyFrontend>(depth);
}

bool tty_available() { return isatty(INPUT_FD) && isatty(OUTPUT_FD) && usable_term(std::getenv("TERM")); }

}  // namespace rv
