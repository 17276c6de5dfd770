// The maximum and minimum kinds of the filter engine: separable, a row pass
// along each source row into a ring of rows rotated by index, then a column
// pass down the ring into the destination.  1U takes OR and AND, whole
// 32-bit words where the destination is aligned.
#include <stdint.h>
#include <string.h>

#include "core/ownmem.h"
#include "core/ownsample.h"
#include "filters/zofnlf.h"
#include "filters/zofnlf_kinds.h"

namespace {

// The running extreme is replaced only by a strictly better member.
struct Max {
    // Chooses the 1U rules: row1u compares its bit count with 0 or with nCols by it, and col1u
    // folds the ring rows with OR or AND. The multi-bit passes go by better() instead.
    static constexpr bool kMax = true;
    template <class T> static bool better(T a, T b) { return a > b; }
};
// The smaller value wins. For 1U pixels, which are 0 or 1, the minimum of a window is 1 just when
// every bit in it is 1, so kMax being false selects AND.
struct Min {
    static constexpr bool kMax = false;
    template <class T> static bool better(T a, T b) { return a < b; }
};

// Bit k of a 1U row, counted from the row's first byte, most significant
// bit first.
inline bool bitAt(const unsigned char *row, long long k) { return (row[k >> 3] >> (7 - (k & 7))) & 1; }
// Rewrites one bit and keeps the other seven of its byte, so pixels next to the written range
// survive. The byte is read and stored back whole, so bits of one byte must not be written from
// two threads at once.
inline void putBit(unsigned char *row, long long k, bool v)
{
    // k = 10 lands in byte 1 with mask 0x80 >> 2 = 0x20.
    const unsigned char m = static_cast<unsigned char>(0x80u >> (k & 7));
    row[k >> 3] = static_cast<unsigned char>(v ? (row[k >> 3] | m) : (row[k >> 3] & ~m));
}
// The bit index of a mask bit (0x80 -> 0).
inline int offsetOf(unsigned bit) { return __builtin_clz(bit & 0xFFu) - 24; }

// 32 bits from bit k on, the first in the top bit.
inline uint32_t wordAt(const unsigned char *row, long long k)
{
    const unsigned char *p = row + (k >> 3);
    const int s = static_cast<int>(k & 7);
    const uint32_t w = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                       static_cast<uint32_t>(p[2]) << 8 | p[3];
    // An unaligned word spills into a fifth byte: for s = 3 the top 29 bits come from w and the
    // last 3 from p[4] >> 5. The s == 0 case returns early so that p[4], which may lie past the
    // end of the row, is not read.
    return s == 0 ? w : (w << s) | (p[4] >> (8 - s));
}
// The four bytes at p as that word (k a multiple of 8) and back.
inline uint32_t loadWord(const unsigned char *p)
{
    // Assembled byte by byte, so the first pixel is the top bit whatever the machine's byte order,
    // and p needs no alignment.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
// The exact inverse of loadWord: the top byte of w goes to p[0], so leftmost pixels stay leftmost.
inline void storeWord(unsigned char *p, uint32_t w)
{
    p[0] = static_cast<unsigned char>(w >> 24);
    p[1] = static_cast<unsigned char>(w >> 16);
    p[2] = static_cast<unsigned char>(w >> 8);
    p[3] = static_cast<unsigned char>(w);
}

// ---- multi-bit depths ----------------------------------------------------------

template <class T, class Op>
void rowPass(const void *src, void *out, int, int, int nbrCount, int stepCount, int count, int span)
{
    // Each output scans its whole window afresh. With three interleaved channels and nCols = 3,
    // nbrCount is 3 and span 9, so p = 1 reads samples 1, 4 and 7, all of one channel. The result
    // is stored at the same position p that the column pass reads later; when stepCount is above 1
    // the positions between are left unwritten.
    for (long long p = 0; p < count; p += stepCount) {
        T best = ownLoad<T>(src, p);
        // The sum is formed in 64 bits because p is long long, so it cannot wrap near the end of a
        // wide row.
        for (long long q = p + nbrCount; q < p + span; q += nbrCount) {
            const T v = ownLoad<T>(src, q);
            if (Op::better(v, best))
                best = v;
        }
        ownStore<T>(out, p, best);
    }
}

// A pixel's mask bit: output position p is pixel (p / stepCount) /
// samplesPerBit of the row.
struct MaskWalk {
    // The byte holding the mask bit of the row's first output pixel, with offset (0 to 7) that
    // bit's index inside it. Without a mask both are empty, and the kMasks tests keep at() from
    // being called.
    const unsigned char *byte;
    int offset;
    bool at(long long pixel) const { return bitAt(byte, offset + pixel); }
};

// The row pass has already reduced each ring row horizontally, so folding nRows samples down one
// position gives the extreme of the full nCols x nRows window. Ring rows may come in rotated
// order, since neither maximum nor minimum depends on the order of its members. kMasks (0, 1 or 2)
// is a template constant, so the unmasked form carries no mask test.
template <class T, class Op, int kMasks>
void colPass(const void *ring, void *dst, int R, int stepCount, int count, int nRows, int samplesPerBit,
             MaskWalk m1, MaskWalk m2)
{
    const auto *rows = static_cast<const unsigned char *>(ring);
    for (long long p = 0; p < count; p += stepCount) {
        if (kMasks > 0) {
            // With three interleaved channels done together, stepCount is 1 and samplesPerBit 3,
            // so p = 7 belongs to pixel 2. With one channel picked out of three, stepCount is 3
            // and samplesPerBit 1, so p = 6 is pixel 2 as well.
            const long long pixel = p / stepCount / samplesPerBit;
            // A clear bit in either mask leaves the destination sample as it was and saves the
            // fold down the ring.
            if (!m1.at(pixel) || (kMasks == 2 && !m2.at(pixel)))
                continue;
        }
        T best = ownLoad<T>(rows, p);
        for (int r = 1; r < nRows; ++r) {
            // The cast widens before the multiplication, so r * R is not computed in int.
            const T v = ownLoad<T>(rows + static_cast<ptrdiff_t>(r) * R, p);
            if (Op::better(v, best))
                best = v;
        }
        ownStore<T>(dst, p, best);
    }
}

// Adapter from the table's signature to colPass. The null walks and the samplesPerBit of 1 are
// placeholders, as kMasks = 0 skips the code that uses them.
template <class T, class Op>
void col0(const void *ring, void *dst, int R, int, int stepCount, int count, int nRows)
{
    colPass<T, Op, 0>(ring, dst, R, stepCount, count, nRows, 1, MaskWalk{nullptr, 0}, MaskWalk{nullptr, 0});
}
template <class T, class Op>
void col1(const void *ring, void *dst, const unsigned char *maskByte, int R, int, int stepCount, int count, int nRows,
          int samplesPerBit, unsigned char maskBit)
{
    // offsetOf turns the one-bit mask into a bit index, for example 0x10 into 3. maskBit must not
    // be zero, because __builtin_clz has no defined result for 0.
    colPass<T, Op, 1>(ring, dst, R, stepCount, count, nRows, samplesPerBit, MaskWalk{maskByte, offsetOf(maskBit)},
                      MaskWalk{nullptr, 0});
}
// Both walks advance by the same pixel number but have their own start byte and bit, so the two
// masks may begin at different bit positions.
template <class T, class Op>
void col2(const void *ring, void *dst, const unsigned char *srcMaskByte, const unsigned char *dstMaskByte, int R,
          int, int stepCount, int count, int nRows, int samplesPerBit, unsigned char srcMaskBit,
          unsigned char dstMaskBit)
{
    colPass<T, Op, 2>(ring, dst, R, stepCount, count, nRows, samplesPerBit,
                      MaskWalk{srcMaskByte, offsetOf(srcMaskBit)}, MaskWalk{dstMaskByte, offsetOf(dstMaskBit)});
}

// ---- 1U -------------------------------------------------------------------------------

// A sliding count of the window's set bits: OR is a count above 0, AND a
// count of nCols.
template <class Op>
void row1u(const unsigned char *srcRow, unsigned char *ringRow, int srcBit, int ringBit, int width, int nCols)
{
    // The cost per output is one bit entering and one leaving, whatever nCols is.
    long long set = 0;
    // Counts the first nCols - 1 bits of the first window; the main loop adds the last one. For
    // nCols = 1 nothing is counted here, and each output is then a copy of its source bit.
    for (long long k = 0; k + 1 < nCols; ++k)
        set += bitAt(srcRow, srcBit + k);
    for (long long j = 0; j < width; ++j) {
        // Order matters: the entering bit is added, the result written, and the leaving bit
        // removed last. For nCols = 3 over bits 0 1 0 0, the count is 1 before the loop, 1 at j =
        // 0 and 1 at j = 1, so the maximum gives 1 twice and the minimum 0 twice. After j = 1 the
        // set bit leaves the window.
        set += bitAt(srcRow, srcBit + j + nCols - 1);
        putBit(ringRow, ringBit + j, Op::kMax ? set > 0 : set == nCols);
        set -= bitAt(srcRow, srcBit + j);
    }
}

// Pixels one by one up to a destination bit position divisible by 32, then
// whole words (the ring bit of a pixel has the same position within its
// word), then the rest one by one.  Masked words merge as (r AND m) OR
// (d AND NOT m).
template <class Op, int kMasks>
void col1u(const unsigned char *ring, unsigned char *dstRow, int dstX, int width, int nRows, int R, MaskWalk m1,
           MaskWalk m2)
{
    const bool isOr = Op::kMax;
    // The row pass must have been given this same offset as its ringBit; otherwise ring words and
    // destination words would not line up and the word loop would combine the wrong pixels.
    const long long ringBit = dstX % 32;
    auto ringRow = [&](int r) { return ring + static_cast<ptrdiff_t>(r) * R; };
    // Handles pixel j alone, for the unaligned start and the leftover end. A masked-out pixel
    // returns before anything is written.
    auto one = [&](long long j) {
        if (kMasks > 0 && (!m1.at(j) || (kMasks == 2 && !m2.at(j))))
            return;
        bool v = bitAt(ringRow(0), ringBit + j);
        for (int r = 1; r < nRows; ++r)
            v = isOr ? (v || bitAt(ringRow(r), ringBit + j)) : (v && bitAt(ringRow(r), ringBit + j));
        putBit(dstRow, static_cast<long long>(dstX) + j, v);
    };
    long long j = 0;
    // For dstX = 37, ringBit is 5 and head 27: after 27 pixels the ring stands at bit 32 and the
    // destination at bit 64, both on byte boundaries. The outer % 32 makes head 0 instead of 32
    // when dstX is already a multiple of 32.
    const long long head = (32 - dstX % 32) % 32;
    for (; j < width && j < head; ++j)
        one(j);
    // Runs only while 32 pixels remain, so no word store reaches beyond width and the destination
    // bits after the last pixel are kept.
    for (; j + 32 <= width; j += 32) {
        uint32_t w = loadWord(ringRow(0) + ((ringBit + j) >> 3));
        for (int r = 1; r < nRows; ++r) {
            const uint32_t x = loadWord(ringRow(r) + ((ringBit + j) >> 3));
            w = isOr ? (w | x) : (w & x);
        }
        unsigned char *d = dstRow + ((static_cast<long long>(dstX) + j) >> 3);
        if (kMasks > 0) {
            // The masks have their own starting bits and need not be aligned with the destination,
            // hence wordAt, which shifts, rather than loadWord.
            uint32_t m = wordAt(m1.byte, m1.offset + j);
            if (kMasks == 2)
                m &= wordAt(m2.byte, m2.offset + j);
            // On four bits: w = 1100, m = 1010 and old d = 0101 give 1000 | 0101 = 1101. Where m
            // is 0 the destination bit stays as it was.
            w = (w & m) | (loadWord(d) & ~m);
        }
        storeWord(d, w);
    }
    for (; j < width; ++j)
        one(j);
}

// The three 1U adapters below give col1u the signatures of the 1U tables; here kMasks = 0 means
// the null walks are not read.
template <class Op>
void col1u0(const unsigned char *ring, unsigned char *dstRow, int dstX, int width, int nRows, int R)
{
    col1u<Op, 0>(ring, dstRow, dstX, width, nRows, R, MaskWalk{nullptr, 0}, MaskWalk{nullptr, 0});
}
// Serves a lone source mask as well as a lone destination mask, since the kernel treats them
// alike.
template <class Op>
void col1u1(const unsigned char *ring, unsigned char *dstRow, const unsigned char *maskByte, int dstX, int width,
            int nRows, int R, unsigned char maskBit)
{
    col1u<Op, 1>(ring, dstRow, dstX, width, nRows, R, MaskWalk{maskByte, offsetOf(maskBit)}, MaskWalk{nullptr, 0});
}
// A pixel is written where both masks have their bit set; in the word loop the two mask words are
// combined with AND.
template <class Op>
void col1u2(const unsigned char *ring, unsigned char *dstRow, const unsigned char *srcMaskByte,
            const unsigned char *dstMaskByte, int dstX, int width, int nRows, int R, unsigned char srcMaskBit,
            unsigned char dstMaskBit)
{
    col1u<Op, 2>(ring, dstRow, dstX, width, nRows, R, MaskWalk{srcMaskByte, offsetOf(srcMaskBit)},
                 MaskWalk{dstMaskByte, offsetOf(dstMaskBit)});
}

} // namespace

// Defines the four externally visible kernels of one operation and depth, with the parameter lists
// the header declares. op is used twice: pasted into the function name and passed as the template
// argument, so it must be exactly Max or Min, the names of the structs above.
#define ZOF_MAXMIN_DEPTH(op, depth, T)                                                                                 \
    void own##op##Row##depth(const void *src, void *out, int nbrBytes, int stepBytes, int nbrCount, int stepCount,     \
                             int count, int span)                                                                      \
    {                                                                                                                  \
        rowPass<T, op>(src, out, nbrBytes, stepBytes, nbrCount, stepCount, count, span);                              \
    }                                                                                                                  \
    void own##op##Col##depth(const void *ring, void *dst, int R, int stepBytes, int stepCount, int count, int nRows)   \
    {                                                                                                                  \
        col0<T, op>(ring, dst, R, stepBytes, stepCount, count, nRows);                                                 \
    }                                                                                                                  \
    void own##op##ColMask##depth(const void *ring, void *dst, const unsigned char *maskByte, int R, int stepBytes,      \
                                 int stepCount, int count, int nRows, int samplesPerBit, unsigned char maskBit)        \
    {                                                                                                                  \
        col1<T, op>(ring, dst, maskByte, R, stepBytes, stepCount, count, nRows, samplesPerBit, maskBit);               \
    }                                                                                                                  \
    void own##op##ColMasks##depth(const void *ring, void *dst, const unsigned char *srcMaskByte,                       \
                                  const unsigned char *dstMaskByte, int R, int stepBytes, int stepCount, int count,    \
                                  int nRows, int samplesPerBit, unsigned char srcMaskBit, unsigned char dstMaskBit)    \
    {                                                                                                                  \
        col2<T, op>(ring, dst, srcMaskByte, dstMaskByte, R, stepBytes, stepCount, count, nRows, samplesPerBit,         \
                    srcMaskBit, dstMaskBit);                                                                           \
    }
