// The frame every 3x3 and 5x5 kernel of 8U to 32F shares: a ring of work
// rows, each source row loaded once (widened or converted), prepared by the
// family's per-row step and kept for the span output rows that read it.
// Private to the kernel files.
#ifndef ZOF_FILTERS_ZOFNLF_FRAME_H
#define ZOF_FILTERS_ZOFNLF_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "core/ownsample.h"
#include "filters/zofnlf_rows.h"

namespace zofnlf {

// Where the rows of one kernel call are and how long they are.  A work row
// holds rowLength + (span - 1) x channelStep samples.  With storeStep 1 all
// of them are loaded; with a channel of interest (storeStep = channelStep)
// loading stops at the channel's sample of the last window pixel, the
// positions after it are cleared, and only the channel's positions are
// stored.
struct RowFrame {
    const unsigned char *src;
    unsigned char *dst;
    int srcStep;
    int dstStep;
    int rowLength;
    int channelStep;
    int storeStep;
    int loadCount;
    int rowWords;

    RowFrame(const void *s, void *d, int sStep, int dStep, int n, int c, int step, int span)
        : src(static_cast<const unsigned char *>(s)), dst(static_cast<unsigned char *>(d)), srcStep(sStep),
          dstStep(dStep), rowLength(n), channelStep(c), storeStep(step),
          loadCount(step == 1 ? n + (span - 1) * c : n + (span - 2) * c + 1), rowWords(n + (span - 1) * c)
    {
    }
    const unsigned char *srcRow(long long r) const { return ownRowPtr(src, r, srcStep); }
    unsigned char *dstRow(long long k) const { return ownRowPtr(dst, k, dstStep); }
};

template <class T>
inline void clearTail(const RowFrame &f, T *row)
{
    for (int i = f.loadCount; i < f.rowWords; ++i)
        row[i] = T(0);
}

// Integer rows: a widening helper in, a store helper out.
struct IntIo {
    RowFrame f;
    ZofWidenRow widen;
    ZofStoreRow store;
    void load(long long r, int32_t *row) const
    {
        widen(f.srcRow(r), row, f.loadCount);
        clearTail(f, row);
    }
    void put(int32_t *row, long long k) const { store(row, f.dstRow(k), f.rowLength, f.storeStep); }
};

// Float rows: 32F samples copied as they are (bits 0), other depths converted
// in with inFlags and out, rounded and saturated, with outFlags.
struct FloatIo {
    RowFrame f;
    int bits;
    int inFlags;
    int outFlags;
    void load(long long r, float *row) const
    {
        if (bits == 0)
            ownCopyStrided32(f.srcRow(r), row, f.loadCount, 1);
        else
            ownDepthToFloat(f.srcRow(r), row, f.loadCount, bits, inFlags);
        clearTail(f, row);
    }
    void put(float *row, long long k) const
    {
        if (bits == 0)
            ownCopyStrided32(row, f.dstRow(k), f.rowLength, f.storeStep);
        else
            ownFloatRowToDepth(row, f.dstRow(k), f.rowLength, f.storeStep, bits, outFlags);
    }
};

// The ring: window rows 0 .. span - 2 first, then for each output row k the
// newest source row k + span - 1 into the ring row that held row k - 1; the
// family combines rows k .. k + span - 1 (win[0] the oldest) into a row that
// is stored as output row k.  Family: prepare(r, row), start(rows) after the
// first span - 1 rows, combine(k, win) -> row.
template <class T, int kSpan, class Io, class Family>
void runRing(const Io &io, int height, T *ring, Family &family)
{
    T *rows[kSpan];
    for (int j = 0; j < kSpan; ++j)
        rows[j] = ring + static_cast<ptrdiff_t>(j) * io.f.rowWords;
    for (int r = 0; r < kSpan - 1; ++r) {
        io.load(r, rows[r]);
        family.prepare(r, rows[r]);
    }
    family.start(rows);
    for (int k = 0; k < height; ++k) {
        T *win[kSpan];
        for (int j = 0; j < kSpan; ++j)
            win[j] = rows[(k + j) % kSpan];
        io.load(k + kSpan - 1, win[kSpan - 1]);
        family.prepare(k + kSpan - 1, win[kSpan - 1]);
        io.put(family.combine(k, win), k);
    }
}

} // namespace zofnlf

#endif
