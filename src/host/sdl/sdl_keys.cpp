// sdl_keys.cpp - window keyboard events as the PC keyboard buffer gets them
#include "host/sdl/sdl_keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pc/cp437.h"
#include "pc/key_codes.h"

namespace rv {

namespace {

// PC scan codes of the keys without a character.

KeyResult typed(uint8_t character) { return {KeyAction::TYPE, character, 0}; }
KeyResult extended(uint8_t scan_code) { return {KeyAction::TYPE, 0, scan_code}; }

// The editing and cursor keys, and the keypad's when Num Lock is off.
uint8_t cursor_scan_code(SDL_Keycode key, bool num_lock)
{
    switch (key) {
    case SDLK_UP: return SCAN_UP;
    case SDLK_DOWN: return SCAN_DOWN;
    case SDLK_LEFT: return SCAN_LEFT;
    case SDLK_RIGHT: return SCAN_RIGHT;
    case SDLK_INSERT: return SCAN_INSERT;
    case SDLK_DELETE: return SCAN_DELETE;
    case SDLK_HOME: return SCAN_HOME;
    case SDLK_END: return SCAN_END;
    case SDLK_PAGEUP: return SCAN_PAGE_UP;
    case SDLK_PAGEDOWN: return SCAN_PAGE_DOWN;
    default: break;
    }
    if (num_lock) return 0;  // the keypad then types digits, as text
    switch (key) {
    case SDLK_KP_8: return SCAN_UP;
    case SDLK_KP_2: return SCAN_DOWN;
    case SDLK_KP_4: return SCAN_LEFT;
    case SDLK_KP_6: return SCAN_RIGHT;
    case SDLK_KP_5: return SCAN_CENTRE;
    case SDLK_KP_0: return SCAN_INSERT;
    case SDLK_KP_PERIOD: return SCAN_DELETE;
    case SDLK_KP_7: return SCAN_HOME;
    case SDLK_KP_1: return SCAN_END;
    case SDLK_KP_9: return SCAN_PAGE_UP;
    case SDLK_KP_3: return SCAN_PAGE_DOWN;
    default: return 0;
    }
}

}  // namespace

KeyResult map_key_down(SDL_Keycode key, uint16_t modifiers)
{
    const bool alt = modifiers & KMOD_ALT;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;
    if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) return {KeyAction::TOGGLE_FULLSCREEN};
    if (key == SDLK_F11) return {KeyAction::TOGGLE_FULLSCREEN};
    if (key == SDLK_PRINTSCREEN || key == SDLK_F12) return {KeyAction::SAVE_PICTURE};
    if (ctrl && (key == SDLK_PAUSE || key == SDLK_c)) return {KeyAction::BREAK};
    if (ctrl && key == SDLK_F5) return {KeyAction::TOGGLE_CAPTURE};
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return typed(KEY_ENTER);
    case SDLK_ESCAPE: return typed(KEY_ESCAPE);
    case SDLK_BACKSPACE: return typed(KEY_BACKSPACE);
    case SDLK_TAB: return shift ? extended(SCAN_SHIFT_TAB) : typed(KEY_TAB);
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return extended(uint8_t(SCAN_F1 + (key - SDLK_F1)));
    if (const uint8_t scan = cursor_scan_code(key, modifiers & KMOD_NUM)) return extended(scan);
    // Ctrl with a letter types the control character; text input gives none.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) return typed(uint8_t(key - SDLK_a + 1));
    return {};
}

size_t map_text_input(const char* utf8, uint8_t* out, size_t capacity)
{
    // UTF-32 in the host's (little-endian) order, ended by a 0. The events'
    // text is well-formed UTF-8.
    char32_t* text = reinterpret_cast<char32_t*>(
        SDL_iconv_string("UTF-32LE", "UTF-8", utf8, SDL_strlen(utf8) + 1));
    if (!text) return 0;
    size_t n = 0;
    for (const char32_t* c = text; *c && n < capacity; ++c)
        if (const uint8_t b = unicode_to_cp437(*c)) out[n++] = b;
    SDL_free(text);
    return n;
}

}  // namespace rv
