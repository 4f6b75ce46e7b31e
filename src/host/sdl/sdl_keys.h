// sdl_keys.h - window keyboard events as the PC keyboard buffer gets them
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "pc/cp437.h"

namespace rv {

enum class KeyAction {
    NONE,               // the key gives nothing (its character comes as text, or none)
    TYPE,               // put character (0: then scan_code) into the keyboard buffer
    TOGGLE_FULLSCREEN,  // Alt+Enter, F11
    SAVE_PICTURE,       // Print Screen, F12
    TOGGLE_CAPTURE,     // Ctrl+F5: a video capture starts or ends
    BREAK,              // Ctrl+Break, Ctrl+C: the console's stop, exit code 255
};

struct KeyResult {
    KeyAction action = KeyAction::NONE;
    uint8_t character = 0;  // with TYPE: the character, 0 for a key without one
    uint8_t scan_code = 0;  // with TYPE and character 0: the key's scan code
};

// A key press (or a repeat of it) without its text: the keys that give no
// character, and those whose character never comes as text (Enter, Escape,
// Backspace, Tab, Ctrl+letter). Printable characters come from text input.
KeyResult map_key_down(SDL_Keycode key, uint16_t modifiers);

// The characters of a text-input event (UTF-8) as code page 437 bytes, those
// without one dropped; at most capacity bytes, returns how many.
size_t map_text_input(const char* utf8, uint8_t* out, size_t capacity);

}  // namespace rv
