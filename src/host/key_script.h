// key_script.h - a session's keys as text, one line per keyboard read
//
// Line 1 holds the keys typed while the help screen is shown, line k+1 the
// keys read after frame k was shown. Tokens are separated by blanks or tabs,
// in the order typed:
//   up down left right delete pagedown insert home end pageup f1..f10
//                 a key without a character: 0, then its scan code
//   escape enter space backspace tab
//                 27, 13, 32, 8, 9
//   #N            one raw byte, N decimal 0-255
//   any other single printable ASCII character: that character
//   one other character the window accepts as text (UTF-8, e.g. é): its
//                 code page 437 byte
// Names are matched without regard to case. An empty line types nothing; an
// empty first line stands for one Enter. A UTF-8 byte-order mark at the start
// of a script is skipped. A line holds at most KEY_LINE_MOST_BYTES bytes of
// text and types at most the keyboard buffer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rv {

using KeyLine = std::vector<uint8_t>;

// The most text a line holds, its line end (LF or CR LF) and a script's
// byte-order mark not counted: more than a full keyboard buffer of the
// longest names, each with a blank ("backspace ", ten bytes a byte), so that
// every line a recording writes fits.
constexpr size_t KEY_LINE_MOST_BYTES = 65536;

// One line's bytes. false and error ("line 3: unknown key 'foo'") when a
// token is bad; line_number is only used in the message.
bool parse_key_line(std::string_view line, int line_number, KeyLine& out, std::string& error);

// A script's lines in order, as the text before each line end: the one place
// where a CR before the line end is dropped, the byte-order mark skipped (on
// line 1 only), the line's length bounded and the lines counted.
class KeyLineSplitter {
public:
    // raw: a line's bytes up to its '\n', which is not included.
    bool parse(std::string_view raw, KeyLine& out, std::string& error);
    // The error for the next line when its end was not found within
    // RAW_MOST bytes.
    std::string too_long() const;
    int line_number() const { return line_number_; }

    // The longest raw line that may still be within the bound.
    static constexpr size_t RAW_MOST = KEY_LINE_MOST_BYTES + 3 + 1;

private:
    int line_number_ = 0;
};

// A whole script; a final line end does not start another line.
bool parse_key_script(std::string_view text, std::vector<KeyLine>& lines, std::string& error);

// A script read line by line as the run needs its lines, so that its length
// costs no memory and standard input can be fed while the run goes on. A
// regular file is checked whole when opened, so that a bad line stops the run
// before it starts; a pipe's bad line ends the run when it is reached. A line
// is read only up to its bound, into a buffer made once: a line without an
// end is refused as soon as it is too long, and reading costs no allocation.
class KeyScriptReader {
public:
    KeyScriptReader() = default;
    ~KeyScriptReader();
    KeyScriptReader(const KeyScriptReader&) = delete;
    KeyScriptReader& operator=(const KeyScriptReader&) = delete;

    // path "-": standard input. false and error ("walk.keys: Is a directory",
    // "walk.keys: line 3: unknown key 'foo'") when it cannot be used; false
    // and no error when a stop was asked for while a file was checked. Opening
    // never waits (a FIFO without a writer is waited for by next).
    bool open(const std::string& path, std::string& error);

    enum class Next { LINE, END, FAILED, WAITING };
    // The next line's keys; END when the script has no more lines, FAILED and
    // error when the line is bad or cannot be read. WAITING: a pipe or device
    // has not given the whole line yet (nothing came within WAIT_MS, or what
    // came did not end the line, or a signal came); ask again, once whatever
    // should be seen to in between (a stop) is.
    Next next(KeyLine& keys, std::string& error);

    static constexpr int WAIT_MS = 50;

private:
    enum class Read { LINE, END, FAILED, WAITING };
    bool check_whole(std::string& error);
    Read read_line(std::string_view& raw, std::string& error);
    Read fill(std::string& error);
    std::string failure(const std::string& detail) const;

    static constexpr size_t BUFFER_BYTES = 2 * (KeyLineSplitter::RAW_MOST + 1);

    int fd_ = -1;
    bool owned_ = false;
    bool regular_ = false;          // a file: reads never wait
    std::string name_;              // for messages
    std::unique_ptr<char[]> buffer_;  // bytes read: [start_, end_) not yet taken
    size_t start_ = 0;
    size_t scanned_ = 0;            // [start_, scanned_) holds no line end
    size_t end_ = 0;
    bool eof_ = false;
    KeyLineSplitter lines_;
};

// Reads and parses the whole script at path ("-": standard input).
bool read_key_script(const std::string& path, std::vector<KeyLine>& lines, std::string& error);

// The inverse: named tokens where a name exists, else the character, else #N;
// a 0 followed by a scan code without a name is "#0 #N".
std::string format_key_line(const uint8_t* bytes, size_t n);
inline std::string format_key_line(const KeyLine& line)
{
    return format_key_line(line.data(), line.size());
}

// The script text for these lines, every line ended by '\n'.
std::string format_key_script(const std::vector<KeyLine>& lines);

}  // namespace rv
