// Terminal key sequences as the PC keyboard buffer gets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tty/tty_keys.h"

namespace rv {
namespace {

using Keys = std::vector<TtyKey>;

// Feeds terminal input to a KeyDecoder and compares the keys that come out. decode_key_bytes takes
// the bytes of one read and keeps an unfinished key in the decoder; decode_key_pause tells it that
// no more are coming, which settles what is still held. One table of sequences is run twice, as a
// single read and byte by byte, because a terminal's bytes can arrive split anywhere. The
// remaining tests look at the held bytes, the waiting state and the code page conversion.
TtyKey ch(uint8_t c) { return TtyKey{c, 0}; }
// Character 0 marks a key that has just a scan code, as scan(72) for cursor up.
TtyKey scan(uint8_t s) { return TtyKey{0, s}; }

// Everything fed in one read, then a pause.
Keys decode_all(const std::string& bytes)
{
    KeyDecoder d;
    Keys keys;
    decode_key_bytes(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
    // Without the pause, a lone escape at the end would stay held, since it could still be the
    // start of a sequence.
    decode_key_pause(d, keys);
    return keys;
}

// One byte per read, no pause between them.
Keys decode_bytewise(const std::string& bytes)
{
    // One decoder serves all the reads. What it holds after one byte is the only link to the next,
    // so a fresh one per byte would never complete a sequence.
    KeyDecoder d;
    Keys keys;
    for (char c : bytes) {
        uint8_t b = uint8_t(c);
        decode_key_bytes(d, &b, 1, keys);
    }
    decode_key_pause(d, keys);
    return keys;
}

struct SequenceCase {
    const char* name;
    // A std::string and not a char pointer, because Ctrl+Space arrives as a zero byte, which would
    // end a C string.
    std::string bytes;
    Keys keys;
};

// Built once, on the first call, and shared by both tests, so a new case is checked whole and
// split without further work.
const std::vector<SequenceCase>& sequence_cases()
{
    // Modifiers are read past: "1;5A" is the same cursor up as "A". A sequence with no known
    // meaning is swallowed up to its final byte, so none of it turns into typed letters; the f
    // after it shows where normal typing resumes. Malformed UTF-8 is dropped too: E0 80 A9 would
    // come out as 29h, a closing bracket, if the overlong form were accepted. Some literals are
    // split before an f because a hex escape would take that letter as another digit.
    static const std::vector<SequenceCase> cases = {
        {"letters as typed", "fvgbF", {ch('f'), ch('v'), ch('g'), ch('b'), ch('F')}},
        {"digits and punctuation", "1 ;~", {ch('1'), ch(' '), ch(';'), ch('~')}},
        {"enter as CR", "\r", {ch(13)}},
        {"enter as LF", "\n", {ch(13)}},
        {"backspace as DEL", "\x7f", {ch(8)}},
        {"backspace as BS", "\b", {ch(8)}},
        {"tab", "\t", {ch(9)}},
        {"ctrl+letter", "\x01\x1a", {ch(1), ch(26)}},
        {"ctrl+space", std::string("\0", 1), {scan(3)}},
        {"up CSI", "\x1b[A", {scan(72)}},
        {"down CSI", "\x1b[B", {scan(80)}},
        {"right CSI", "\x1b[C", {scan(77)}},
        {"left CSI", "\x1b[D", {scan(75)}},
        {"up SS3", "\x1bOA", {scan(72)}},
        {"down SS3", "\x1bOB", {scan(80)}},
        {"right SS3", "\x1bOC", {scan(77)}},
        {"left SS3", "\x1bOD", {scan(75)}},
        {"ctrl+up", "\x1b[1;5A", {scan(72)}},
        {"shift+left", "\x1b[1;2D", {scan(75)}},
        {"modifier in SS3", "\x1bO5C", {scan(77)}},
        {"delete", "\x1b[3~", {scan(83)}},
        {"shift+delete", "\x1b[3;2~", {scan(83)}},
        {"page down", "\x1b[6~", {scan(81)}},
        {"page up", "\x1b[5~", {scan(73)}},
        {"insert", "\x1b[2~", {scan(82)}},
        {"home CSI H", "\x1b[H", {scan(71)}},
        {"home CSI 1~", "\x1b[1~", {scan(71)}},
        {"home SS3", "\x1bOH", {scan(71)}},
        {"home rxvt", "\x1b[7~", {scan(71)}},
        {"end CSI F", "\x1b[F", {scan(79)}},
        {"end CSI 4~", "\x1b[4~", {scan(79)}},
        {"end SS3", "\x1bOF", {scan(79)}},
        {"end rxvt", "\x1b[8~", {scan(79)}},
        {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {scan(59), scan(60), scan(61), scan(62)}},
        {"F1-F4 CSI ~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {scan(59), scan(60), scan(61), scan(62)}},
        {"F1-F5 Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {scan(59), scan(60), scan(61), scan(62), scan(63)}},
        {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {scan(63), scan(64), scan(65), scan(66), scan(67), scan(68)}},
        {"shift+tab", "\x1b[Z", {scan(15)}},
        {"lone escape", "\x1b", {ch(27)}},
        {"escape then letter", "\x1b" "f", {ch(27), ch('f')}},
        {"escape escape", "\x1b\x1b", {ch(27), ch(27)}},
        {"escape escape sequence", "\x1b\x1b[A", {ch(27), scan(72)}},
        {"keys in a row", "f\x1b[Ab\x1b[3~", {ch('f'), scan(72), ch('b'), scan(83)}},
        {"unknown CSI final swallowed", "\x1b[1;5Xf", {ch('f')}},
        {"unknown tilde number swallowed", "\x1b[99~f", {ch('f')}},
        {"F11 and F12 have no code here", "\x1b[23~\x1b[24~", {}},
        {"private CSI swallowed", "\x1b[?1;2cf", {ch('f')}},
        {"mouse report swallowed", "\x1b[<0;12;5Mf", {ch('f')}},
        {"focus events swallowed", "\x1b[I\x1b[O", {}},
        {"intermediate byte swallowed", "\x1b[1 qf", {ch('f')}},
        {"sub-parameters swallowed", "\x1b[1:2Af", {ch('f')}},
        {"unknown SS3 swallowed", "\x1bOxf", {ch('f')}},
        {"unknown Linux F key swallowed", "\x1b[[Zf", {ch('f')}},
        {"overlong CSI swallowed", "\x1b[" + std::string(100, '1') + "Af", {ch('f')}},
        {"escape interrupts a sequence", "\x1b[1\x1b[B", {scan(80)}},
        {"control byte ends a sequence unfinished", "\x1b[1\r", {ch(13)}},
        {"unfinished CSI dropped at the pause", "\x1b[1;5", {}},
        {"unfinished SS3 dropped at the pause", "\x1bO", {}},
        {"utf-8 e acute", "\xc3\xa9", {ch(0x82)}},
        {"utf-8 a grave, e grave, e circumflex", "\xc3\xa0\xc3\xa8\xc3\xaa", {ch(0x85), ch(0x8A), ch(0x88)}},
        {"utf-8 box drawing", "\xe2\x95\x94", {ch(0xC9)}},
        {"utf-8 glyph of a control code", "\xe2\x98\xba", {ch(0x01)}},
        {"utf-8 without a cp437 form dropped", "\xe2\x82\xac" "f", {ch('f')}},
        {"utf-8 outside the BMP dropped", "\xf0\x9f\x98\x80" "f", {ch('f')}},
        {"stray continuation dropped", "\xa9" "f", {ch('f')}},
        {"invalid lead bytes dropped", "\xc0\xff" "f", {ch('f')}},
        {"overlong utf-8 dropped", "\xe0\x80\xa9" "f", {ch('f')}},
        {"surrogate dropped", "\xed\xa0\x80" "f", {ch('f')}},
        {"cut utf-8 dropped, next byte kept", "\xc3" "f", {ch('f')}},
        {"cut utf-8 dropped at the pause", "\xe2\x95", {}},
    };
    return cases;
}

TEST(TtyKeys, SequencesInOneRead)
{
    for (const SequenceCase& c : sequence_cases()) EXPECT_EQ(decode_all(c.bytes), c.keys) << c.name;
}

TEST(TtyKeys, SequencesSplitAcrossReads)
{
    // The expected keys are the same as for one read: where the input is cut must not change the
    // result.
    for (const SequenceCase& c : sequence_cases()) EXPECT_EQ(decode_bytewise(c.bytes), c.keys) << c.name;
}

TEST(TtyKeys, EscapeWaitsForThePause)
{
    KeyDecoder d;
    Keys keys;
    const uint8_t esc = 0x1B;
    decode_key_bytes(d, &esc, 1, keys);
    // An escape alone is ambiguous: it may be the Escape key or the first byte of a cursor key. No
    // key is given until the pause decides.
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder_waiting(d));
    EXPECT_EQ(d.held, "\x1b");
    decode_key_pause(d, keys);
    EXPECT_EQ(keys, Keys{ch(27)});
    EXPECT_FALSE(decoder_waiting(d));
    EXPECT_TRUE(d.held.empty());
}

TEST(TtyKeys, WaitingOnlyWhileAKeyIsUnfinished)
{
    struct Case {
        std::string bytes;
        bool waiting;
    };
    // An unknown but complete sequence such as "ESC[99~" counts as finished, while a lone C3h
    // waits because it announces one more byte.
    const Case cases[] = {
        {"", false}, {"f", false}, {"\x1b", true}, {"\x1b[", true}, {"\x1b[1;", true},
        {"\x1b[A", false}, {"\x1bO", true}, {"\xc3", true}, {"\xc3\xa9", false}, {"\x1b[99~", false},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        Keys keys;
        decode_key_bytes(d, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), keys);
        EXPECT_EQ(decoder_waiting(d), c.waiting) << testing::PrintToString(c.bytes);
        // While waiting, the decoder holds exactly the bytes of the unfinished key; once the key
        // is finished or swallowed, it holds nothing.
        EXPECT_EQ(d.held, c.waiting ? c.bytes : "") << testing::PrintToString(c.bytes);
    }
}

TEST(TtyKeys, PauseWithNothingHeldGivesNothing)
{
    KeyDecoder d;
    Keys keys;
    // A pause can come when no key is open, and must not produce an Escape or any other key.
    decode_key_pause(d, keys);
    EXPECT_TRUE(keys.empty());
}

TEST(TtyKeys, UnicodeToCodePage)
{
    struct Case {
        char32_t c;
        uint8_t cp437;
    };
    // Unlike unicode_to_cp437 for the window, this conversion does give the glyphs of control
    // codes: U+263A becomes 01h and U+2302 becomes 7Fh. 0 again means that the code page has no
    // such character.
    const Case cases[] = {
        {U'A', 'A'}, {U'\u00E9', 0x82}, {U'\u00C7', 0x80}, {U'\u00A0', 0xFF}, {U'\u2302', 0x7F},
        {U'\u263A', 0x01}, {U'\u2588', 0xDB}, {U'\u20AC', 0}, {U'\U0001F600', 0}, {U'\u00E3', 0},
    };
    // The character is printed as a number, so a failure names its code point even where the glyph
    // cannot be shown.
    for (const Case& c : cases) EXPECT_EQ(tty_unicode_to_cp437(c.c), c.cp437) << uint32_t(c.c);
}

}  // namespace
}  // namespace rv