// The five multi-bit depths and the four 1U kernels of one operation. The depth suffix and the C
// type are given separately and must agree, as a wrong pairing would still compile: 8s has to be
// int8_t for negative samples to compare correctly.
#define ZOF_MAXMIN_OP(op)                                                                                              \
    ZOF_MAXMIN_DEPTH(op, 8u, uint8_t)                                                                                  \
    ZOF_MAXMIN_DEPTH(op, 8s, int8_t)                                                                                   \
    ZOF_MAXMIN_DEPTH(op, 16u, uint16_t)                                                                                \
    ZOF_MAXMIN_DEPTH(op, 16s, int16_t)                                                                                 \
    ZOF_MAXMIN_DEPTH(op, 32s, int32_t)                                                                                 \
    void own##op##Row1u(const unsigned char *srcRow, unsigned char *ringRow, int srcBit, int ringBit, int width,       \
                        int nCols)                                                                                     \
    {                                                                                                                  \
        row1u<op>(srcRow, ringRow, srcBit, ringBit, width, nCols);                                                     \
    }                                                                                                                  \
    void own##op##Col1u(const unsigned char *ring, unsigned char *dstRow, int dstX, int width, int nRows, int R)       \
    {                                                                                                                  \
        col1u0<op>(ring, dstRow, dstX, width, nRows, R);                                                               \
    }                                                                                                                  \
    void own##op##ColMask1u(const unsigned char *ring, unsigned char *dstRow, const unsigned char *maskByte, int dstX,  \
                            int width, int nRows, int R, unsigned char maskBit)                                        \
    {                                                                                                                  \
        col1u1<op>(ring, dstRow, maskByte, dstX, width, nRows, R, maskBit);                                            \
    }                                                                                                                  \
    void own##op##ColMasks1u(const unsigned char *ring, unsigned char *dstRow, const unsigned char *srcMaskByte,        \
                             const unsigned char *dstMaskByte, int dstX, int width, int nRows, int R,                  \
                             unsigned char srcMaskBit, unsigned char dstMaskBit)                                       \
    {                                                                                                                  \
        col1u2<op>(ring, dstRow, srcMaskByte, dstMaskByte, dstX, width, nRows, R, srcMaskBit, dstMaskBit);             \
    }
