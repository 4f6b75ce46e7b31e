// error_text.h - user text (tokens, file names, option values) made safe for
// an error line
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rv {

constexpr size_t ERROR_TEXT_MOST = 60;
constexpr size_t ERROR_PATH_MOST = 200;  // file names: cut only when absurd
constexpr size_t ERROR_LINE_MOST = 400;  // a whole message, as a last guard

// text as it may go into a one-line message: control bytes, DEL and every byte
// outside ASCII shown as \xHH (so no escape sequence reaches a terminal and a
// NUL cuts nothing), and anything past `most` bytes replaced by "...".
std::string error_text(std::string_view text, size_t most = ERROR_TEXT_MOST);

// A whole message as the last guard before standard error: control bytes and
// DEL escaped as above, cut past `most` bytes; other bytes kept, so that a
// system message in the locale's language keeps its letters.
std::string error_line_text(std::string_view text, size_t most = ERROR_LINE_MOST);

}  // namespace rv
