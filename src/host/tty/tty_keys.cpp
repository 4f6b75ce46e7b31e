// tty_keys.cpp - terminal key sequences to PC key codes
#include "host/tty/tty_keys.h"

#include <array>

#include "pc/cp437.h"
#include "pc/key_codes.h"

namespace rv {

namespace {

using State = KeyDecoder::State;

constexpr uint8_t ESC = 0x1B;  // the terminal's, which starts its sequences
constexpr size_t MOST_PARAMETERS = 32;  // longer sequences are nobody's key

constexpr uint8_t NO_KEY = 0;

void emit_character(std::vector<TtyKey>& keys, uint8_t c) { keys.push_back(TtyKey{c, 0}); }
void emit_scan(std::vector<TtyKey>& keys, uint8_t scan) { keys.push_back(TtyKey{0, scan}); }

void to_ground(KeyDecoder& d)
{
    d.state = State::GROUND;
    d.held.clear();
    d.parameters.clear();
    d.overlong = false;
    d.utf8_left = 0;
}

// The key of a letter that ends a sequence with or without parameters
// (ESC [ A, ESC [ 1 ; 5 A, ESC O A).
uint8_t letter_key(uint8_t final)
{
    switch (final) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case 'P': return SCAN_F1;
    case 'Q': return SCAN_F1 + 1;
    case 'R': return SCAN_F1 + 2;
    case 'S': return SCAN_F1 + 3;
    default: return NO_KEY;
    }
}

// The key of ESC [ n ~ (a modifier may follow n after a semicolon).
uint8_t tilde_key(int n)
{
    switch (n) {
    case 1: case 7: return SCAN_HOME;
    case 2: return SCAN_INSERT;
    case 3: return SCAN_DELETE;
    case 4: case 8: return SCAN_END;
    case 5: return SCAN_PAGE_UP;
    case 6: return SCAN_PAGE_DOWN;
    default: break;
    }
    if (n >= 11 && n <= 15) return uint8_t(SCAN_F1 + (n - 11));
    if (n >= 17 && n <= 21) return uint8_t(SCAN_F6 + (n - 17));
    return NO_KEY;
}

// The first parameter, -1 when absent or when the sequence is not one a key
// sends (private markers, sub-parameters).
int first_parameter(const std::string& p)
{
    int n = -1;
    for (char c : p) {
        if (c == ';') break;
        if (c < '0' || c > '9') return -1;
        n = (n < 0 ? 0 : n) * 10 + (c - '0');
        if (n > 9999) return -1;
    }
    return n;
}

bool only_key_parameters(const std::string& p)
{
    for (char c : p)
        if ((c < '0' || c > '9') && c != ';') return false;
    return true;
}

uint8_t csi_key(const KeyDecoder& d, uint8_t final)
{
    if (d.overlong || !only_key_parameters(d.parameters)) return NO_KEY;
    if (final == '~') return tilde_key(first_parameter(d.parameters));
    if (final == 'Z') return SCAN_SHIFT_TAB;
    return letter_key(final);
}

void finish_sequence(KeyDecoder& d, uint8_t scan, std::vector<TtyKey>& keys)
{
    if (scan != NO_KEY) emit_scan(keys, scan);
    to_ground(d);  // unknown sequences end here too, swallowed whole
}

void keep_parameter(KeyDecoder& d, uint8_t b)
{
    if (d.parameters.size() < MOST_PARAMETERS)
        d.parameters += char(b);
    else
        d.overlong = true;
}

void hold(KeyDecoder& d, uint8_t b)
{
    if (d.held.size() < MOST_PARAMETERS + 4) d.held += char(b);
}

const std::array<uint8_t, 0x10000>& cp437_of_bmp()
{
    static const std::array<uint8_t, 0x10000> table = [] {
        std::array<uint8_t, 0x10000> t{};
        // The lower half of the code page is ASCII; only its glyphs for the
        // control codes (and 7Fh) need looking up, and the upper half.
        for (int b = 255; b >= 1; --b) {
            char32_t u = cp437_to_unicode(uint8_t(b));
            if (u >= 0x80 && u < 0x10000) t[u] = uint8_t(b);
        }
        return t;
    }();
    return table;
}

void decode_ground(KeyDecoder& d, uint8_t b, std::vector<TtyKey>& keys);

void start_utf8(KeyDecoder& d, uint8_t b)
{
    if (b >= 0xC2 && b <= 0xDF) {
        d.utf8_left = 1, d.code_point = b & 0x1F, d.utf8_least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d.utf8_left = 2, d.code_point = b & 0x0F, d.utf8_least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        d.utf8_left = 3, d.code_point = b & 0x07, d.utf8_least = 0x10000;
    } else {
        return;  // a continuation byte or no UTF-8 at all: dropped
    }
    d.state = State::UTF8;
    hold(d, b);
}

void decode_utf8(KeyDecoder& d, uint8_t b, std::vector<TtyKey>& keys)
{
    if ((b & 0xC0) != 0x80) {
        // The character was cut short: drop it and take this byte afresh.
        to_ground(d);
        decode_ground(d, b, keys);
        return;
    }
    hold(d, b);
    d.code_point = (d.code_point << 6) | (b & 0x3F);
    if (--d.utf8_left > 0) return;
    char32_t c = d.code_point;
    bool valid = c >= d.utf8_least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    uint8_t cp = valid ? tty_unicode_to_cp437(c) : 0;
    if (cp != 0) emit_character(keys, cp);
    to_ground(d);
}

void decode_ground(KeyDecoder& d, uint8_t b, std::vector<TtyKey>& keys)
{
    switch (b) {
    case ESC:
        d.state = State::ESCAPE;
        hold(d, b);
        return;
    case '\r': case '\n': emit_character(keys, KEY_ENTER); return;
    case 0x7F: case 0x08: emit_character(keys, KEY_BACKSPACE); return;
    case 0x00: emit_scan(keys, SCAN_CTRL_2); return;
    default: break;
    }
    if (b < 0x80)
        emit_character(keys, b);
    else
        start_utf8(d, b);
}

void decode_escape(KeyDecoder& d, uint8_t b, std::vector<TtyKey>& keys)
{
    if (b == '[' || b == 'O') {
        d.state = b == '[' ? State::CSI : State::SS3;
        hold(d, b);
        return;
    }
    // Escape typed on its own, then another key (Alt+key sends just that).
    emit_character(keys, KEY_ESCAPE);
    to_ground(d);
    decode_ground(d, b, keys);
}

// A byte that cannot stand in a sequence ends it unfinished: the sequence is
// dropped and the byte taken afresh (an Escape starts the next one).
void abort_sequence(KeyDecoder& d, uint8_t b, std::vector<TtyKey>& keys)
{
    to_ground(d);
    decode_ground(d, b, keys);
}

void decode_csi(KeyDecoder& d, uint8_t b, std::vector<TtyKey>& keys)
{
    if (b == '[' && d.held.size() == 2) {  // ESC [ [ A..E: F1-F5 of the Linux console
        d.state = State::CSI_LINUX_F;
        hold(d, b);
        return;
    }
    if (b >= 0x20 && b <= 0x3F) {  // parameters and intermediates
        hold(d, b);
        keep_parameter(d, b);
        return;
    }
    if (b >= 0x40 && b <= 0x7E) {
        finish_sequence(d, csi_key(d, b), keys);
        return;
    }
    abort_sequence(d, b, keys);
}

void decode_linux_f(KeyDecoder& d, uint8_t b, std::vector<TtyKey>& keys)
{
    if (b >= 'A' && b <= 'E') {
        finish_sequence(d, uint8_t(SCAN_F1 + (b - 'A')), keys);
        return;
    }
    if (b >= 0x40 && b <= 0x7E) {
        finish_sequence(d, NO_KEY, keys);
        return;
    }
    abort_sequence(d, b, keys);
}

void decode_ss3(KeyDecoder& d, uint8_t b, std::vector<TtyKey>& keys)
{
    if (b >= '0' && b <= ';') {  // a modifier, as some terminals put it here
        hold(d, b);
        keep_parameter(d, b);
        return;
    }
    if (b >= 0x40 && b <= 0x7E) {
        finish_sequence(d, d.overlong ? NO_KEY : letter_key(b), keys);
        return;
    }
    abort_sequence(d, b, keys);
}

}  // namespace

uint8_t tty_unicode_to_cp437(char32_t c)
{
    if (c < 0x80) return uint8_t(c);
    if (c >= 0x10000) return 0;
    return cp437_of_bmp()[c];
}

void decode_key_bytes(KeyDecoder& d, const uint8_t* bytes, size_t n, std::vector<TtyKey>& keys)
{
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        switch (d.state) {
        case State::GROUND: decode_ground(d, b, keys); break;
        case State::ESCAPE: decode_escape(d, b, keys); break;
        case State::CSI: decode_csi(d, b, keys); break;
        case State::CSI_LINUX_F: decode_linux_f(d, b, keys); break;
        case State::SS3: decode_ss3(d, b, keys); break;
        case State::UTF8: decode_utf8(d, b, keys); break;
        }
    }
}

void decode_key_pause(KeyDecoder& d, std::vector<TtyKey>& keys)
{
    if (d.state == State::ESCAPE) emit_character(keys, KEY_ESCAPE);
    to_ground(d);
}

bool decoder_waiting(const KeyDecoder& d) { return d.state != State::GROUND; }

}  // namespace rv
