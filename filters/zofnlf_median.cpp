// The median kind of the filter engine: the rank-th smallest of each
// window's N values, rank = floor(N / 2) + 1, by repeated removal of the
// maximum for small windows, a sliding 256-bin histogram for larger 8-bit
// ones and four 16-bin radix passes for larger 16-bit ones; on 1U the
// majority of the window's bits from running bit counts.
#include <stdint.h>
#include <string.h>

#include "core/ownmem.h"
#include "core/ownsample.h"
#include "filters/zofnlf.h"
#include "filters/zofnlf_kinds.h"

namespace {

// Bits run from the top of each byte downwards: k = 10 takes row[1] shifted right by 5, the third
// bit from the left.
inline bool bitAt(const unsigned char *row, long long k) { return (row[k >> 3] >> (7 - (k & 7))) & 1; }
// Turns a one-bit mask byte into its distance from the top bit: 0x80 gives 24 - 24 = 0, 0x01 gives
// 31 - 24 = 7. The low eight bits must not all be clear, since __builtin_clz is undefined for 0.
inline int offsetOf(unsigned bit) { return __builtin_clz(bit & 0xFFu) - 24; }

// Which output positions are written: every one, or those whose mask bit
// (both bits) is set; the bit moves on by one per output position.
template <int kMasks>
struct Written {
    // The mask bytes and, below, the bit offsets of output position 0 in them; a pointer that
    // kMasks leaves unread may be null.
    const unsigned char *m1, *m2;
    int o1, o2;
    bool at(long long pixel) const
    {
        // Has to come first: the unmasked kernels pass null for both pointers.
        if (kMasks == 0)
            return true;
        if (!bitAt(m1, o1 + pixel))
            return false;
        // The short circuit keeps the null m2 of the one-mask kernels from being read.
        return kMasks == 1 || bitAt(m2, o2 + pixel);
    }
};

// ---- selection ---------------------------------------------------------------------

// The window's values in row-table order, left to right, then the maximum
// removed N - rank + 1 times (the first of equal maxima each time, replaced
// by the last active value); the last maximum found is the median.
template <class T, int kMasks>
void select(const unsigned char *const *rows, unsigned char *dstRow, int S, int count, int nRows, int span,
            long long rank, int32_t *scratch, Written<kMasks> written)
{
    // span counts samples including the other interleaved channels, so dividing by the stride
    // gives the window's width in pixels.
    const long long perRow = span / S;
    const long long n = perRow * nRows;
    long long pixel = 0;
    for (long long p = 0; p < count; p += S, ++pixel) {
        // A masked-out position can be skipped whole because every window is loaded afresh; its
        // destination sample keeps its old value.
        if (!written.at(pixel))
            continue;
        long long k = 0;
        for (int r = 0; r < nRows; ++r)
            for (long long q = p; q < p + span; q += S)
                scratch[k++] = static_cast<int32_t>(ownLoad<T>(rows[r], q));
        int32_t median = 0;
        // With N = 5 and rank = 3 the loop runs for active = 5, 4, 3 and ends on the third largest
        // value. With N = 4 and rank = 3 it runs twice and ends on the second largest, the upper
        // of the two middle values.
        for (long long active = n; active >= rank; --active) {
            long long at = 0;
            for (long long i = 1; i < active; ++i)
                if (scratch[i] > scratch[at])
                    at = i;
            median = scratch[at];
            // The order of the remaining values does not matter, so the gap is filled from the end
            // instead of shifting the rest. If the maximum is itself the last value, the shrinking
            // active count drops it.
            scratch[at] = scratch[active - 1];
        }
        ownStore<T>(dstRow, p, static_cast<T>(median));
    }
}

// ---- 8-bit histogram -----------------------------------------------------------------

// Bins of value + 128 for 8S.  The bins are all zero on entry and are left
// so: only the last window's bins are cleared at the end.
template <class T, int kMasks>
void histogram8(const unsigned char *const *rows, unsigned char *dstRow, int S, int count, int nRows, int span,
                long long rank, int32_t *bins, Written<kMasks> written)
{
    // Tells signed from unsigned T: -1 stays negative only in a signed type. For 8S the value -128
    // falls in bin 0 and 127 in bin 255.
    const int offset = static_cast<T>(-1) < 0 ? 128 : 0;
    auto bin = [&](int r, long long q) { return static_cast<int>(ownLoad<T>(rows[r], q)) + offset; };
    for (int r = 0; r < nRows; ++r)
        for (long long q = 0; q < span; q += S)
            ++bins[bin(r, q)];
    // From here on f is the number of window values in bins 0 to m. The search stops at the first
    // m where f reaches rank, and it must stop because the bins sum to N, which is at least rank.
    int m = 0;
    long long f = bins[0];
    while (f < rank)
        f += bins[++m];
    if (written.at(0))
        ownStore<T>(dstRow, 0, static_cast<T>(m - offset));
    long long pixel = 1;
    // The bins move along at every position, masked out or not, since each window is derived from
    // the one before; only the store depends on the mask.
    for (long long p = S; p < count; p += S, ++pixel) {
        for (int r = 0; r < nRows; ++r) {
            // One column leaves on the left and one enters on the right. f changes only for values
            // at or below m, so it still matches the bins before m itself is moved.
            const int leaving = bin(r, p - S), entering = bin(r, p + span - S);
            --bins[leaving];
            f -= leaving <= m;
            ++bins[entering];
            f += entering <= m;
        }
        // Example with rank 2: the window 5, 9, 2 has m = 5 and f = 2. When 5 leaves and 1 enters,
        // f is still 2 but bin 5 is empty.
        if (f < rank) {
            while (f < rank)
                f += bins[++m];
        } else {
            // f - bins[m] counts the values strictly below m; while they alone reach rank, the
            // median lies lower. In the example m falls from 5 to 2, the median of 9, 2, 1. At m =
            // 0 that count is 0, so m cannot go negative.
            while (f - bins[m] >= rank)
                f -= bins[m--];
        }
        if (written.at(pixel))
            ownStore<T>(dstRow, p, static_cast<T>(m - offset));
    }
    // Start of the last window: count = 12 and S = 3 give 11 / 3 * 3 = 9. Earlier windows have
    // already been subtracted, so zeroing the bins of this one empties the histogram for the next
    // row without touching all 256.
    const long long last = (static_cast<long long>(count) - 1) / S * S;
    for (int r = 0; r < nRows; ++r)
        for (long long q = last; q < last + span; q += S)
            bins[bin(r, q)] = 0;
}

// ---- 16-bit radix passes ----------------------------------------------------------------

// Per output position: four passes of 16 bins over the digits of the keys
// (16S: the sign bit flipped, so that key order is signed order), each pass
// among the values whose higher digits match those found so far.
template <class T, int kMasks>
void radix16(const unsigned char *const *rows, unsigned char *dstRow, int S, int count, int nRows, int span,
             long long rank, int32_t *bins, Written<kMasks> written)
{
    // For 16S the flip maps -32768 to key 0 and 32767 to key 0xFFFF, so the digits can be compared
    // as unsigned.
    const unsigned flip = static_cast<T>(-1) < 0 ? 0x8000u : 0u;
    long long pixel = 0;
    for (long long p = 0; p < count; p += S, ++pixel) {
        if (!written.at(pixel))
            continue;
        // prefix holds the median's digits found so far, and below counts the window values whose
        // keys are smaller than any key starting with that prefix.
        unsigned prefix = 0;
        long long below = 0;
        for (int shift = 12; shift >= 0; shift -= 4) {
            for (int d = 0; d < 16; ++d)
                bins[d] = 0;
            for (int r = 0; r < nRows; ++r)
                for (long long q = p; q < p + span; q += S) {
                    const unsigned key = (static_cast<unsigned>(static_cast<uint16_t>(ownLoad<T>(rows[r], q))) ^ flip);
                    // In the first pass key >> 16 is 0 and equals the empty prefix, so every value
                    // is counted.
                    if ((key >> (shift + 4)) == prefix)
                        ++bins[(key >> shift) & 15];
                }
            int d = 0;
            // Example: keys 0x0012, 0x0034, 0x0100 with rank 2. The first two passes pick digit 0;
            // the third passes over digit 1, making below 1, and picks 3; the last picks 4, which
            // gives 0x0034. The digit stays under 16 because the values matching the prefix are
            // enough to reach rank.
            while (below + bins[d] < rank)
                below += bins[d++];
            prefix = (prefix << 4) | static_cast<unsigned>(d);
        }
        // The same flip undoes itself, and the result is stored as a bit pattern, which serves 16S
        // as well as 16U.
        ownStore<uint16_t>(dstRow, p, static_cast<uint16_t>(prefix ^ flip));
    }
}

// ---- the named kernels ---------------------------------------------------------------------

enum Method { kSelect, kHist8, kRadix16 };

// M is a template constant, but the branches are plain ifs, so all three kernels are instantiated
// for each T and must compile for it. scratch holds the window's values for kSelect and bins for
// the other two.
template <Method M, class T, int kMasks>
void run(const unsigned char *const *rows, unsigned char *dstRow, int S, int count, int nRows, int span, long long rank,
         int32_t *scratch, Written<kMasks> w)
{
    if (M == kSelect)
        select<T, kMasks>(rows, dstRow, S, count, nRows, span, rank, scratch, w);
    else if (M == kHist8)
        histogram8<T, kMasks>(rows, dstRow, S, count, nRows, span, rank, scratch, w);
    else
        radix16<T, kMasks>(rows, dstRow, S, count, nRows, span, rank, scratch, w);
}

} // namespace

