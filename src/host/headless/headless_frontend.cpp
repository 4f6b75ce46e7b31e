// headless_frontend.cpp - runs the program from a key script, without a screen
//
// The text screen goes to standard output at every key wait, each frame shown
// may be saved as a PNG, and the script's lines are typed one per keyboard
// read: line 1 at the help screen, line k+1 after frame k. Lines are read as
// the frames need them, never ahead.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "host/error_text.h"
#include "host/file_system.h"
#include "host/frame_writer.h"
#include "host/frontends.h"
#include "host/key_script.h"
#include "host/local_clock.h"
#include "host/replay/script_feed.h"
#include "pc/key_codes.h"
#include "pc/pc.h"
#include "host/png_writer.h"
#include "host/standard_output.h"

namespace rv {

namespace {

namespace fs = std::filesystem;

constexpr int EXIT_DUMP_FAILED = 4;

bool is_frame_name(const std::string& name)
{
    return name.size() > 10 && name.compare(0, 6, "frame-") == 0 &&
           name.compare(name.size() - 4, 4, ".png") == 0;
}

bool holds_frames(const fs::path& dir)
{
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (is_frame_name(it->path().filename().string())) return true;
    return false;
}

class HeadlessFrontend : public Frontend {
public:
    HeadlessFrontend(std::unique_ptr<KeyScriptReader> script, const FrontendOptions& options)
        : feed_(std::move(script)), dump_dir_(options.dump_dir), overwrite_(options.overwrite)
    {
        default_palette_rgb(palette_);
    }

    // Leaving the frames for the report: every frame saved first, so that a
    // frame that cannot be written ends the run before the report, as it
    // would have at its own frame.
    void mode_set(const Pc&) override
    {
        text_shown_ = false;
        finish_dump();
    }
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
            for (uint8_t b : feed_.help_line()) pc.keyboard.push(b);
            return;
        }
        pc.keyboard.push(KEY_ENTER);  // the key that ends the final wait
    }

    TimeOfDay time_of_day() override { return local_time_of_day(); }

    bool shows_text_on_stdout() const override { return text_shown_; }

    // A run stopped between frames (a signal) still leaves every frame shown.
    void shut_down() override
    {
        std::string ignored;
        if (writer_) writer_->finish(ignored);
    }

private:
    void show_text(const Pc& pc)
    {
        if (text_shown_) return;
        std::string error;
        int failed = write_stdout(text_screen_to_utf8(pc.text), error);
        if (failed) throw ProgramExit{failed, error};
        text_shown_ = true;
    }

    // The folder is made, and an earlier run's frames removed, only now that
    // frames come: a run that stops before its first frame leaves no trace.
    void prepare_dump_dir()
    {
        dump_ready_ = true;
        std::error_code ec;
        fs::create_directories(dump_dir_, ec);
        if (!ec && overwrite_) {
            for (fs::directory_iterator it(dump_dir_, ec), end; !ec && it != end; it.increment(ec))
                if (is_frame_name(it->path().filename().string()) && !fs::remove(it->path(), ec)) break;
        }
        if (ec)
            throw ProgramExit{EXIT_DUMP_FAILED, "cannot save the frames: " +
                                                    error_text(dump_dir_, ERROR_PATH_MOST) + ": " +
                                                    ec.message()};
    }

    // The frame is handed to the writer's threads; a frame that could not be
    // written ends the run at the next frame shown (or at the report), and
    // no later frame is left under its name.
    void dump_frame(const Pc& pc)
    {
        if (!dump_ready_) prepare_dump_dir();
        if (!writer_) writer_ = std::make_unique<FrameWriter>(palette_, true, SCREEN_WIDTH, SCREEN_HEIGHT);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", frames_);
        std::string error;
        if (!writer_->submit(dump_dir_ + name, pc.display.data(), error))
            throw ProgramExit{EXIT_DUMP_FAILED, "cannot save the frame: " + error};
    }

    void finish_dump()
    {
        std::string error;
        if (writer_ && !writer_->finish(error))
            throw ProgramExit{EXIT_DUMP_FAILED, "cannot save the frame: " + error};
    }

    // Line k+1 after frame k; once the lines run out, Escape alone, unless the
    // last frame line already was Escape alone.
    void stage_next_line()
    {
        if (feed_.frame_line(line_)) staged_.insert(staged_.end(), line_.begin(), line_.end());
        else if (feed_.take_closing_escape()) staged_.push_back(KEY_ESCAPE);
    }

    ScriptFeed feed_;
    std::string dump_dir_;
    bool overwrite_ = false;
    bool dump_ready_ = false;
    uint8_t palette_[256][3];
    std::unique_ptr<FrameWriter> writer_;
    KeyLine staged_;
    KeyLine line_;  // the line being read, its room kept from frame to frame
    int frames_ = 0;
    bool help_typed_ = false;
    bool text_shown_ = false;
};

// Whether folder dir can hold this run's frames, checked without making it:
// the nearest folder that exists must take a new entry, and dir must not hold
// another run's frames unless they are to be replaced.
bool check_dump_dir(const std::string& dir, bool overwrite, std::string& error)
{
    const std::string shown = error_text(dir, ERROR_PATH_MOST);
    std::error_code ec;
    fs::path existing = dir;
    while (!existing.empty() && !fs::exists(existing, ec)) {
        // A link that loops or leads nowhere cannot become the folder.
        if (ec.value() == ELOOP) {
            error = shown + ": " + std::strerror(ELOOP);
            return false;
        }
        if (fs::is_symlink(fs::symlink_status(existing, ec))) {
            error = error_text(existing.string(), ERROR_PATH_MOST) + ": a symbolic link that leads nowhere";
            return false;
        }
        existing = existing.parent_path();
    }
    if (existing.empty()) existing = ".";
    if (!fs::is_directory(existing, ec)) {
        error = shown + ": " + std::strerror(ENOTDIR);
        return false;
    }
    if (existing == fs::path(dir) && !overwrite && holds_frames(existing)) {
        error = shown + ": holds the frames of another run (--overwrite replaces them)";
        return false;
    }
    if (!folder_takes_entries(existing.string())) {
        error = shown + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Frontend> make_headless_frontend(const FrontendOptions& options, std::string& error)
{
    std::unique_ptr<KeyScriptReader> script;
    if (!options.keys_path.empty()) {
        script = std::make_unique<KeyScriptReader>();
        if (!script->open(options.keys_path, error)) return nullptr;
    }
    if (!options.dump_dir.empty() && !check_dump_dir(options.dump_dir, options.overwrite, error))
        return nullptr;
    return std::make_unique<HeadlessFrontend>(std::move(script), options);
}

}  // namespace rv
