// key_script.cpp - parsing and writing key scripts
#include "host/key_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"
#include "host/error_text.h"
#include "host/file_system.h"
#include "host/input_wait.h"
#include "pc/key_codes.h"
#include "pc/pc.h"

namespace rv {

namespace {

// A key is its character, or a character of 0 and a scan code; add_token turns the first kind into
// one byte and the second into two, 0 and then the scan code.
struct NamedKey {
    const char* name;
    uint8_t character;  // 0: a key without a character
    uint8_t scan_code;
};

// Names must stay in lower case, because same_name folds only the token. Lookups run from the top
// and take the first match, for reading and writing alike.
constexpr NamedKey NAMED_KEYS[] = {
    {"up", 0, SCAN_UP},
    {"down", 0, SCAN_DOWN},
    {"left", 0, SCAN_LEFT},
    {"right", 0, SCAN_RIGHT},
    {"delete", 0, SCAN_DELETE},
    {"pagedown", 0, SCAN_PAGE_DOWN},
    {"insert", 0, SCAN_INSERT},
    {"home", 0, SCAN_HOME},
    {"end", 0, SCAN_END},
    {"pageup", 0, SCAN_PAGE_UP},
    {"f1", 0, SCAN_F1},
    {"f2", 0, SCAN_F1 + 1},
    {"f3", 0, SCAN_F1 + 2},
    {"f4", 0, SCAN_F1 + 3},
    {"f5", 0, SCAN_F1 + 4},
    {"f6", 0, SCAN_F6},
    {"f7", 0, SCAN_F6 + 1},
    {"f8", 0, SCAN_F6 + 2},
    {"f9", 0, SCAN_F6 + 3},
    {"f10", 0, SCAN_F10},
    {"escape", KEY_ESCAPE, 0},
    {"enter", KEY_ENTER, 0},
    {"space", KEY_SPACE, 0},
    {"backspace", KEY_BACKSPACE, 0},
    {"tab", KEY_TAB, 0},
};

// Compares without regard to ASCII case, by hand so that the locale plays no part.
bool same_name(std::string_view token, const char* name)
{
    size_t n = std::strlen(name);
    if (token.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = token[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

const NamedKey* find_named(std::string_view token)
{
    for (const NamedKey& k : NAMED_KEYS)
        if (same_name(token, k.name)) return &k;
    return nullptr;
}

const char* name_of_character(uint8_t c)
{
    // Without the test for 0, byte 0 would match the first key that has no character.
    for (const NamedKey& k : NAMED_KEYS)
        if (k.character == c && c != 0) return k.name;
    return nullptr;
}

const char* name_of_scan_code(uint8_t s)
{
    // Keys with a character have scan code 0 in the table, so the pair 0, 0 would come out as
    // "escape" if character were not tested too.
    for (const NamedKey& k : NAMED_KEYS)
        if (k.character == 0 && k.scan_code == s) return k.name;
    return nullptr;
}

std::string byte_token(uint8_t c)
{
    std::string token(1, '#');
    token += std::to_string(c);
    return token;
}

bool is_printable(uint8_t c) { return c > 0x20 && c < 0x7F; }

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr uint8_t CP437_NO_BREAK_SPACE = 0xFF;

// The code page 437 byte of a token that is one character the window accepts
// as text, 0 otherwise.
uint8_t text_character(std::string_view token)
{
    char32_t c = 0;
    if (!utf8_single_character(token, c)) return 0;
    return unicode_to_cp437(c);
}

// Whether byte b is written as its character: a blank-looking one would not
// read back as a token.
bool written_as_character(uint8_t b)
{
    return is_printable(b) || (b >= 0x80 && b != CP437_NO_BREAK_SPACE);
}

std::string line_error(int line_number, const std::string& what)
{
    return "line " + std::to_string(line_number) + ": " + what;
}

std::string too_long_error(int line_number)
{
    return line_error(line_number, "longer than " + std::to_string(KEY_LINE_MOST_BYTES) + " bytes");
}

// "#N": N decimal 0-255, leading zeros allowed. -1: not a byte token; -2: out
// of range.
int raw_byte(std::string_view token)
{
    // A lone "#" is no byte token, so add_token goes on to take it as the character itself.
    if (token.size() < 2 || token[0] != '#') return -1;
    int value = 0;
    for (size_t i = 1; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return -1;
        value = value * 10 + (token[i] - '0');
        // For "#99999" value runs 9, 99, then 999 becomes 256, and each further digit gives 2569
        // and again 256, so the result is -2.
        if (value > 255) value = 256;  // stays out of range, never overflows
    }
    return value > 255 ? -2 : value;
}

// Appends one token's bytes to out, or leaves out alone and sets error. The forms are tried in
// order: key name, "#N", one printable ASCII character, one code page 437 character. So "5" is the
// digit and "#5" is byte 5.
bool add_token(std::string_view token, int line_number, KeyLine& out, std::string& error)
{
    if (const NamedKey* k = find_named(token)) {
        out.push_back(k->character);
        if (k->character == 0) out.push_back(k->scan_code);
        return true;
    }
    int b = raw_byte(token);
    if (b == -2) {
        error = line_error(line_number, "byte out of range '" + error_text(token) + "' (0-255)");
        return false;
    }
    if (b >= 0) {
        out.push_back(uint8_t(b));
        return true;
    }
    if (token.size() == 1 && is_printable(uint8_t(token[0]))) {
        out.push_back(uint8_t(token[0]));
        return true;
    }
    // The bound turns away 0, meaning no such character, and anything below 0x80: printable ASCII
    // was taken above, and control bytes need a name or "#N".
    if (const uint8_t c = text_character(token); c >= 0x80) {
        out.push_back(c);
        return true;
    }
    error = line_error(line_number, "unknown key '" + error_text(token) + "'");
    return false;
}

}  // namespace

// Replaces out with the keys of one line. A blank line is valid and gives no keys. After a failure
// out may still hold the keys before the bad token, so it is to be used only on true.
bool parse_key_line(std::string_view line, int line_number, KeyLine& out, std::string& error)
{
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (!add_token(line.substr(i, end - i), line_number, out, error)) return false;
        i = end;
    }
    // The keyboard buffer holds no more; more would be dropped on replay.
    if (out.size() > KeyboardBuffer::CAPACITY) {
        error = line_error(line_number, "too many keys for the keyboard buffer (at most " +
                                            std::to_string(KeyboardBuffer::CAPACITY) + " bytes)");
        return false;
    }
    return true;
}

bool KeyLineSplitter::parse(std::string_view raw, KeyLine& out, std::string& error)
{
    ++line_number_;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (line_number_ == 1 && raw.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
        raw.remove_prefix(BYTE_ORDER_MARK.size());
    if (raw.size() > KEY_LINE_MOST_BYTES) {
        out.clear();
        error = too_long_error(line_number_);
        return false;
    }
    return parse_key_line(raw, line_number_, out, error);
}

// The line at fault has not been through parse yet and so is not counted, hence the + 1.
std::string KeyLineSplitter::too_long() const { return too_long_error(line_number_ + 1); }

// A '\n' ends a line rather than starting another: "a\n" gives one line, "a\n\nb" gives three, the
// second empty. On failure lines keeps those parsed before the bad one.
bool parse_key_script(std::string_view text, std::vector<KeyLine>& lines, std::string& error)
{
    lines.clear();
    KeyLineSplitter splitter;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        KeyLine keys;
        if (!splitter.parse(text.substr(start, end - start), keys, error)) return false;
        lines.push_back(std::move(keys));
        start = end + 1;
    }
    return true;
}

KeyScriptReader::~KeyScriptReader()
{
    // Standard input never sets owned_, so it stays open for its other users.
    if (owned_ && fd_ >= 0) ::close(fd_);
}

std::string KeyScriptReader::failure(const std::string& detail) const
{
    return name_ + ": " + detail;
}

// False with an empty error means a stop was asked for while a regular file was being checked.
// Only a regular file can be read twice; a bad line from a pipe or device shows up when next
// reaches it.
bool KeyScriptReader::open(const std::string& path, std::string& error)
{
    if (path == "-") {
        fd_ = STDIN_FILENO;  // shared with others: its flags are left alone
        name_ = "standard input";
    } else {
        // Not blocking: a FIFO's open would wait for a writer, where no stop
        // can end it.
        fd_ = open_for_reading(path);
        owned_ = fd_ >= 0;
        name_ = error_text(path, ERROR_PATH_MOST);
    }
    if (fd_ < 0) {
        error = failure(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        error = failure(std::strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = failure(std::strerror(EISDIR));
        return false;
    }
    regular_ = S_ISREG(st.st_mode);
    buffer_ = std::make_unique<char[]>(BUFFER_BYTES);
    return regular_ ? check_whole(error) : true;
}

// Every line parsed once, then back to the start: a file's bad line is found
// before anything runs, in the memory of one line. A long file gives way to a
// stop.
bool KeyScriptReader::check_whole(std::string& error)
{
    // Standard input redirected from a file may already stand past its beginning, so the position
    // is remembered instead of assuming 0.
    const off_t start = lseek(fd_, 0, SEEK_CUR);
    KeyLine keys;
    for (;;) {
        if (stop_requested() >= 0) {
            error.clear();
            return false;
        }
        Next n = next(keys, error);
        if (n == Next::FAILED) return false;
        if (n == Next::END) break;
    }
    if (start < 0 || lseek(fd_, start, SEEK_SET) < 0) {
        error = failure(std::strerror(errno));
        return false;
    }
    start_ = scanned_ = end_ = 0;
    eof_ = false;
    lines_ = KeyLineSplitter{};
    return true;
}

// More bytes after end_, the untaken ones moved to the front first. A pipe or
// device is polled for at most WAIT_MS, so that the caller sees to a stop
// while nothing comes.
KeyScriptReader::Read KeyScriptReader::fill(std::string& error)
{
    // Moving the bytes spoils any view read_line gave out earlier, so a raw line must be parsed
    // before the next fill.
    if (start_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
        scanned_ -= start_;
        end_ -= start_;
        start_ = 0;
    }
    if (!regular_) {
        const InputWait ready = wait_for_input(fd_, WAIT_MS);
        if (ready == InputWait::TIMED_OUT) return Read::WAITING;
        if (ready == InputWait::FAILED) {
            error = failure(std::strerror(errno));
            return Read::FAILED;
        }
    }
    ssize_t n;
    // The buffer needs room left here, since a read of 0 bytes is taken for the end. read_line
    // sees to it by refusing lines over RAW_MOST first, which requires BUFFER_BYTES to be larger
    // than RAW_MOST.
    do n = ::read(fd_, buffer_.get() + end_, BUFFER_BYTES - end_);
    while (n < 0 && errno == EINTR && regular_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return Read::WAITING;
    if (n < 0) {
        error = failure(std::strerror(errno));
        return Read::FAILED;
    }
    if (n == 0) eof_ = true;
    end_ += size_t(n);
    // LINE here says only that the read went through, perhaps at the end of input; read_line then
    // looks for the line itself.
    return Read::LINE;
}

// The next line's raw bytes, up to its '\n'. Each byte is looked at once,
// however many reads a line takes; a pipe's read that does not end the line
// gives WAITING, so that a stop is seen to even while bytes keep coming.
KeyScriptReader::Read KeyScriptReader::read_line(std::string_view& raw, std::string& error)
{
    for (bool filled = false;; filled = true) {
        const char* base = buffer_.get();
        // With "ab" buffered, scanned_ is 2; once "c\nd" arrives the search starts at 2, finds
        // index 3, gives "abc" and leaves start_ and scanned_ at 4, on the "d".
        if (const void* found = std::memchr(base + scanned_, '\n', end_ - scanned_)) {
            const size_t line_end = size_t(static_cast<const char*>(found) - base);
            raw = std::string_view(base + start_, line_end - start_);
            start_ = scanned_ = line_end + 1;
            return Read::LINE;
        }
        scanned_ = end_;
        // Stops a line that never ends from outgrowing the buffer.
        if (end_ - start_ > KeyLineSplitter::RAW_MOST) {
            error = failure(lines_.too_long());
            return Read::FAILED;
        }
        if (eof_) {
            // Nothing left after the last '\n' means no further line, as in parse_key_script.
            if (start_ == end_) return Read::END;
            raw = std::string_view(base + start_, end_ - start_);  // a last line without its line end
            start_ = scanned_ = end_;
            return Read::LINE;
        }
        if (filled && !regular_) return Read::WAITING;
        if (Read r = fill(error); r != Read::LINE) return r;
    }
}

// keys is meaningful only with LINE. WAITING loses nothing: the partial line stays buffered and
// the next call goes on with it. A reader that was never opened acts as an empty script.
KeyScriptReader::Next KeyScriptReader::next(KeyLine& keys, std::string& error)
{
    keys.clear();
    if (fd_ < 0) return Next::END;
    std::string_view raw;
    switch (read_line(raw, error)) {
    case Read::LINE: break;
    case Read::END: return Next::END;
    case Read::FAILED: return Next::FAILED;
    case Read::WAITING: return Next::WAITING;
    }
    std::string detail;
    if (!lines_.parse(raw, keys, detail)) {
        error = failure(detail);
        return Next::FAILED;
    }
    return Next::LINE;
}

// WAITING is simply tried again, so for a pipe this returns only at its end or on a failure.
bool read_key_script(const std::string& path, std::vector<KeyLine>& lines, std::string& error)
{
    lines.clear();
    KeyScriptReader reader;
    if (!reader.open(path, error)) return false;
    for (KeyLine keys;;) {
        KeyScriptReader::Next n = reader.next(keys, error);
        if (n == KeyScriptReader::Next::FAILED) return false;
        if (n == KeyScriptReader::Next::END) return true;
        if (n == KeyScriptReader::Next::LINE) lines.push_back(keys);
    }
}

// The reverse of parse_key_line: 0, SCAN_UP, 'a', KEY_SPACE becomes "up a space". Bytes with
// neither a name nor a visible character become "#N", so that they read back unchanged.
std::string format_key_line(const uint8_t* bytes, size_t n)
{
    std::string out;
    auto add = [&out](const std::string& token) {
        if (!out.empty()) out += ' ';
        out += token;
    };
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = bytes[i];
        if (c == 0) {
            const char* name = i + 1 < n ? name_of_scan_code(bytes[i + 1]) : nullptr;
            if (name) {
                add(name);
            } else {
                // A scan code without a name keeps its pair as two byte tokens, such as "#0 #200";
                // a 0 at the very end is "#0" alone.
                add("#0");
                if (i + 1 < n) add(byte_token(bytes[i + 1]));
            }
            if (i + 1 < n) ++i;  // the scan code belongs to the 0
        } else if (const char* name = name_of_character(c)) {
            add(name);
        } else if (written_as_character(c)) {
            std::string character;
            append_utf8(character, cp437_to_unicode(c));
            add(character);
        } else {
            add(byte_token(c));
        }
    }
    return out;
}

std::string format_key_script(const std::vector<KeyLine>& lines)
{
    std::string out;
    for (const KeyLine& line : lines) {
        // The last line gets its '\n' too; without it an empty last line would be lost when the
        // script is read back.
        out += format_key_line(line);
        out += '\n';
    }
    return out;
}

}  // namespace rv
