// Fuzzes the terminal key decoder: any bytes, in any split into reads.
//
// The first input byte seeds the split; the rest is what the terminal sent.
// The bytes are decoded in one read, one byte per read, and in reads of the
// lengths the seed picks (1 to 16 bytes), each ended by a pause as the front
// end would find one once the terminal fell silent. Every way must give the
// same keys, every key a character (not 0) or a scan code, and no decoder
// may be left waiting after the pause.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/tty/tty_keys.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "tty keys fuzz: %s\n", what);
    std::abort();
}

void require(bool ok, const char* what)
{
    if (!ok) fail(what);
}

// Decodes bytes in reads of the lengths next_length gives, then the pause.
template <typename NextLength>
std::vector<rv::TtyKey> decode(const uint8_t* bytes, size_t n, NextLength next_length)
{
    rv::KeyDecoder decoder;
    std::vector<rv::TtyKey> keys;
    for (size_t done = 0; done < n;) {
        size_t length = next_length();
        if (length > n - done) length = n - done;
        rv::decode_key_bytes(decoder, bytes + done, length, keys);
        done += length;
    }
    rv::decode_key_pause(decoder, keys);
    require(!rv::decoder_waiting(decoder), "the decoder still waits after a pause");
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    uint32_t state = data[0] * 2654435761u + 1;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;

    const std::vector<rv::TtyKey> whole = decode(bytes, n, [n] { return n; });
    for (const rv::TtyKey& k : whole)
        require(k.character != 0 || k.scan_code != 0, "a key with neither character nor scan code");
    require(decode(bytes, n, [] { return size_t(1); }) == whole,
            "one byte per read gives other keys");
    auto random_length = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return size_t(1 + state % 16);
    };
    require(decode(bytes, n, random_length) == whole, "a split into reads gives other keys");
    return 0;
}