// These expansions must come before the tables, which take the addresses of the functions they
// define.
ZOF_MAXMIN_OP(Max)
ZOF_MAXMIN_OP(Min)

#define ZOF_MAXMIN_TABLE(role)                                                                                         \
    {                                                                                                                  \
        ownMax##role##8u, ownMax##role##8s, ownMax##role##16u, ownMax##role##16s, ownMax##role##32s,                   \
            ownMin##role##8u, ownMin##role##8s, ownMin##role##16u, ownMin##role##16s, ownMin##role##32s                \
    }
const ZofMaxMinRow ownMaxMinRowTable[10] = ZOF_MAXMIN_TABLE(Row);
// A const object at namespace scope has internal linkage by default. The extern declarations in
// zofnlf_kinds.h give these tables external linkage, so that header has to stay included here.
const ZofMaxMinCol ownMaxMinColTable[10] = ZOF_MAXMIN_TABLE(Col);
const ZofMaxMinColMask ownMaxMinColMaskTable[10] = ZOF_MAXMIN_TABLE(ColMask);
const ZofMaxMinColMasks ownMaxMinColMasksTable[10] = ZOF_MAXMIN_TABLE(ColMasks);
// Only one depth is involved, so op alone is the index: 0 maximum (OR), 1 minimum (AND).
const ZofMaxMinRow1u ownMaxMinRow1uTable[2] = {ownMaxRow1u, ownMinRow1u};
const ZofMaxMinCol1u ownMaxMinCol1uTable[2] = {ownMaxCol1u, ownMinCol1u};
const ZofMaxMinColMask1u ownMaxMinColMask1uTable[2] = {ownMaxColMask1u, ownMinColMask1u};
const ZofMaxMinColMasks1u ownMaxMinColMasks1uTable[2] = {ownMaxColMasks1u, ownMinColMasks1u};

