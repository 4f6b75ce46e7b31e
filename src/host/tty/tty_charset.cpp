// tty_charset.cpp - code page 437 and UTF-8 text through iconv
#include "host/tty/tty_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"

namespace rv {

namespace {

constexpr char UPPER_HALF_BLOCK_UTF8[] = "\xE2\x96\x80";  // U+2580

bool is_utf8_name(const std::string& codeset)
{
    std::string s;
    for (char c : codeset)
        if (c != '-' && c != '_') s += char(std::toupper(static_cast<unsigned char>(c)));
    return s == "UTF8";
}

// glibc's transliteration follows the calling thread's LC_CTYPE; the plain
// C locale has no tables, so the environment's locale is used unless it is
// that one, and C.UTF-8 then. Made once and kept for the process's life.
locale_t make_transliteration_locale()
{
    const char* lc = std::getenv("LC_ALL");
    if (!lc || !*lc) lc = std::getenv("LC_CTYPE");
    if (!lc || !*lc) lc = std::getenv("LANG");
    const bool plain = !lc || !*lc || std::strcmp(lc, "C") == 0 || std::strcmp(lc, "POSIX") == 0;
    locale_t l = plain ? locale_t(0) : newlocale(LC_CTYPE_MASK, "", locale_t(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
}

locale_t transliteration_locale()
{
    static const locale_t l = make_transliteration_locale();
    return l;
}

// Converts all of `in`; false when iconv cannot (no such set, or, without
// transliteration, a character the set lacks).
bool convert(const std::string& to, const std::string& in, std::string& out)
{
    iconv_t cd = iconv_open(to.c_str(), "UTF-8");
    if (cd == iconv_t(-1)) return false;
    locale_t l = transliteration_locale();
    locale_t previous = l ? uselocale(l) : locale_t(0);
    out.clear();
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    bool ok = true;
    char buffer[256];
    for (;;) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        const size_t r = iconv(cd, src_left ? &src : nullptr, src_left ? &src_left : nullptr, &dst, &dst_left);
        out.append(buffer, size_t(dst - buffer));
        if (r != size_t(-1)) {
            if (src_left == 0) {
                // Flush the shift state once the input is all taken.
                dst = buffer;
                dst_left = sizeof buffer;
                iconv(cd, nullptr, nullptr, &dst, &dst_left);
                out.append(buffer, size_t(dst - buffer));
                break;
            }
            continue;
        }
        if (errno == E2BIG) continue;
        ok = false;
        break;
    }
    if (l) uselocale(previous);
    iconv_close(cd);
    return ok;
}

}  // namespace

std::string environment_codeset()
{
    locale_t l = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (!l) return "ANSI_X3.4-1968";  // a locale not installed: the C locale
    std::string name = nl_langinfo_l(CODESET, l);
    freelocale(l);
    return name;
}

TtyCharset open_tty_charset(const std::string& codeset)
{
    TtyCharset c;
    c.codeset = codeset;
    c.utf8 = is_utf8_name(codeset);
    std::string target = codeset;
    std::string probe;
    if (!c.utf8 && !convert(codeset, "a", probe)) target = "ASCII";
    const std::string translit = target + "//TRANSLIT";
    // A set of one byte a character has no ideographs.
    std::string ideograph;
    const bool single_byte = !c.utf8 && !convert(target, "\xE4\xB8\x80", ideograph);
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = uint8_t(b);
        const std::string utf8 = cp437_to_utf8(&byte, 1);
        std::string glyph;
        if (c.utf8) glyph = utf8;
        else if (!convert(translit, utf8, glyph) || glyph.empty()) glyph.assign(1, '?');
        // One cell, one character: a transliteration into several ("ss" for
        // the sharp s) keeps its first.
        if (single_byte && glyph.size() > 1) glyph.resize(1);
        c.cp437[size_t(b)] = glyph;
    }
    if (c.utf8) c.upper_half_block = UPPER_HALF_BLOCK_UTF8;
    else if (!convert(target, UPPER_HALF_BLOCK_UTF8, c.upper_half_block)) c.upper_half_block.clear();
    return c;
}

std::string utf8_to_charset(const TtyCharset& charset, const std::string& utf8)
{
    if (charset.utf8) return utf8;
    std::string out;
    const std::string target = charset.cp437['a'] == "a" ? charset.codeset : "ASCII";
    if (convert(target + "//TRANSLIT", utf8, out)) return out;
    // Not even transliterated: ASCII stays, the rest is '?'.
    out.clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) out += char(b);
        else if (b >= 0xC0) out += '?';
    }
    return out;
}

}  // namespace rv