// Defines three functions per family and depth: no mask, one mask (Mask) and two masks (Masks). A
// mask arrives as the byte and bit of the row's first pixel, and offsetOf turns the bit into the
// offset that Written adds to each position.
#define ZOF_MEDIAN_FORMS(family, depth, method, T)                                                                     \
    void own##family##depth(const unsigned char *const *rows, unsigned char *dstRow, int S, int count, int nRows,      \
                            int span, long long rank, int32_t *scratch)                                                \
    {                                                                                                                  \
        run<method, T, 0>(rows, dstRow, S, count, nRows, span, rank, scratch, Written<0>{nullptr, nullptr, 0, 0});     \
    }                                                                                                                  \
    void own##family##Mask##depth(const unsigned char *const *rows, unsigned char *dstRow, int S, int count,           \
                                  int nRows, int span, long long rank, int32_t *scratch,                               \
                                  const unsigned char *maskByte, unsigned char maskBit)                                \
    {                                                                                                                  \
        run<method, T, 1>(rows, dstRow, S, count, nRows, span, rank, scratch,                                         \
                          Written<1>{maskByte, nullptr, offsetOf(maskBit), 0});                                        \
    }                                                                                                                  \
    void own##family##Masks##depth(const unsigned char *const *rows, unsigned char *dstRow, int S, int count,          \
                                   int nRows, int span, long long rank, int32_t *scratch,                              \
                                   const unsigned char *srcMaskByte, const unsigned char *dstMaskByte,                 \
                                   unsigned char srcMaskBit, unsigned char dstMaskBit)                                 \
    {                                                                                                                  \
        run<method, T, 2>(rows, dstRow, S, count, nRows, span, rank, scratch,                                         \
                          Written<2>{srcMaskByte, dstMaskByte, offsetOf(srcMaskBit), offsetOf(dstMaskBit)});           \
    }
