// headless_frontend.cpp - runs the program from a key script, without a screen
//
// The text screen goes to standard output at every key wait, each frame shown
// may be saved as a PNG, and the script's lines are typed one per keyboard
// read: line 1 at the help screen, line k+1 after frame k.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "host/frontends.h"
#include "host/key_script.h"
#include "pc/pc.h"
#include "host/png_writer.h"

namespace rv {

namespace {

constexpr int EXIT_DUMP_FAILED = 4;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESCAPE = 27;

class HeadlessFrontend : public Frontend {
public:
    HeadlessFrontend(std::vector<KeyLine> lines, std::string dump_dir)
        : lines_(std::move(lines)), dump_dir_(std::move(dump_dir))
    {
        default_palette_rgb(palette_);
    }

    void mode_set(const Pc&) override { text_shown_ = false; }
    void text_changed(const Pc&) override { text_shown_ = false; }

    void frame_shown(const Pc& pc) override
    {
        ++frames_;
        if (!dump_dir_.empty()) dump_frame(pc);
        stage_next_line();
    }

    void poll_input(Pc& pc) override
    {
        for (uint8_t b : staged_) pc.keyboard.push(b);
        staged_.clear();
    }

    void wait_input(Pc& pc) override
    {
        show_text(pc);
        if (!help_typed_) {
            help_typed_ = true;
            next_line_ = 1;
            KeyLine first = lines_.empty() ? KeyLine{} : lines_[0];
            if (first.empty()) first.push_back(KEY_ENTER);
            for (uint8_t b : first) pc.keyboard.push(b);
            return;
        }
        pc.keyboard.push(KEY_ENTER);  // the key that ends the final wait
    }

    TimeOfDay time_of_day() override
    {
        auto now = std::chrono::system_clock::now();
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        auto since = now.time_since_epoch();
        auto centis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000 / 10;
        std::tm local{};
        localtime_r(&seconds, &local);
        return TimeOfDay{uint8_t(local.tm_hour), uint8_t(local.tm_min),
                         uint8_t(local.tm_sec > 59 ? 59 : local.tm_sec), uint8_t(centis)};
    }

    void shut_down() override { std::fflush(stdout); }

    bool shows_text_on_stdout() const override { return text_shown_; }

private:
    void show_text(const Pc& pc)
    {
        if (text_shown_) return;
        std::string text = text_screen_to_utf8(pc.text);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        text_shown_ = true;
    }

    void dump_frame(const Pc& pc)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", frames_);
        std::string error;
        if (!write_indexed_png(dump_dir_ + name, pc.display.data(), SCREEN_WIDTH, SCREEN_HEIGHT, palette_, true, error))
            throw ProgramExit{EXIT_DUMP_FAILED, "cannot save the frame: " + error};
    }

    // Line k+1 after frame k; once the lines run out, Escape alone, unless the
    // last frame line already was Escape alone (line 1 never ends the loop,
    // so it does not count).
    void stage_next_line()
    {
        if (next_line_ < lines_.size()) {
            const KeyLine& line = lines_[next_line_++];
            staged_.insert(staged_.end(), line.begin(), line.end());
            return;
        }
        if (escape_typed_) return;
        bool last_was_escape = lines_.size() > 1 && lines_.back() == KeyLine{KEY_ESCAPE};
        if (last_was_escape) return;
        escape_typed_ = true;
        staged_.push_back(KEY_ESCAPE);
    }

    std::vector<KeyLine> lines_;
    std::string dump_dir_;
    uint8_t palette_[256][3];
    KeyLine staged_;
    size_t next_line_ = 0;
    int frames_ = 0;
    bool help_typed_ = false;
    bool escape_typed_ = false;
    bool text_shown_ = false;
};

bool prepare_dump_dir(const std::string& dir, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = dir + ": " + ec.message();
        return false;
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        error = dir + ": not a directory";
        return false;
    }
    // Try it: permissions alone do not tell (a read-only mount, root).
    std::string probe = dir + "/.roomview-XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

}  // namespace

std::unique_ptr<Frontend> make_headless_frontend(const FrontendOptions& options, std::string& error)
{
    std::vector<KeyLine> lines;
    if (!options.keys_path.empty() && !read_key_script(options.keys_path, lines, error))
        return nullptr;
    if (!options.dump_dir.empty() && !prepare_dump_dir(options.dump_dir, error)) return nullptr;
    return std::make_unique<HeadlessFrontend>(std::move(lines), options.dump_dir);
}

}  // namespace rv
