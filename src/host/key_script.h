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
// of a script is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rv {

using KeyLine = std::vector<uint8_t>;

// One line's bytes. false and error ("line 3: unknown key 'foo'") when a
// token is bad; line_number is only used in the message.
bool parse_key_line(std::string_view line, int line_number, KeyLine& out, std::string& error);

// A whole script; a final line end does not start another line, and a CR
// before a line end is dropped.
bool parse_key_script(std::string_view text, std::vector<KeyLine>& lines, std::string& error);

// A script read line by line as the run needs its lines, so that its length
// costs no memory and standard input can be fed while the run goes on. A
// regular file is checked whole when opened, so that a bad line stops the run
// before it starts; a pipe's bad line ends the run when it is reached.
class KeyScriptReader {
public:
    KeyScriptReader() = default;
    ~KeyScriptReader();
    KeyScriptReader(const KeyScriptReader&) = delete;
    KeyScriptReader& operator=(const KeyScriptReader&) = delete;

    // path "-": standard input. false and error ("walk.keys: Is a directory",
    // "walk.keys: line 3: unknown key 'foo'") when it cannot be used.
    bool open(const std::string& path, std::string& error);

    enum class Next { LINE, END, FAILED, WAITING };
    // The next line's keys; END when the script has no more lines, FAILED and
    // error when the line is bad or cannot be read. WAITING: a pipe has not
    // given the whole line within WAIT_MS (or a signal came); ask again, once
    // whatever should be seen to in between (a stop) is.
    Next next(KeyLine& keys, std::string& error);

    static constexpr int WAIT_MS = 100;

private:
    enum class Read { LINE, END, FAILED, WAITING };
    bool check_whole(std::string& error);
    Read read_line(std::string_view& line, std::string& error);
    bool fill(std::string& error, bool& waiting);
    std::string failure(const std::string& detail) const;

    int fd_ = -1;
    bool owned_ = false;
    bool regular_ = false;  // a file: reads never wait
    std::string name_;      // for messages
    std::string pending_;   // bytes read and not yet taken, from pos_
    size_t pos_ = 0;
    bool eof_ = false;
    int line_number_ = 0;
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
