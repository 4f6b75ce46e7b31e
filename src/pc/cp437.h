// cp437.h - code page 437 to Unicode
#pragma once

#include <cstdint>
#include <string>

namespace rv {

char32_t cp437_to_unicode(uint8_t byte);
void append_utf8(std::string& out, char32_t c);
std::string cp437_to_utf8(const uint8_t* bytes, size_t n);

}  // namespace rv
