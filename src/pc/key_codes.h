// key_codes.h - the PC keyboard's codes as its buffer gives them: a key with
// a character gives that byte; a key without one gives 0, then its scan code
#pragma once

#include <cstdint>

namespace rv {

// The byte before the scan code of a key without a character.
constexpr uint8_t KEY_EXTENDED = 0;

// Characters of the keys named by their function.
constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESCAPE = 27;
constexpr uint8_t KEY_SPACE = 32;

// Scan codes of the keys without a character (F1 to F10 follow each other).
constexpr uint8_t SCAN_CTRL_2 = 3;  // Ctrl+2 (Ctrl+@), whose character would be 0
constexpr uint8_t SCAN_SHIFT_TAB = 15;
constexpr uint8_t SCAN_F1 = 59;
constexpr uint8_t SCAN_F6 = 64;
constexpr uint8_t SCAN_F10 = 68;
constexpr uint8_t SCAN_HOME = 71;
constexpr uint8_t SCAN_UP = 72;
constexpr uint8_t SCAN_PAGE_UP = 73;
constexpr uint8_t SCAN_LEFT = 75;
constexpr uint8_t SCAN_CENTRE = 76;  // the keypad's 5 without Num Lock
constexpr uint8_t SCAN_RIGHT = 77;
constexpr uint8_t SCAN_END = 79;
constexpr uint8_t SCAN_DOWN = 80;
constexpr uint8_t SCAN_PAGE_DOWN = 81;
constexpr uint8_t SCAN_INSERT = 82;
constexpr uint8_t SCAN_DELETE = 83;

}  // namespace rv