// The names made here must match those pasted together by ZOF_MEDIAN_TABLE. MedianHist covers both
// counting methods: the histogram at 8 bits and the radix passes at 16.
ZOF_MEDIAN_FORMS(MedianSelect, 8u, kSelect, uint8_t)
ZOF_MEDIAN_FORMS(MedianSelect, 8s, kSelect, int8_t)
ZOF_MEDIAN_FORMS(MedianSelect, 16u, kSelect, uint16_t)
ZOF_MEDIAN_FORMS(MedianSelect, 16s, kSelect, int16_t)
ZOF_MEDIAN_FORMS(MedianSelect, 32s, kSelect, int32_t)
ZOF_MEDIAN_FORMS(MedianHist, 8u, kHist8, uint8_t)
ZOF_MEDIAN_FORMS(MedianHist, 8s, kHist8, int8_t)
ZOF_MEDIAN_FORMS(MedianHist, 16u, kRadix16, uint16_t)
ZOF_MEDIAN_FORMS(MedianHist, 16s, kRadix16, int16_t)

#define ZOF_MEDIAN_TABLE(form)                                                                                         \
    {                                                                                                                  \
        ownMedianSelect##form##8u, ownMedianSelect##form##8s, ownMedianSelect##form##16u,                              \
            ownMedianSelect##form##16s, ownMedianSelect##form##32s, ownMedianHist##form##8u,                           \
            ownMedianHist##form##8s, ownMedianHist##form##16u, ownMedianHist##form##16s                                \
    }