// ---- the worker ---------------------------------------------------------------------

namespace {

// Ring rows are whole 32-byte units; a ring that cannot be had (or whose
// size does not fit a block) is an allocation failure.
const long long kTooLarge = 1LL << 40;

// 33 gives 64 and 32 stays 32; meant for counts that are not negative.
long long roundUp32(long long bytes) { return (bytes + 31) / 32 * 32; }

// Owns the ring's memory for the length of one call, so each return path frees it. Copying is
// deleted because two owners would free the same block.
struct Ring {
    unsigned char *rows;
    // A failed allocation shows as null rows; the caller has to test for that before the first row
    // pass.
    explicit Ring(long long bytes) : rows(static_cast<unsigned char *>(ownAlignedAllocSize(bytes))) {}
    ~Ring() { ownAlignedFree(rows); }
    Ring(const Ring &) = delete;
    Ring &operator=(const Ring &) = delete;
};

// Returns the byte holding the mask's bit for pixel (y, x) and stores that bit's mask in *bit. For
// no mask it gives null and 0, a pair the masked kernels must not be handed.
const unsigned char *maskRow(const ZofImage *mask, int y, int x, unsigned char *bit)
{
    if (!mask) {
        *bit = 0;
        return nullptr;
    }
    return ownGetMaskBit(mask, y, x, bit);
}

} // namespace

