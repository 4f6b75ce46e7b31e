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
// Names are matched without regard to case. An empty line types nothing; an
// empty first line stands for one Enter.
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

// Reads and parses the script at path ("-": standard input).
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