const ZofMedianRow ownMedianRowTable[9] = ZOF_MEDIAN_TABLE();
// The three tables share one order, which ownMedianFilter relies on for its index: entries 0 to 4
// select at 8u, 8s, 16u, 16s, 32s, and entries 5 to 8 count at the first four of these depths.
const ZofMedianRowMask ownMedianRowMaskTable[9] = ZOF_MEDIAN_TABLE(Mask);
const ZofMedianRowMasks ownMedianRowMasksTable[9] = ZOF_MEDIAN_TABLE(Masks);

// Chooses between selection and counting by window shape. Depth index 5 (32s) must answer false:
// the tables have no counting entry for it, and the index would become 9, one past the end.
bool ownMedianUsesHistogram(int depthIndex, int nCols, int nRows)
{
    const long long sum = static_cast<long long>(nCols) + nRows;
    switch (depthIndex) {
    case 1:
    // A 3 x 3 window has the sum 6 and uses the histogram, a 2 x 2 one with the sum 4 does not. A
    // window one column wide slides by replacing all its values, so it has to reach 10 rows.
    case 2: return nRows >= 10 || (sum >= 5 && nCols != 1);
    case 3:
    case 4: {
        // With 3 rows the window needs 9 columns, with 5 rows 5 columns and with 9 rows 2 columns;
        // from 10 rows on the sum reaches the threshold at any width.
        const int threshold = nRows <= 3 ? 12 : nRows <= 7 ? 10 : nRows <= 9 ? 11 : 10;
        return sum >= threshold;
    }
    default: return false;
    }
}

// Writes for each output column the number of set bits among the nCols bits that start there. It
// reads width + nCols - 1 bits from firstBit, which is a one-bit value such as 0x80, not a bit
// number.
void ownCountWindowBits1u(const unsigned char *srcByte, int32_t *counts, int width, int nCols, int firstBit)
{
    const long long first = offsetOf(static_cast<unsigned>(firstBit));
    int32_t set = 0;
    // Loads all but the last bit of the first window, so that the loop below can treat every
    // column alike: add the entering bit, store, subtract the leaving one. For bits 1, 0, 1, 1 and
    // nCols = 3, set starts at 1 and the counts are 2 and 2.
    for (long long k = 0; k + 1 < nCols; ++k)
        set += bitAt(srcByte, first + k);
    for (long long j = 0; j < width; ++j) {
        set += bitAt(srcByte, first + j + nCols - 1);
        counts[j] = set;
        set -= bitAt(srcByte, first + j);
    }
}

// ---- the worker ---------------------------------------------------------------------------