// The window of output pixel (i, j) starts at source row srcY + i, column srcX + j, and extends
// down and right, so srcY and srcX must already include any anchor shift. Source rows srcY to srcY
// + height + nRows - 2 are read. Both branches work alike: fill nRows - 1 ring rows, then for each
// output row filter one more source row and fold the ring into the destination.
int ownMaxMinFilter(const char *srcData, int srcY, int srcX, int srcStep, long long srcPlaneSize, int srcCoi,
                    char *dstData, int dstY, int dstX, int dstStep, long long dstPlaneSize, int dstCoi, int height,
                    int width, int nRows, int nCols, int nChannels, int depthIndex, int dataOrder, int op,
                    const ZofImage *srcMask, int srcMaskY, int srcMaskX, const ZofImage *dstMask, int dstMaskY,
                    int dstMaskX)
{
    // 32F has no kernels: no effect, decided before any table is read.
    if (depthIndex < 0 || depthIndex > 5 || (op != 0 && op != 1) || width <= 0 || height <= 0 || nRows <= 0 ||
        nCols <= 0)
        return ZOF_STS_OK;
    // With a single mask, one and its origin stand for whichever was given, so one masked kernel
    // covers both cases. With two masks they are not used.
    const int masks = (srcMask ? 1 : 0) + (dstMask ? 1 : 0);
    const ZofImage *one = srcMask ? srcMask : dstMask;
    const int oneY = srcMask ? srcMaskY : dstMaskY, oneX = srcMask ? srcMaskX : dstMaskX;

    // The bit path works on a single channel: the channel selectors, the channel count, the data
    // order and the plane sizes play no part in it.
    if (depthIndex == 0) {
        const long long ringBit = dstX % 32;
        // Room for the larger of the shifted output row and the source span. For dstX = 37, width
        // = 100 and nCols = 3 this is max(105, 102) = 105 bits, or 14 bytes, and R becomes 32.
        const long long bits = ringBit + width > static_cast<long long>(nCols) - 1 + width
                                   ? ringBit + width
                                   : static_cast<long long>(nCols) - 1 + width;
        const long long R = roundUp32((bits + 7) / 8);
        // Comparing by division keeps R * nRows from overflowing; an oversized ring is requested
        // as kTooLarge bytes.
        Ring ring(R > kTooLarge / nRows ? kTooLarge : R * nRows);
        if (!ring.rows)
            return ZOF_STS_NO_MEMORY;
        auto srcRow = [&](long long r) { return ownRowPtr(srcData, srcY + r, srcStep); };
        // Source row r goes into slot r for the first nRows - 1 rows; the output loop supplies the
        // last row of the first window. With nRows = 1 there is nothing to fill beforehand.
        for (int r = 0; r + 1 < nRows; ++r)
            ownMaxMinRow1uTable[op](srcRow(r), ring.rows + static_cast<ptrdiff_t>(r) * R, srcX,
                                    static_cast<int>(ringBit), width, nCols);
        for (int i = 0; i < height; ++i) {
            // The newest row replaces the one that just left the window. For nRows = 3, i = 0
            // fills slot 2 and i = 1 fills slot 0, whose source row 0 is no longer needed for the
            // window of rows 1 to 3.
            const long long slot = (static_cast<long long>(nRows) - 1 + i) % nRows;
            ownMaxMinRow1uTable[op](srcRow(static_cast<long long>(i) + nRows - 1),
                                    ring.rows + static_cast<ptrdiff_t>(slot * R), srcX, static_cast<int>(ringBit),
                                    width, nCols);
            // Stays at the start of the row; the column kernel adds dstX itself as a bit position.
            unsigned char *d = ownRowPtr(dstData, static_cast<long long>(dstY) + i, dstStep);
            unsigned char b1, b2;
            if (masks == 2) {
                const unsigned char *s = maskRow(srcMask, srcMaskY + i, srcMaskX, &b1);
                const unsigned char *t = maskRow(dstMask, dstMaskY + i, dstMaskX, &b2);
                ownMaxMinColMasks1uTable[op](ring.rows, d, s, t, dstX, width, nRows, static_cast<int>(R), b1, b2);
            } else if (masks == 1) {
                const unsigned char *m = maskRow(one, oneY + i, oneX, &b1);
                ownMaxMinColMask1uTable[op](ring.rows, d, m, dstX, width, nRows, static_cast<int>(R), b1);
            } else {
                ownMaxMinCol1uTable[op](ring.rows, d, dstX, width, nRows, static_cast<int>(R));
            }
        }
        return ZOF_STS_OK;
    }

    // Operation 1 at depth index 3 gives 1 * 5 + 3 - 1 = 7, the 16U minimum. Depth index 0 has
    // returned above, so the result cannot be negative.
    const int index = op * 5 + depthIndex - 1;
    // Bytes per sample: 1 for 8U and 8S, 2 for 16U and 16S, 4 for 32S.
    const long long b = depthIndex <= 2 ? 1 : depthIndex <= 4 ? 2 : 4;
    const bool pixelOrder = dataOrder == ZOF_ORDER_INTERLEAVED;
    // Samples from one pixel to the next in a row: all channels when interleaved, one when each
    // channel has its own plane.
    const long long S = pixelOrder ? nChannels : 1;
    // For nCols = 3, width = 100, three interleaved 16U channels: 102 * 3 * 2 = 612 bytes, rounded
    // up to 640.
    const long long R = roundUp32((static_cast<long long>(nCols) - 1 + width) * S * b);
    Ring ring(R > kTooLarge / nRows ? kTooLarge : R * nRows);
    if (!ring.rows)
        return ZOF_STS_NO_MEMORY;

    // The passes: their first source and destination samples (as byte
    // offsets from the rows' starts) and strides.
    struct Pass {
        long long src, dst;
        // In samples: nbrCount separates the members of a window, stepCount separates outputs, and
        // count is the exclusive end of the output positions. samplesPerBit is how many
        // consecutive outputs share a mask bit.
        int nbrCount, stepCount, count, samplesPerBit;
    };
    Pass passes[1] = {};
    int nPasses = 1;
    const int count = static_cast<int>(width * S);
    // All interleaved channels go in one pass: outputs are adjacent, while window members lie
    // nChannels apart and so stay within their channel. One mask bit governs the nChannels samples
    // of its pixel.
    if (pixelOrder && dstCoi == 0) {
        passes[0] = {srcX * S * b, dstX * S * b, nChannels, 1, count, nChannels};
    } else if (pixelOrder) {
        // Channel numbers count from 1, and a srcCoi of 0 reads the first channel. count stays
        // width * S although outputs are S apart: four pixels of three channels give count 12 and
        // p = 0, 3, 6, 9.
        passes[0] = {(srcX * S + (srcCoi > 0 ? srcCoi - 1 : 0)) * b, (dstX * S + dstCoi - 1) * b, nChannels,
                     nChannels, count, 1};
    } else if (dstCoi == 0) {
        passes[0] = {srcX * b, dstX * b, 1, 1, width, 1};
        // The same pass is repeated for each plane, with the plane offsets added in the loop
        // below.
        nPasses = nChannels;
    } else {
        // One plane to one plane: the selected channel becomes a whole-plane byte offset rather
        // than a shift within the pixel.
        passes[0] = {(srcCoi > 0 ? srcCoi - 1 : 0) * srcPlaneSize + srcX * b, (dstCoi - 1) * dstPlaneSize + dstX * b,
                     1, 1, width, 1};
    }
    // The planes share one ring. Each pass refills it from its first rows, so nothing is carried
    // over from the plane before.
    for (int k = 0; k < nPasses; ++k) {
        const Pass p = passes[0];
        const long long srcStart = p.src + (nPasses > 1 ? k * srcPlaneSize : 0);
        const long long dstStart = p.dst + (nPasses > 1 ? k * dstPlaneSize : 0);
        // Window width in samples; rowPass stops short of p + span, so the last member read is at
        // p + span - nbrCount.
        const int span = nCols * p.nbrCount;
        auto srcRow = [&](long long r) { return ownRowPtr(srcData, srcY + r, srcStep) + srcStart; };
        auto ringRow = [&](long long slot) { return ring.rows + static_cast<ptrdiff_t>(slot * R); };
        const int nbrBytes = static_cast<int>(p.nbrCount * b), stepBytes = static_cast<int>(p.stepCount * b);
        for (int r = 0; r + 1 < nRows; ++r)
            ownMaxMinRowTable[index](srcRow(r), ringRow(r), nbrBytes, stepBytes, p.nbrCount, p.stepCount, p.count,
                                     span);
        // The ring rotates as in the 1U path: slot (nRows - 1 + i) % nRows holds the oldest row
        // and is overwritten before the column pass runs.
        for (int i = 0; i < height; ++i) {
            ownMaxMinRowTable[index](srcRow(static_cast<long long>(i) + nRows - 1),
                                     ringRow((static_cast<long long>(nRows) - 1 + i) % nRows), nbrBytes, stepBytes,
                                     p.nbrCount, p.stepCount, p.count, span);
            // Unlike the 1U path, the pointer already stands on the first output sample, so the
            // kernel's position 0 is the first output.
            unsigned char *d = ownRowPtr(dstData, static_cast<long long>(dstY) + i, dstStep) + dstStart;
            unsigned char b1, b2;
            // Mask rows follow i alone, so in planar data every plane is governed by the same mask
            // rows.
            if (masks == 2) {
                const unsigned char *s = maskRow(srcMask, srcMaskY + i, srcMaskX, &b1);
                const unsigned char *t = maskRow(dstMask, dstMaskY + i, dstMaskX, &b2);
                ownMaxMinColMasksTable[index](ring.rows, d, s, t, static_cast<int>(R), stepBytes, p.stepCount, p.count,
                                              nRows, p.samplesPerBit, b1, b2);
            } else if (masks == 1) {
                const unsigned char *m = maskRow(one, oneY + i, oneX, &b1);
                ownMaxMinColMaskTable[index](ring.rows, d, m, static_cast<int>(R), stepBytes, p.stepCount, p.count,
                                             nRows, p.samplesPerBit, b1);
            } else {
                ownMaxMinColTable[index](ring.rows, d, static_cast<int>(R), stepBytes, p.stepCount, p.count, nRows);
            }
        }
    }
    return ZOF_STS_OK;
}

