// key_recorder.h - writes a session down as a key script (--record=FILE)
//
// Bytes read before the first frame is shown form line 1, bytes read between
// frame k and frame k+1 line k+1, and the bytes read after the last frame the
// last line, so that replaying the script headless shows the same frames.
// Each line is written as soon as its frame is shown, so a long session holds
// one line in memory. A new name or a regular file is written under a
// temporary name beside it (beside the file a symbolic link leads to) and
// renamed into place at run_ended, so a recorder destroyed before that leaves
// nothing behind; a device, FIFO or other special file is written directly,
// and "-" is standard output. Nothing is made on disk before start, which the
// run calls as it begins: a run stopped during its start-up leaves no trace.
#pragma once

#include <cerrno>
#include <string>

#include "host/key_script.h"
#include "pc/pc.h"

namespace rv {

class KeyRecorder : public KeyObserver {
public:
    explicit KeyRecorder(std::string path);
    ~KeyRecorder() override;
    KeyRecorder(const KeyRecorder&) = delete;
    KeyRecorder& operator=(const KeyRecorder&) = delete;

    // Checks the target and opens what is written where nothing is made (a
    // special file, standard output); false and error when it cannot be used.
    // A FIFO is waited for until its reader comes or a stop is asked for
    // (false, no error).
    bool open(std::string& error);
    // Makes the file written (the temporary file, a file through a link);
    // false and error when it cannot be. After open only.
    bool start(std::string& error);

    void key_read(uint8_t byte) override;
    void frame_shown() override;
    void run_ended() override;  // writes the last line and renames; once

    // Whether run_ended wrote the file; the error otherwise.
    bool written() const { return written_; }
    const std::string& error() const { return error_; }
    // Whether the reader of a pipe went away (the run is then asked to stop).
    bool broken_pipe() const { return write_failed_ && write_errno_ == EPIPE; }

private:
    enum class Made { NOTHING, TEMPORARY, THROUGH_LINK };
    bool plan_regular(const std::string& target, unsigned mode, std::string& error);
    bool open_special(std::string& error);
    bool write_line();

    std::string path_;
    std::string shown_;      // path_ as error lines show it
    std::string target_;     // what the temporary file replaces, empty when written directly
    std::string temp_path_;
    unsigned mode_ = 0;      // of the replaced file, or the new file's
    Made made_at_start_ = Made::NOTHING;
    int fd_ = -1;
    KeyLine current_;
    bool write_failed_ = false;
    int write_errno_ = 0;
    bool ended_ = false;
    bool written_ = false;
    std::string error_;
};

}  // namespace rv
