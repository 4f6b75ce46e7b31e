// key_recorder.h - writes a session down as a key script (--record=FILE)
//
// Bytes read before the first frame is shown form line 1, bytes read between
// frame k and frame k+1 line k+1, and the bytes read after the last frame the
// last line, so that replaying the script headless shows the same frames.
// Each line goes to a temporary file as soon as its frame is shown, so a long
// session holds one line in memory; the file is renamed into place at
// run_ended, and a recorder destroyed before that leaves nothing behind.
#pragma once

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

    // Creates the temporary file next to path; false and error when it cannot.
    bool open(std::string& error);

    void key_read(uint8_t byte) override;
    void frame_shown() override;
    void run_ended() override;  // writes the last line and renames; once

    // Whether run_ended wrote the file; the error otherwise.
    bool written() const { return written_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string temp_path_;
    int fd_ = -1;
    KeyLine current_;
    bool write_failed_ = false;
    int write_errno_ = 0;
    bool ended_ = false;
    bool written_ = false;
    std::string error_;
};

}  // namespace rv