// Unpacks the call record with op = 0; the window size comes from its desc. The arguments are
// mostly plain ints passed by position, so the compiler would not notice two of them swapped.
int ownMaxFilter(const ZofFilterCall *k)
{
    return ownMaxMinFilter(k->srcData, k->srcY, k->srcX, k->srcStep, k->srcPlaneSize, k->srcCoi, k->dstData, k->dstY,
                           k->dstX, k->dstStep, k->dstPlaneSize, k->dstCoi, k->height, k->width, k->desc->nRows,
                           k->desc->nCols, k->nChannels, k->depthIndex, k->dataOrder, 0, k->srcMask, k->srcMaskY,
                           k->srcMaskX, k->dstMask, k->dstMaskY, k->dstMaskX);
}

// The same unpacking with op = 1, the minimum; a change to the argument list has to be made in
// both.
int ownMinFilter(const ZofFilterCall *k)
{
    return ownMaxMinFilter(k->srcData, k->srcY, k->srcX, k->srcStep, k->srcPlaneSize, k->srcCoi, k->dstData, k->dstY,
                           k->dstX, k->dstStep, k->dstPlaneSize, k->dstCoi, k->height, k->width, k->desc->nRows,
                           k->desc->nCols, k->nChannels, k->depthIndex, k->dataOrder, 1, k->srcMask, k->srcMaskY,
                           k->srcMaskX, k->dstMask, k->dstMaskY, k->dstMaskX);
}
