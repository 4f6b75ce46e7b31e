// Window keyboard events as the PC keyboard buffer gets them.
#ifdef ROOMVIEW_HAVE_SDL
#include <gtest/gtest.h>

#include <vector>

#include "pc/cp437.h"
#include "host/sdl/sdl_keys.h"

namespace rv {
namespace {

// Tests the two ways a window's keyboard reaches the PC: map_key_down for keys that have a fixed
// code or a command, and map_text_input for characters as the keyboard layout makes them. A
// printable key pressed alone gives NONE in the first, because its character comes through the
// second. The last test checks the code page conversion in both directions. Each case here is one
// press with the action, character and scan code it must give.
struct KeyCase {
    const char* name;
    SDL_Keycode key;
    uint16_t modifiers;
    KeyAction action;
    // Cursor and function keys have character 0 and are told apart by scan_code; Enter, Escape and
    // the control letters have a character and scan code 0. Both are 0 when the action is not
    // TYPE.
    uint8_t character;
    uint8_t scan_code;
};

constexpr KeyAction TYPE = KeyAction::TYPE;
constexpr KeyAction NONE = KeyAction::NONE;

TEST(SdlKeys, KeyDownGivesThePcCodes)
{
    // Function keys count up from 59 for F1, so F5 is 63 and F10 is 68. Ctrl with a letter gives
    // its place in the alphabet, a = 1 to z = 26, except that Ctrl+C is a break instead of 3.
    // Modifiers can turn a key into a command: F5 types, Ctrl+F5 toggles the capture, and Enter
    // with Alt toggles full screen. With Num Lock the keypad digits no longer act as cursor keys
    // and give NONE.
    const KeyCase cases[] = {
        {"up", SDLK_UP, 0, TYPE, 0, 72},
        {"down", SDLK_DOWN, 0, TYPE, 0, 80},
        {"left", SDLK_LEFT, 0, TYPE, 0, 75},
        {"right", SDLK_RIGHT, 0, TYPE, 0, 77},
        {"insert", SDLK_INSERT, 0, TYPE, 0, 82},
        {"delete", SDLK_DELETE, 0, TYPE, 0, 83},
        {"home", SDLK_HOME, 0, TYPE, 0, 71},
        {"end", SDLK_END, 0, TYPE, 0, 79},
        {"page up", SDLK_PAGEUP, 0, TYPE, 0, 73},
        {"page down", SDLK_PAGEDOWN, 0, TYPE, 0, 81},
        {"shift up", SDLK_UP, KMOD_LSHIFT, TYPE, 0, 72},
        {"F1", SDLK_F1, 0, TYPE, 0, 59},
        {"F5", SDLK_F5, 0, TYPE, 0, 63},
        {"F10", SDLK_F10, 0, TYPE, 0, 68},
        {"F11", SDLK_F11, 0, KeyAction::TOGGLE_FULLSCREEN, 0, 0},
        {"keypad 8", SDLK_KP_8, 0, TYPE, 0, 72},
        {"keypad 2", SDLK_KP_2, 0, TYPE, 0, 80},
        {"keypad 4", SDLK_KP_4, 0, TYPE, 0, 75},
        {"keypad 6", SDLK_KP_6, 0, TYPE, 0, 77},
        {"keypad 5", SDLK_KP_5, 0, TYPE, 0, 76},
        {"keypad 7", SDLK_KP_7, 0, TYPE, 0, 71},
        {"keypad 1", SDLK_KP_1, 0, TYPE, 0, 79},
        {"keypad 9", SDLK_KP_9, 0, TYPE, 0, 73},
        {"keypad 3", SDLK_KP_3, 0, TYPE, 0, 81},
        {"keypad 0", SDLK_KP_0, 0, TYPE, 0, 82},
        {"keypad .", SDLK_KP_PERIOD, 0, TYPE, 0, 83},
        {"keypad 8, Num Lock", SDLK_KP_8, KMOD_NUM, NONE, 0, 0},
        {"keypad 5, Num Lock", SDLK_KP_5, KMOD_NUM, NONE, 0, 0},
        {"enter", SDLK_RETURN, 0, TYPE, 13, 0},
        {"keypad enter", SDLK_KP_ENTER, 0, TYPE, 13, 0},
        {"escape", SDLK_ESCAPE, 0, TYPE, 27, 0},
        {"backspace", SDLK_BACKSPACE, 0, TYPE, 8, 0},
        {"tab", SDLK_TAB, 0, TYPE, 9, 0},
        {"shift tab", SDLK_TAB, KMOD_RSHIFT, TYPE, 0, 15},
        {"ctrl a", SDLK_a, KMOD_LCTRL, TYPE, 1, 0},
        {"ctrl z", SDLK_z, KMOD_RCTRL, TYPE, 26, 0},
        {"f comes as text", SDLK_f, 0, NONE, 0, 0},
        {"shift f comes as text", SDLK_f, KMOD_LSHIFT, NONE, 0, 0},
        {"space comes as text", SDLK_SPACE, 0, NONE, 0, 0},
        {"shift alone", SDLK_LSHIFT, KMOD_LSHIFT, NONE, 0, 0},
        {"alt enter", SDLK_RETURN, KMOD_LALT, KeyAction::TOGGLE_FULLSCREEN, 0, 0},
        {"alt keypad enter", SDLK_KP_ENTER, KMOD_RALT, KeyAction::TOGGLE_FULLSCREEN, 0, 0},
        {"print screen", SDLK_PRINTSCREEN, 0, KeyAction::SAVE_PICTURE, 0, 0},
        {"F12", SDLK_F12, 0, KeyAction::SAVE_PICTURE, 0, 0},
        {"ctrl c", SDLK_c, KMOD_LCTRL, KeyAction::BREAK, 0, 0},
        {"ctrl break", SDLK_PAUSE, KMOD_RCTRL, KeyAction::BREAK, 0, 0},
        {"ctrl F5", SDLK_F5, KMOD_LCTRL, KeyAction::TOGGLE_CAPTURE, 0, 0},
        {"F5 alone types", SDLK_F5, 0, TYPE, 0, 63},
        {"pause", SDLK_PAUSE, 0, NONE, 0, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyResult r = map_key_down(c.key, c.modifiers);
        // Compared as int so that a failure prints plain numbers for the enum class.
        EXPECT_EQ(int(r.action), int(c.action));
        EXPECT_EQ(r.character, c.character);
        EXPECT_EQ(r.scan_code, c.scan_code);
    }
}

// Gives map_text_input a buffer of the given capacity, then shrinks the vector to the count
// returned, so the comparison sees just the bytes written.
std::vector<uint8_t> text_bytes(const char* utf8, size_t capacity = 32)
{
    std::vector<uint8_t> out(capacity);
    out.resize(map_text_input(utf8, out.data(), capacity));
    return out;
}

TEST(SdlKeys, TextInputBecomesCodePage437)
{
    using Bytes = std::vector<uint8_t>;
    // One string can hold several characters, and one without a code page form drops out without
    // ending the rest: four characters with a euro sign among them give three bytes.
    const struct {
        const char* utf8;
        Bytes expected;
    } cases[] = {
        {"f", {'f'}},
        {"F", {'F'}},  // Shift and Caps Lock are the layout's business: F is not f
        {"\"", {'"'}},
        {"é", {0x82}},
        {"à", {0x85}},
        {"è", {0x8A}},
        {"ê", {0x88}},
        {"ß", {0xE1}},
        {"½", {0xAB}},
        {"\u00A0", {0xFF}},
        {"aé€b", {'a', 0x82, 'b'}},  // no euro sign in the code page: dropped
        {"€", {}},
        {"☺", {}},  // the glyphs of the control codes are not typed as text
        {"⌂", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(text_bytes(c.utf8), c.expected);
    }
    // Three characters into room for two: the first two are kept and the third is dropped.
    EXPECT_EQ(text_bytes("abc", 2), (Bytes{'a', 'b'}));
}

TEST(SdlKeys, EveryPrintableCodePage437CharacterComesBack)
{
    // Goes from code page byte to Unicode and back, which fails if two bytes in this range share a
    // character or one has no way back. 7Fh is left out because its glyph, the house, is not
    // accepted as text, as the table above shows.
    for (int b = 0x20; b <= 0xFF; ++b) {
        if (b == 0x7F) continue;
        SCOPED_TRACE(b);
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(uint8_t(b))), b);
    }
    // The glyphs of 01h-1Fh are typed as keys, never as text (00h shows as a blank).
    for (int b = 1; b < 0x20; ++b) EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(uint8_t(b))), 0) << b;
    // 0 means that there is nothing to type. Tab and Enter are in this list because map_key_down
    // already gives them as 9 and 13.
    for (char32_t c : {U'\t', U'\r', U'\x7f', U'€', U'\U0001F600'}) EXPECT_EQ(unicode_to_cp437(c), 0);
}

}  // namespace
}  // namespace rv
#endif
