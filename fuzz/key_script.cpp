// Fuzzes the key-script reader and writer.
//
// The input is read twice:
//   as script text: it parses, or fails with a message naming a line that
//     exists; a script that parses, written back and parsed again, gives the
//     same lines, and writing those gives the same text;
//   as the bytes of one keyboard read (at most a keyboard buffer's worth):
//     written as a line of tokens and parsed back, it gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_script.h"
#include "pc/pc.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "key script fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

void require(bool ok, const char* what, const std::string& detail = {})
{
    if (!ok) fail(what, detail);
}

size_t line_count(std::string_view text)
{
    size_t n = 0;
    for (size_t start = 0; start < text.size(); ++n) {
        size_t end = text.find('\n', start);
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    return n;
}

void check_script(std::string_view text)
{
    std::vector<rv::KeyLine> lines;
    std::string error;
    if (!rv::parse_key_script(text, lines, error)) {
        require(error.rfind("line ", 0) == 0, "an error does not name its line", error);
        const long number = std::strtol(error.c_str() + 5, nullptr, 10);
        require(number >= 1 && size_t(number) <= line_count(text),
                "an error names a line the script does not have", error);
        return;
    }
    require(lines.size() == line_count(text), "a parsed script has the wrong number of lines");
    const std::string written = rv::format_key_script(lines);
    std::vector<rv::KeyLine> again;
    require(rv::parse_key_script(written, again, error), "a written script does not parse", error);
    require(again == lines, "a written script parses to other keys", written);
    require(rv::format_key_script(again) == written, "writing a script twice differs", written);
}

void check_read(const uint8_t* data, size_t size)
{
    if (size > rv::KeyboardBuffer::CAPACITY) size = rv::KeyboardBuffer::CAPACITY;
    const std::string line = rv::format_key_line(data, size);
    require(line.find_first_of("\r\n") == std::string::npos, "a written line holds a line end",
            line);
    rv::KeyLine keys;
    std::string error;
    require(rv::parse_key_line(line, 1, keys, error), "a written line does not parse", error);
    require(keys == rv::KeyLine(data, data + size), "a written line parses to other bytes", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check_script(std::string_view(reinterpret_cast<const char*>(data), size));
    check_read(data, size);
    return 0;
}
