// cp437.h - code page 437 to Unicode and back
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rv {

char32_t cp437_to_unicode(uint8_t byte);
void append_utf8(std::string& out, char32_t c);
std::string cp437_to_utf8(const uint8_t* bytes, size_t n);

// The code page 437 byte 20h-FFh (7Fh aside) that shows Unicode character c,
// 0 when there is none (control characters have none: they are typed as keys).
// These are the characters the window accepts as typed text.
uint8_t unicode_to_cp437(char32_t c);

// Whether text is exactly one well-formed UTF-8 character (shortest form, no
// surrogate); c is that character.
bool utf8_single_character(std::string_view text, char32_t& c);

}  // namespace rv
