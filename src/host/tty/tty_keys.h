// tty_keys.h - the bytes a terminal sends for key presses, as the PC keyboard
// buffer gets them
//
// Characters come as typed (UTF-8 turned into code page 437, or dropped where
// the code page has no form for them); the keys without a character arrive as
// escape sequences and become 0 then the key's scan code. A lone Escape is
// told apart from the start of a sequence only by a pause: the caller calls
// decode_key_pause once ESCAPE_PAUSE_MS went by without further bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rv {

constexpr int ESCAPE_PAUSE_MS = 50;

struct TtyKey {
    uint8_t character = 0;  // 0: a key without a character, see scan_code
    uint8_t scan_code = 0;
    bool operator==(const TtyKey&) const = default;
};

struct KeyDecoder {
    enum class State : uint8_t { GROUND, ESCAPE, CSI, CSI_LINUX_F, SS3, UTF8 };
    State state = State::GROUND;
    std::string held;        // the bytes of the unfinished key, as received
    std::string parameters;  // of the sequence being read (capped)
    bool overlong = false;   // the sequence outgrew `parameters`: it is dropped
    char32_t code_point = 0;
    int utf8_left = 0;
    char32_t utf8_least = 0;  // the smallest code point of this length
};

// Decodes bytes that follow those already fed; keys finished by them are
// appended to keys.
void decode_key_bytes(KeyDecoder& decoder, const uint8_t* bytes, size_t n, std::vector<TtyKey>& keys);
// No more bytes came: a lone Escape becomes the Escape key, an unfinished
// sequence or character is dropped.
void decode_key_pause(KeyDecoder& decoder, std::vector<TtyKey>& keys);
// Whether bytes are held that a pause would settle.
bool decoder_waiting(const KeyDecoder& decoder);

// The code page 437 byte shown as Unicode character c (ASCII stands for
// itself), 0 when the code page has none.
uint8_t tty_unicode_to_cp437(char32_t c);

}  // namespace rv