namespace {

const long long kTooLarge = 1LL << 40;

// Multiplies sizes without overflow: dividing the limit first shows whether a * b would exceed it,
// and such a product becomes kTooLarge rather than wrapping to a small size. Zero or negative
// factors give 0.
long long capped(long long a, long long b) { return a <= 0 || b <= 0 ? 0 : a > kTooLarge / b ? kTooLarge : a * b; }

// Owns one aligned allocation and releases it on every return path. p is null when the allocation
// fails, so callers test it before use; copying is deleted because two owners would free the same
// memory twice.
struct Block {
    void *p;
    explicit Block(long long bytes) : p(ownAlignedAllocSize(bytes)) {}
    ~Block() { ownAlignedFree(p); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
};

const unsigned char *maskRow(const ZofImage *mask, int y, int x, unsigned char *bit)
{
    *bit = 0;
    // Without a mask the result is null and the bit stays 0, which must not reach offsetOf; the
    // callers check the number of masks first.
    return mask ? ownGetMaskBit(mask, y, x, bit) : nullptr;
}

inline void putBit(unsigned char *row, long long k, bool v)
{
    // Read, change and write back one byte, so the seven neighbouring bits keep their values.
    const unsigned char m = static_cast<unsigned char>(0x80u >> (k & 7));
    row[k >> 3] = static_cast<unsigned char>(v ? (row[k >> 3] | m) : (row[k >> 3] & ~m));
}

inline uint32_t maskWord(const unsigned char *row, long long k)
{
    const unsigned char *p = row + (k >> 3);
    const int s = static_cast<int>(k & 7);
    const uint32_t w = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                       static_cast<uint32_t>(p[2]) << 8 | p[3];
    // For k = 3 the word moves up by 3 bits and the top 3 bits of the fifth byte fill the gap. At
    // s = 0 the fifth byte holds none of the wanted bits and is not read.
    return s == 0 ? w : (w << s) | (p[4] >> (8 - s));
}

// 1U: the window's set bits from a ring of per-row counts; an output bit is
// set when at least ceil(N / 2) are.  Bits are written one by one up to a
// destination byte whose address is a multiple of 4, then 32 at a time.
int median1u(const ZofFilterCall &k, long long n)
{
    const int nRows = k.desc->nRows, nCols = k.desc->nCols, width = k.width;
    // Agrees with the rank used at the other depths: with N = 4 the third smallest bit is 1 as
    // soon as two bits are set, and (4 + 1) / 2 = 2. With N = 9 five are needed.
    const long long threshold = (n + 1) / 2;
    Block ring(capped(capped(width, nRows), 4));
    if (!ring.p)
        return ZOF_STS_NO_MEMORY;
    auto *counts = static_cast<int32_t *>(ring.p);
    auto countsOf = [&](long long slot) { return counts + static_cast<ptrdiff_t>(slot * width); };
    auto countRow = [&](long long r, int32_t *to) {
        const unsigned char *row = ownRowPtr(k.srcData, k.srcY + r, k.srcStep);
        ownCountWindowBits1u(row + (k.srcX >> 3), to, width, nCols, 0x80 >> (k.srcX & 7));
    };
    // Fills all but the last row of the first window; the height loop counts one more source row
    // before it produces each output row.
    for (int r = 0; r + 1 < nRows; ++r)
        countRow(r, countsOf(r));
    const int masks = (k.srcMask ? 1 : 0) + (k.dstMask ? 1 : 0);
    const ZofImage *one = k.srcMask ? k.srcMask : k.dstMask;
    const int oneY = k.srcMask ? k.srcMaskY : k.dstMaskY, oneX = k.srcMask ? k.srcMaskX : k.dstMaskX;
    for (int i = 0; i < k.height; ++i) {
        // Source row r lives in slot r % nRows, so each new row overwrites the one that has just
        // left the window: with 3 rows, row 3 replaces row 0 when i = 1. Only the sum over the
        // slots is used, so their order is irrelevant.
        countRow(static_cast<long long>(i) + nRows - 1, countsOf((static_cast<long long>(nRows) - 1 + i) % nRows));
        auto result = [&](long long j) {
            long long set = 0;
            for (int r = 0; r < nRows; ++r)
                set += countsOf(r)[j];
            return set >= threshold;
        };
        unsigned char b1, b2;
        const unsigned char *m1 = masks == 2 ? maskRow(k.srcMask, k.srcMaskY + i, k.srcMaskX, &b1)
                                             : maskRow(one, oneY + i, oneX, &b1);
        const unsigned char *m2 = masks == 2 ? maskRow(k.dstMask, k.dstMaskY + i, k.dstMaskX, &b2) : nullptr;
        // offsetOf is called only for masks that exist, as b1 is 0 when there is none.
        const long long o1 = masks ? offsetOf(b1) : 0, o2 = masks == 2 ? offsetOf(b2) : 0;
        auto written = [&](long long j) {
            return masks == 0 || (bitAt(m1, o1 + j) && (masks == 1 || bitAt(m2, o2 + j)));
        };
        unsigned char *row = ownRowPtr(k.dstData, static_cast<long long>(k.dstY) + i, k.dstStep);
        long long j = 0;
        const long long x0 = k.dstX;
        // At most 31 bits are written here before both conditions hold; a narrow row may end
        // inside this loop, and the two loops after it then do nothing.
        for (; j < width && !(((x0 + j) & 7) == 0 && (reinterpret_cast<uintptr_t>(row + ((x0 + j) >> 3)) & 3) == 0);
             ++j)
            if (written(j))
                putBit(row, x0 + j, result(j));
        for (; j + 32 <= width; j += 32) {
            uint32_t w = 0;
            // The first pixel ends up in the word's top bit. Storing the bytes from the top down
            // then gives the image's bit order on any host byte order.
            for (int t = 0; t < 32; ++t)
                w = (w << 1) | (result(j + t) ? 1u : 0u);
            unsigned char *d = row + ((x0 + j) >> 3);
            if (masks) {
                uint32_t m = maskWord(m1, o1 + j);
                if (masks == 2)
                    m &= maskWord(m2, o2 + j);
                const uint32_t old = static_cast<uint32_t>(d[0]) << 24 | static_cast<uint32_t>(d[1]) << 16 |
                                     static_cast<uint32_t>(d[2]) << 8 | d[3];
                // Bits outside the mask are taken from the destination, so the whole word can be
                // written back without changing them.
                w = (w & m) | (old & ~m);
            }
            d[0] = static_cast<unsigned char>(w >> 24);
            d[1] = static_cast<unsigned char>(w >> 16);
            d[2] = static_cast<unsigned char>(w >> 8);
            d[3] = static_cast<unsigned char>(w);
        }
        for (; j < width; ++j)
            if (written(j))
                putBit(row, x0 + j, result(j));
    }
    return ZOF_STS_OK;
}

} // namespace

// Checks the call, sizes the buffers, works out where each channel starts, then runs one row
// kernel per output row and channel. The source position is the top left sample of the first
// window: output row i uses source rows srcY + i to srcY + i + nRows - 1.
int ownMedianFilter(const ZofFilterCall *call)
{
    const ZofFilterCall &k = *call;
    const int nCols = k.desc->nCols, nRows = k.desc->nRows;
    // 32F has no kernels: no effect, decided before any table is read.
    if (k.depthIndex < 0 || k.depthIndex > 5 || k.width <= 0 || k.height <= 0 || nCols <= 0 || nRows <= 0)
        return ZOF_STS_OK;
    const long long n = static_cast<long long>(nCols) * nRows;
    if (k.depthIndex == 0)
        return median1u(k, n);

    // N = 9 gives rank 5, the middle value; N = 4 gives rank 3, the upper of the two middle
    // values.
    const long long rank = n / 2 + 1;
    const bool histogram = ownMedianUsesHistogram(k.depthIndex, nCols, nRows);
    // Depth index 3 (16u) gives entry 2 for selection and entry 7 for the radix passes.
    const int index = k.depthIndex - 1 + (histogram ? 5 : 0);
    // Selection needs room for the whole window, the others one word per bin. The allocation below
    // rounds up to multiples of 32 words, so N = 9 gets 32.
    const long long words = histogram ? (k.depthIndex <= 2 ? 256 : 16) : n;
    Block scratch(capped((words + 31) / 32 * 32, 4));
    if (!scratch.p)
        return ZOF_STS_NO_MEMORY;
    auto *bins = static_cast<int32_t *>(scratch.p);
    // Cleared once for the whole call, since histogram8 needs zeros on entry and leaves zeros
    // behind after each row. The radix kernel clears its own 16 bins.
    if (histogram && k.depthIndex <= 2)
        memset(bins, 0, 256 * sizeof(int32_t));
    Block table(capped(nRows, static_cast<long long>(sizeof(const unsigned char *))));
    if (!table.p)
        return ZOF_STS_NO_MEMORY;
    auto *rows = static_cast<const unsigned char **>(table.p);

    const long long b = k.depthIndex <= 2 ? 1 : k.depthIndex <= 4 ? 2 : 4;
    const bool pixelOrder = k.dataOrder == ZOF_ORDER_INTERLEAVED;
    const int S = pixelOrder ? k.nChannels : 1;
    // A row of the piece's windows holds (width + nCols - 1) x S samples; one
    // beyond the range of a row step cannot lie in memory.
    if ((static_cast<long long>(k.width) + nCols - 1) * S * b > 0x7FFFFFFFLL)
        return ZOF_STS_NO_MEMORY;
    // Neither product overflows an int, because the check above bounds the longer row of width +
    // nCols - 1 pixels.
    const int count = k.width * S;
    const int span = nCols * S;
    // The passes' first samples, as byte offsets from the rows' starts.
    long long srcStart, dstStart, srcNext, dstNext;
    int passes = 1;
    if (pixelOrder) {
        srcStart = static_cast<long long>(k.srcX) * S * b;
        dstStart = static_cast<long long>(k.dstX) * S * b;
        // Interleaved channels lie one sample apart, so each pass starts b bytes further on while
        // the kernel steps by S samples.
        srcNext = dstNext = b;
        if (k.dstCoi == 0) {
            passes = k.nChannels;
        } else {
            // Channel numbers count from 1, and a source number of 0 falls back to the first
            // channel. For 16-bit data and dstCoi = 3 the destination starts 4 bytes into the
            // pixel.
            srcStart += (k.srcCoi > 0 ? k.srcCoi - 1 : 0) * b;
            dstStart += (k.dstCoi - 1) * b;
        }
    } else {
        srcStart = static_cast<long long>(k.srcX) * b;
        dstStart = static_cast<long long>(k.dstX) * b;
        // In planar order a whole plane separates the channels, and S = 1 makes neighbouring
        // samples neighbouring pixels.
        srcNext = k.srcPlaneSize;
        dstNext = k.dstPlaneSize;
        if (k.dstCoi == 0) {
            passes = k.nChannels;
        } else {
            srcStart += (k.srcCoi > 0 ? k.srcCoi - 1 : 0) * k.srcPlaneSize;
            dstStart += (k.dstCoi - 1) * k.dstPlaneSize;
        }
    }
    const int masks = (k.srcMask ? 1 : 0) + (k.dstMask ? 1 : 0);
    const ZofImage *one = k.srcMask ? k.srcMask : k.dstMask;
    const int oneY = k.srcMask ? k.srcMaskY : k.dstMaskY, oneX = k.srcMask ? k.srcMaskX : k.dstMaskX;
    for (int pass = 0; pass < passes; ++pass) {
        const long long s0 = srcStart + pass * srcNext, d0 = dstStart + pass * dstNext;
        auto srcRow = [&](long long r) { return ownRowPtr(k.srcData, k.srcY + r, k.srcStep) + s0; };
        // Refilled in every pass, because the pointers include the channel's offset s0.
        for (int r = 0; r + 1 < nRows; ++r)
            rows[r] = srcRow(r);
        for (int i = 0; i < k.height; ++i) {
            // The pointer table is a ring like the one for 1U: the new row replaces the one that
            // left the window. The table is then no longer in top-to-bottom order, which a rank
            // does not depend on.
            rows[(static_cast<long long>(nRows) - 1 + i) % nRows] = srcRow(static_cast<long long>(i) + nRows - 1);
            unsigned char *d = ownRowPtr(k.dstData, static_cast<long long>(k.dstY) + i, k.dstStep) + d0;
            unsigned char b1, b2;
            // Masks hold one bit per pixel, so every channel's pass reads the same mask rows.
            if (masks == 2) {
                const unsigned char *m1 = maskRow(k.srcMask, k.srcMaskY + i, k.srcMaskX, &b1);
                const unsigned char *m2 = maskRow(k.dstMask, k.dstMaskY + i, k.dstMaskX, &b2);
                ownMedianRowMasksTable[index](rows, d, S, count, nRows, span, rank, bins, m1, m2, b1, b2);
            } else if (masks == 1) {
                const unsigned char *m = maskRow(one, oneY + i, oneX, &b1);
                ownMedianRowMaskTable[index](rows, d, S, count, nRows, span, rank, bins, m, b1);
            } else {
                ownMedianRowTable[index](rows, d, S, count, nRows, span, rank, bins);
            }
        }
    }
    return ZOF_STS_OK;
}
