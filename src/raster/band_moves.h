// band_moves.h - one drawing thread's depth moves when a frame is drawn in
// bands of rows
//
// A frame is drawn in bands only when every depth move of it would succeed
// (band_draw.h checks that once): each thread then moves its entries straight
// in the block's bytes and counts its own solves. What the moves leave behind
// (the move block, the result and copy cells) is what the last of them in the
// one-thread order leaves, so each thread remembers its last read and its
// last write with their place in that order, and the frame's end settles the
// program's copies from the latest of all.
#pragma once

#include <cstdint>

#include "raster/depth_cells.h"

namespace rv {

// A move's place in the one-thread order: polygon, then row, then the
// move's number within the row.
inline uint64_t band_move_key(uint32_t polygon, int32_t row, uint32_t move)
{
    return uint64_t(polygon) << 32 | uint64_t(uint32_t(row)) << 20 | move;
}

struct BandLastMove {
    bool any = false;
    uint64_t key = 0;
    uint32_t offset = 0;  // of the entry in the block
    uint64_t packed = 0;  // the six bytes moved
};

struct BandMoves {
    uint8_t* block = nullptr;  // the depth block's bytes
    uint32_t polygon = 0;      // the polygon and row in hand
    int32_t row = 0;
    uint32_t move = 0;         // moves made in the row so far
    uint64_t solves = 0;
    BandLastMove read, write;

    void start_row(uint32_t p, int32_t y)
    {
        polygon = p;
        row = y;
        move = 0;
    }

    // The latest of n moves of one kind, made in the row just now, the last
    // of them at offset moving packed; kept if it comes after the thread's
    // latest so far (its strips of rows are not drawn in the frame's order).
    static void note(BandLastMove& last, uint64_t key, uint32_t offset, uint64_t packed)
    {
        if (last.any && key < last.key) return;
        last.any = true;
        last.key = key;
        last.offset = offset;
        last.packed = packed;
    }
    void note_read(uint32_t n, uint32_t offset, uint64_t packed)
    {
        move += n;
        note(read, band_move_key(polygon, row, move - 1), offset, packed);
    }
    void note_write(uint32_t n, uint32_t offset, uint64_t packed)
    {
        move += n;
        note(write, band_move_key(polygon, row, move - 1), offset, packed);
    }
};

}  // namespace rv
