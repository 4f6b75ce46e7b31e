// tty_frontend.cpp - the program in a text terminal: the text screens as
// text, the pictures as half blocks, the keys from the terminal's input
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/frontends.h"
#include "host/local_clock.h"
#include "host/tty/tty_abilities.h"
#include "host/tty/tty_charset.h"
#include "host/tty/tty_keys.h"
#include "host/tty/tty_picture.h"
#include "host/tty/tty_terminal.h"
#include "pc/key_codes.h"
#include "pc/pc.h"

namespace rv {

namespace {

using Clock = std::chrono::steady_clock;

// The terminal is the controlling one, whatever standard input and output
// are: `roomview > file` draws on it and the report goes to the file.
constexpr char TERMINAL_PATH[] = "/dev/tty";
constexpr char USE_INSTEAD[] =
    "; use a terminal with cursor control and colours (TERM=xterm-256color, for instance), "
    "the window (--video=sdl) or run headless (--video=none --keys=FILE)";
// Ends the final wait without being read: the real key stays for the shell.
constexpr uint8_t KEY_LEFT_UNREAD = KEY_ENTER;
// The terminal went away under the program: it ends as a hang-up does.
constexpr int EXIT_TERMINAL_GONE = 128 + SIGHUP;

[[noreturn]] void terminal_gone()
{
    throw ProgramExit{EXIT_TERMINAL_GONE, "the terminal is gone"};
}

// The controlling terminal, opened; -1 and the reason when there is none.
int open_terminal(std::string& error)
{
    const int fd = ::open(TERMINAL_PATH, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) error = std::string("no controlling terminal (") + TERMINAL_PATH + ": " + std::strerror(errno) + ")";
    return fd;
}

// What this terminal can draw with, from terminfo and COLORTERM; usable is
// false with the reason when it cannot draw the program's screens.
TtyOutput terminal_output()
{
    TermCaps caps;
    std::string error;
    if (!read_terminfo(std::getenv("TERM"), caps, error)) {
        TtyOutput o;
        o.missing = error;
        return o;
    }
    return choose_tty_output(caps, std::getenv("COLORTERM"));
}

constexpr char REPORT_HINT[] = "(roomview: a key ends the run)";

class TtyFrontend : public Frontend {
public:
    TtyFrontend(int fd, const TtyOutput& output, TtyCharset charset)
        : fd_(fd), charset_(std::move(charset)), drawing_(make_tty_drawing(output, charset_))
    {
        terminal_size(columns_, rows_);
    }
    ~TtyFrontend() override
    {
        terminal_restore();
        ::close(fd_);
    }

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

    TimeOfDay time_of_day() override { return local_time_of_day(); }

    void shut_down() override
    {
        // Bytes of a key not finished yet were taken from the terminal; hand
        // them back if the system lets us.
        if (!decoder_.held.empty()) terminal_push_back(decoder_.held);
        decoder_ = KeyDecoder{};
        terminal_restore();
    }

    // In the locale's own character set, wherever standard output goes.
    std::string text_for_stdout(const std::string& utf8) const override
    {
        return utf8_to_charset(charset_, utf8);
    }

private:
    // Whether input came within timeout_ms (-1: until it comes or a signal
    // arrives).
    bool input_ready(int timeout_ms)
    {
        pollfd p{fd_, POLLIN, 0};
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
            ssize_t n = read(fd_, bytes, sizeof bytes);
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
        out_ += drawing_.controls.reset + drawing_.controls.clear;
        shown_text_.clear();
        shown_picture_.cells.clear();
        message_.clear();
        if (pc.video_mode == VIDEO_MODE_GRAPHICS) {
            out_ += drawing_.controls.hide_cursor;
            draw_picture(pc);
        } else {
            draw_text(pc);
        }
        flush();
    }

    // In place of what does not fit; what was shown is forgotten, so that it
    // is drawn in full once it fits again.
    void show_message(const std::vector<std::string>& lines)
    {
        if (lines == message_) return;
        message_ = lines;
        out_ += drawing_.controls.reset + drawing_.controls.clear + drawing_.controls.hide_cursor;
        encode_message(lines, drawing_.controls, out_);
        shown_text_.clear();
        shown_picture_.cells.clear();
    }

    void clear_message()
    {
        if (message_.empty()) return;
        message_.clear();
        out_ += drawing_.controls.reset + drawing_.controls.clear;
    }

    void draw_text(const Pc& pc)
    {
        int needed = text_rows_needed(pc.text);
        if (columns_ < TEXT_COLUMNS || rows_ < needed) {
            show_message(too_small_message("the text screen", TEXT_COLUMNS, needed, columns_, rows_));
            return;
        }
        clear_message();
        encode_text_screen(pc.text, rows_, drawing_, shown_text_, out_);
        // The report waits for a key with no prompt of its own: the last
        // row, when the screen leaves it free, says so.
        if (final_wait_ && rows_ - 1 >= needed) {
            append_cursor_to(drawing_.controls, rows_ - 1, 0, out_);
            out_ += drawing_.controls.reset + REPORT_HINT;
            append_cursor_to(drawing_.controls, pc.text.cursor_row, pc.text.cursor_column, out_);
        }
    }

    void draw_picture(const Pc& pc)
    {
        PictureLayout layout = picture_layout(columns_, rows_);
        if (!layout.fits) {
            show_message(too_small_message("the picture", MIN_PICTURE_COLUMNS, MIN_PICTURE_ROWS, columns_, rows_));
            return;
        }
        clear_message();
        encode_picture(pc.display.data(), layout, drawing_, shown_picture_, out_);
    }

    // All of a screen's changes in one write.
    void flush()
    {
        if (out_.empty()) return;
        bool written = terminal_write(out_);
        out_.clear();
        if (!written) terminal_gone();
    }

    int fd_;
    TtyCharset charset_;
    TtyDrawing drawing_;
    int columns_ = 80;
    int rows_ = 24;
    std::string out_;
    std::vector<std::string> shown_text_;
    ShownPicture shown_picture_;
    std::vector<std::string> message_;  // shown in place of the screen, when not empty
    bool graphics_seen_ = false;
    bool final_wait_ = false;
    KeyDecoder decoder_;
    std::vector<TtyKey> keys_;
    Clock::time_point last_byte_ = Clock::now();
};

}  // namespace

std::unique_ptr<Frontend> make_tty_frontend(const FrontendOptions&, std::string& error)
{
    const TtyOutput output = terminal_output();
    if (!output.usable) {
        error = output.missing + USE_INSTEAD;
        return nullptr;
    }
    const int fd = open_terminal(error);
    if (fd < 0) {
        error += USE_INSTEAD;
        return nullptr;
    }
    // Said before the screen is taken, so it is still there afterwards.
    if (output.depth == ColourDepth::COLOURS_8 || output.depth == ColourDepth::COLOURS_16)
        std::fprintf(stderr, "roomview: TERM=%s has %d colours, so some are drawn with the nearest;"
                             " TERM=xterm-256color or COLORTERM=truecolor shows them all\n",
                     std::getenv("TERM"), output.depth == ColourDepth::COLOURS_8 ? 8 : 16);
    if (!terminal_enter(fd, fd, output.controls, error)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TtyFrontend>(fd, output, open_tty_charset(environment_codeset()));
}

bool tty_available(std::string& why_not)
{
    const int fd = open_terminal(why_not);
    if (fd < 0) return false;
    ::close(fd);
    const TtyOutput output = terminal_output();
    if (!output.usable) why_not = output.missing;
    return output.usable;
}

}  // namespace rv
