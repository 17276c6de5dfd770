// Fixed-filter kernels of 1U images: each source row unpacked to 0/1
// integers, combined with the integer row operations (or ANDed, for the
// Laplacian and the high-pass filters) and packed back by the type's rule,
// under no, one or two masks.
#include <stdint.h>

#include "core/ownsample.h"
#include "filters/zofnlf_kernels.h"
#include "filters/zofnlf_rows.h"

namespace {

// Source rows of one call: width + span - 1 pixels from srcBit, the same
// bit in every row.
struct BitIn {
    // Points at the upper-left pixel of the first window, not at its centre: with a span of 3,
    // output pixel i of row k is formed from source pixels i to i + 2 of rows k to k + 2.
    const unsigned char *src;
    int srcStep;
    int srcBit;
    // Count of integers unpacked per row and also the stride between ring rows in the scratch
    // memory.
    int rowWords;
    void load(long long r, int32_t *row) const { ownUnpackBits(ownRowPtr(src, r, srcStep), row, rowWords, srcBit); }
};

// Destination rows and the masks that limit what is written (0, 1 or 2).
struct BitOut {
    unsigned char *dst;
    int dstStep;
    int dstBit;
    int width;
    // Selects the packer in the three methods below. With 0 neither mask pointer is used, with 1
    // just mask1, with 2 both.
    int masks;
    const unsigned char *mask1, *mask2;
    // Each mask has its own row step and starting bit, independent of the destination's.
    int step1, step2;
    int bit1, bit2;

    unsigned char *row(long long k) const { return ownRowPtr(dst, k, dstStep); }
    // Mask row k goes with destination row k. The span offset applies to the source rows alone.
    const unsigned char *m1(long long k) const { return ownRowPtr(mask1, k, step1); }
    const unsigned char *m2(long long k) const { return ownRowPtr(mask2, k, step2); }

    void pack(const int32_t *v, long long k) const
    {
        // The mask pointers are null when masks is 0, so the row pointers m1(k) and m2(k) are
        // formed inside the branches that need them.
        if (masks == 0)
            ownPackBits(v, row(k), width, dstBit);
        else if (masks == 1)
            ownPackBitsMask(v, row(k), width, dstBit, m1(k), bit1);
        else
            ownPackBitsMask2(v, row(k), width, dstBit, m1(k), m2(k), bit1, bit2);
    }
    // Turns the integer sums into bits by comparing them with limit, under the same choice of
    // masks as pack.
    void threshold(const int32_t *v, int32_t limit, long long k) const
    {
        if (masks == 0)
            ownThresholdBits(v, row(k), width, dstBit, limit);
        else if (masks == 1)
            ownThresholdBitsMask(v, row(k), width, dstBit, limit, m1(k), bit1);
        else
            ownThresholdBitsMask2(v, row(k), width, dstBit, limit, m1(k), m2(k), bit1, bit2);
    }
    // Packs from two rows, the ANDed window and the saved centre pixels. These packers take the
    // destination bit before the width, the reverse of pack and threshold; both are int, so a swap
    // would compile without complaint.
    void edge(const int32_t *andRow, const int32_t *centre, long long k) const
    {
        if (masks == 0)
            ownPackEdge1u(andRow, centre, row(k), dstBit, width);
        else if (masks == 1)
            ownPackEdge1uMask(andRow, centre, row(k), dstBit, width, m1(k), bit1);
        else
            ownPackEdge1uMask2(andRow, centre, row(k), dstBit, width, m1(k), m2(k), bit1, bit2);
    }
};

BitOut noMask(unsigned char *dst, int dstStep, int dstBit, int width)
{
    // The zeros and nulls fill the mask fields, which the methods leave alone while masks is 0.
    return BitOut{dst, dstStep, dstBit, width, 0, nullptr, nullptr, 0, 0, 0, 0};
}

BitOut oneMask(unsigned char *dst, int dstStep, int dstBit, int width, const unsigned char *maskRow, int maskStep,
               unsigned char maskBit)
{
    return BitOut{dst, dstStep, dstBit, width, 1, maskRow, nullptr, maskStep, 0, maskBit, 0};
}

BitOut twoMasks(unsigned char *dst, int dstStep, int dstBit, int width, const unsigned char *srcMaskRow,
                const unsigned char *dstMaskRow, int srcMaskStep, int dstMaskStep, unsigned char srcMaskBit,
                unsigned char dstMaskBit)
{
    // The source mask becomes mask1 and the destination mask mask2. The initialiser goes by
    // position, so its order has to follow the fields of BitOut: both pointers, both steps, both
    // bits.
    return BitOut{dst, dstStep, dstBit, width, 2, srcMaskRow, dstMaskRow, srcMaskStep, dstMaskStep, srcMaskBit,
                  dstMaskBit};
}

// The ring of window rows, as for the other depths; the family packs each
// output row itself.
template <int kSpan, class Family>
void runBits(const BitIn &in, int height, int32_t *ring, Family &family)
{
    // Source row r lives in slot r % kSpan. The scratch memory must hold kSpan * rowWords integers
    // for the ring, and whatever the family keeps has to start after that.
    int32_t *rows[kSpan];
    for (int j = 0; j < kSpan; ++j)
        rows[j] = ring + static_cast<ptrdiff_t>(j) * in.rowWords;
    // The first window needs kSpan rows; all but its last are loaded here, and the loop below adds
    // one row per output row. In total height + kSpan - 1 source rows are read, each unpacked and
    // prepared once.
    for (int r = 0; r < kSpan - 1; ++r) {
        in.load(r, rows[r]);
        family.prepare(r, rows[r]);
    }
    for (int k = 0; k < height; ++k) {
        int32_t *win[kSpan];
        // Orders the slots from the top of the window to the bottom without moving data. For a
        // span of 3 and k = 4, win is slots 1, 2, 0, holding source rows 4, 5 and 6.
        for (int j = 0; j < kSpan; ++j)
            win[j] = rows[(k + j) % kSpan];
        // The new bottom row takes the slot of row k - 1, which left the window after the previous
        // emit.
        in.load(k + kSpan - 1, win[kSpan - 1]);
        // prepare works on the row in place, so a family that needs the raw pixels later has to
        // copy them out here, before its row operation.
        family.prepare(k + kSpan - 1, win[kSpan - 1]);
        // emit may use win[0] as its output, because that slot is reloaded at the next k. The
        // other rows must stay intact, as they belong to later windows.
        family.emit(k, win);
    }
}

BitIn bitIn(const unsigned char *src, int srcStep, int srcBit, int width, int span)
{
    // The extra span - 1 pixels let the last output pixel see its whole window: width 8 takes 10
    // pixels for a span of 3 and 12 for a span of 5.
    return BitIn{src, srcStep, srcBit, width + span - 1};
}

// ---- 3x3 ----------------------------------------------------------------------

struct DerivXBits {
    BitOut out;
    // n is the output width, two less than the unpacked row; w picks the weighting entry in the
    // row operation tables.
    int n, w;
    // The horizontal difference is taken once per source row and reused by the up to three windows
    // that contain the row.
    void prepare(int, int32_t *row) { ownDiffX3_32s(row, n, 1); }
    void emit(int k, int32_t **win)
    {
        // Combines the three difference rows down the window; win[0] is both the top input and the
        // result.
        ownFixedRowOps.derivX32s[w](win[1], win[2], win[0], n);
        out.pack(win[0], k);
    }
};

struct DerivYBits {
    BitOut out;
    int n, w;
    // The roles are swapped against DerivXBits: the weighting runs along the row here and the
    // difference is taken between rows in emit.
    void prepare(int, int32_t *row) { ownFixedRowOps.derivY32s[w](row, n, 1); }
    void emit(int k, int32_t **win)
    {
        // The middle row has no part in a vertical difference, yet it is prepared like the others,
        // since row r is the bottom of window r - 2 and later the top of window r.
        ownDiffRows32s(win[2], win[0], n);
        out.pack(win[0], k);
    }
};

struct GaussBits {
    BitOut out;
    int n;
    void prepare(int, int32_t *row) { ownSumX121_32s(row, n, 1); }
    void emit(int k, int32_t **win)
    {
        // The 1 2 1 weights across and down add up to 16, so a window of 0/1 pixels gives a sum
        // from 0 to 16, the scale on which the limit 7 is set.
        ownAddRows121_32s(win[1], win[2], win[0], n);
        out.threshold(win[0], 7, k);
    }
};

// The window's AND against the centre: set where the centre is set and some
// window pixel is clear.
struct LaplaceBits {
    BitOut out;
    int n;
    // Two rows are enough: when window k is emitted, rows k + 1 and k + 2 are the latest ones
    // saved, and they differ in parity.
    int32_t *centre[2];
    void prepare(int r, int32_t *row)
    {
        // Saves the raw middle column of each window before the AND below overwrites the row. Row
        // 0 is skipped because it is never the centre row of a window.
        if (r >= 1)
            for (int i = 0; i < n; ++i)
                centre[r & 1][i] = row[i + 1];
        ownAndX3_1u(row, n);
    }
    void emit(int k, int32_t **win)
    {
        ownAndRows3_1u(win[1], win[2], win[0], n);
        // The centre of window k is source row k + 1, saved by prepare under that row's parity.
        // For k = 0 that is centre[1], while row 2 has just gone to centre[0].
        out.edge(win[0], centre[(k + 1) & 1], k);
    }
};

void derivX(const BitIn &in, const BitOut &out, int height, void *scratch, int weighting)
{
    // The mask with 1 keeps the table index at 0 or 1 whatever the caller passes.
    DerivXBits family{out, out.width, weighting & 1};
    runBits<3>(in, height, static_cast<int32_t *>(scratch), family);
}

void derivY(const BitIn &in, const BitOut &out, int height, void *scratch, int weighting)
{
    DerivYBits family{out, out.width, weighting & 1};
    runBits<3>(in, height, static_cast<int32_t *>(scratch), family);
}

void gauss3(const BitIn &in, const BitOut &out, int height, void *scratch)
{
    GaussBits family{out, out.width};
    runBits<3>(in, height, static_cast<int32_t *>(scratch), family);
}

void laplace3(const BitIn &in, const BitOut &out, int height, void *scratch)
{
    int32_t *ring = static_cast<int32_t *>(scratch);
    // Scratch layout: three ring rows of width + 2 integers, then two centre rows of width. For
    // width 8 that is 30 + 16 = 46 integers.
    int32_t *centre = ring + 3 * static_cast<ptrdiff_t>(in.rowWords);
    LaplaceBits family{out, out.width, {centre, centre + out.width}};
    runBits<3>(in, height, ring, family);
}

// ---- 5x5 ------------------------------------------------------------------------

// Row sums looked up by each run of five pixels, then the weighted window sum
// against the threshold: 0 with the Laplacian's sums, any other value with
// the Gaussian's.
struct WeightedBits {
    BitOut out;
    int n;
    int32_t threshold;
    const int32_t *table;
    // A source row is an outer, inner or middle row depending on the window, so prepare produces
    // all three weighted forms at once. Inner rows are needed for rows k + 1 to k + 4 at emit k,
    // hence four slots.
    int32_t *inner[4];
    // Middle rows are needed for rows k + 2 to k + 4, hence three slots.
    int32_t *middle[3];
    // The ring row itself ends up holding the outer form, which emit reads as win[0] and win[4].
    // The moduli 4 and 3 must match the array sizes and the indices in emit.
    void prepare(int r, int32_t *row) { ownTaps5Lookup1u(row, inner[r % 4], middle[r % 3], n, table); }
    void emit(int k, int32_t **win)
    {
        // Rows k to k + 4 enter as outer, inner, middle, inner, outer. For k = 2 that is ring row
        // 2, inner[3] (row 3), middle[1] (row 4), inner[1] (row 5) and ring row 6. The sum
        // replaces win[0].
        ownAddRows5_32s(win[0], inner[(k + 1) % 4], middle[(k + 2) % 3], inner[(k + 3) % 4], win[4], n);
        out.threshold(win[0], threshold, k);
    }
};

struct HipassBits {
    BitOut out;
    int n;
    // At emit k the saved centres are those of rows k + 2, k + 3 and k + 4, so a third slot is
    // needed where the 3x3 version gets by with two.
    int32_t *centre[3];
    void prepare(int r, int32_t *row)
    {
        // Rows 0 and 1 are never a centre row, and the test also keeps r - 2 from going negative,
        // which would index before the array.
        if (r >= 2)
            for (int i = 0; i < n; ++i)
                centre[(r - 2) % 3][i] = row[i + 2];
        // Has to follow the copy above, since it replaces the raw pixels with the AND of each run
        // of five.
        ownAndX5_1u(row, n);
    }
    void emit(int k, int32_t **win)
    {
        ownAndRows5_1u(win[0], win[1], win[2], win[3], win[4], n);
        // Source row k + 2 was saved under (k + 2 - 2) % 3, which is k % 3, so the centre lines up
        // with the ANDed window.
        out.edge(win[0], centre[k % 3], k);
    }
};

void weighted5(const BitIn &in, const BitOut &out, int height, void *scratch, int threshold)
{
    int32_t *ring = static_cast<int32_t *>(scratch);
    // Scratch layout: five ring rows of width + 4 integers, then four inner and three middle rows
    // of width. For width 8 that is 60 + 32 + 24 = 116 integers.
    int32_t *rows = ring + 5 * static_cast<ptrdiff_t>(in.rowWords);
    // The threshold has two jobs: it is the limit of the comparison and it chooses the table, so a
    // Gaussian with limit 0 cannot be requested. The row pointers start out null and must be set
    // before runBits, whose first prepare writes through them.
    WeightedBits family{out, out.width, threshold, threshold == 0 ? ownLaplace5Sums1u : ownGauss5Sums1u, {}, {}};
    for (int j = 0; j < 4; ++j)
        family.inner[j] = rows + static_cast<ptrdiff_t>(j) * out.width;
    // The middle rows start after the four inner ones, hence the offset 4 + j.
    for (int j = 0; j < 3; ++j)
        family.middle[j] = rows + static_cast<ptrdiff_t>(4 + j) * out.width;
    runBits<5>(in, height, ring, family);
}

void hipass5(const BitIn &in, const BitOut &out, int height, void *scratch)
{
    int32_t *ring = static_cast<int32_t *>(scratch);
    int32_t *rows = ring + 5 * static_cast<ptrdiff_t>(in.rowWords);
    // The three centre rows follow the ring, so for width 8 the scratch memory holds 60 + 24 = 84
    // integers.
    HipassBits family{out, out.width, {rows, rows + out.width, rows + 2 * static_cast<ptrdiff_t>(out.width)}};
    runBits<5>(in, height, ring, family);
}

} // namespace

// ---- drivers ----------------------------------------------------------------------

void ownDerivX3x3_1u(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width, int height,
                     void *scratch, int srcBit, int dstBit, int weighting)
{
    // The span given to bitIn must equal the one the kernel passes to runBits, as it sets how many
    // pixels are unpacked per row.
    derivX(bitIn(src, srcStep, srcBit, width, 3), noMask(dst, dstStep, dstBit, width), height, scratch, weighting);
}

void ownDerivY3x3_1u(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width, int height,
                     void *scratch, int srcBit, int dstBit, int weighting)
{
    derivY(bitIn(src, srcStep, srcBit, width, 3), noMask(dst, dstStep, dstBit, width), height, scratch, weighting);
}

void ownDerivX3x3_1uMask(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                         int height, void *scratch, int srcBit, int dstBit, int weighting,
                         const unsigned char *maskRow, int maskStep, unsigned char maskBit)
{
    derivX(bitIn(src, srcStep, srcBit, width, 3), oneMask(dst, dstStep, dstBit, width, maskRow, maskStep, maskBit),
           height, scratch, weighting);
}

void ownDerivY3x3_1uMask(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                         int height, void *scratch, int srcBit, int dstBit, int weighting,
                         const unsigned char *maskRow, int maskStep, unsigned char maskBit)
{
    derivY(bitIn(src, srcStep, srcBit, width, 3), oneMask(dst, dstStep, dstBit, width, maskRow, maskStep, maskBit),
           height, scratch, weighting);
}

void ownDerivX3x3_1uMask2(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                          int height, void *scratch, int srcBit, int dstBit, int weighting,
                          const unsigned char *srcMaskRow, const unsigned char *dstMaskRow, int srcMaskStep,
                          int dstMaskStep, unsigned char srcMaskBit, unsigned char dstMaskBit)
{
    derivX(bitIn(src, srcStep, srcBit, width, 3),
           twoMasks(dst, dstStep, dstBit, width, srcMaskRow, dstMaskRow, srcMaskStep, dstMaskStep, srcMaskBit,
                    dstMaskBit),
           height, scratch, weighting);
}

void ownDerivY3x3_1uMask2(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                          int height, void *scratch, int srcBit, int dstBit, int weighting,
                          const unsigned char *srcMaskRow, const unsigned char *dstMaskRow, int srcMaskStep,
                          int dstMaskStep, unsigned char srcMaskBit, unsigned char dstMaskBit)
{
    derivY(bitIn(src, srcStep, srcBit, width, 3),
           twoMasks(dst, dstStep, dstBit, width, srcMaskRow, dstMaskRow, srcMaskStep, dstMaskStep, srcMaskBit,
                    dstMaskBit),
           height, scratch, weighting);
}

void ownWeighted5x5_1u(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                       int height, void *scratch, int srcBit, int dstBit, int threshold)
{
    weighted5(bitIn(src, srcStep, srcBit, width, 5), noMask(dst, dstStep, dstBit, width), height, scratch,
              threshold);
}

void ownWeighted5x5_1uMask(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                           int height, void *scratch, int srcBit, int dstBit, int threshold,
                           const unsigned char *maskRow, int maskStep, unsigned char maskBit)
{
    weighted5(bitIn(src, srcStep, srcBit, width, 5), oneMask(dst, dstStep, dstBit, width, maskRow, maskStep, maskBit),
              height, scratch, threshold);
}

void ownWeighted5x5_1uMask2(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                            int height, void *scratch, int srcBit, int dstBit, int threshold,
                            const unsigned char *srcMaskRow, const unsigned char *dstMaskRow, int srcMaskStep,
                            int dstMaskStep, unsigned char srcMaskBit, unsigned char dstMaskBit)
{
    weighted5(bitIn(src, srcStep, srcBit, width, 5),
              twoMasks(dst, dstStep, dstBit, width, srcMaskRow, dstMaskRow, srcMaskStep, dstMaskStep, srcMaskBit,
                       dstMaskBit),
              height, scratch, threshold);
}

// ---- the named kernels ---------------------------------------------------------------

namespace {

using Driver = void (*)(const unsigned char *, unsigned char *, int, int, int, int, void *, int, int, int);
using DriverMask = void (*)(const unsigned char *, unsigned char *, int, int, int, int, void *, int, int, int,
                            const unsigned char *, int, unsigned char);
using DriverMask2 = void (*)(const unsigned char *, unsigned char *, int, int, int, int, void *, int, int, int,
                             const unsigned char *, const unsigned char *, int, int, unsigned char, unsigned char);

// A driver with its weighting or threshold fixed.
template <Driver D, int kArg>
void fixed0(const unsigned char *s, unsigned char *d, int ss, int ds, int w, int h, void *scratch, int sb, int db)
{
    // kArg comes after the destination bit and, in the masked forms, before the mask arguments,
    // matching the parameter order of the drivers.
    D(s, d, ss, ds, w, h, scratch, sb, db, kArg);
}
template <DriverMask D, int kArg>
void fixed1(const unsigned char *s, unsigned char *d, int ss, int ds, int w, int h, void *scratch, int sb, int db,
            const unsigned char *m, int ms, unsigned char mb)
{
    D(s, d, ss, ds, w, h, scratch, sb, db, kArg, m, ms, mb);
}
template <DriverMask2 D, int kArg>
void fixed2(const unsigned char *s, unsigned char *d, int ss, int ds, int w, int h, void *scratch, int sb, int db,
            const unsigned char *sm, const unsigned char *dm, int sms, int dms, unsigned char smb, unsigned char dmb)
{
    D(s, d, ss, ds, w, h, scratch, sb, db, kArg, sm, dm, sms, dms, smb, dmb);
}

// The Gaussian, Laplacian and high-pass entries take no setting.
enum Filter { kGauss3, kLaplace3, kHipass5 };

template <Filter F>
void run(const BitIn &in, const BitOut &out, int height, void *scratch)
{
    // F is a template constant, so each instance has one possible path; the branches all have to
    // compile for each filter, which they do because the three kernels share a signature.
    if (F == kGauss3)
        gauss3(in, out, height, scratch);
    else if (F == kLaplace3)
        laplace3(in, out, height, scratch);
    else
        hipass5(in, out, height, scratch);
}

template <Filter F>
constexpr int spanOf()
{
    // Must agree with the runBits span of the kernel that run picks. With 3 for the high-pass
    // filter the unpacked rows would be two pixels short of what its five-pixel AND reads.
    return F == kHipass5 ? 5 : 3;
}

template <Filter F>
void plain0(const unsigned char *s, unsigned char *d, int ss, int ds, int w, int h, void *scratch, int sb, int db)
{
    run<F>(bitIn(s, ss, sb, w, spanOf<F>()), noMask(d, ds, db, w), h, scratch);
}
template <Filter F>
void plain1(const unsigned char *s, unsigned char *d, int ss, int ds, int w, int h, void *scratch, int sb, int db,
            const unsigned char *m, int ms, unsigned char mb)
{
    run<F>(bitIn(s, ss, sb, w, spanOf<F>()), oneMask(d, ds, db, w, m, ms, mb), h, scratch);
}
template <Filter F>
void plain2(const unsigned char *s, unsigned char *d, int ss, int ds, int w, int h, void *scratch, int sb, int db,
            const unsigned char *sm, const unsigned char *dm, int sms, int dms, unsigned char smb, unsigned char dmb)
{
    run<F>(bitIn(s, ss, sb, w, spanOf<F>()), twoMasks(d, ds, db, w, sm, dm, sms, dms, smb, dmb), h, scratch);
}

} // namespace

// Defines the three public entries of one filter, unmasked, with one mask and with two, each
// forwarding to the matching function f0, f1 or f2.
#define ZOF_1U(name, f0, f1, f2)                                                                                       \
    void own##name##_1u(const unsigned char *s, unsigned char *d, int ss, int ds, int w, int h, void *scratch, int sb,  \
                        int db)                                                                                        \
    {                                                                                                                  \
        f0(s, d, ss, ds, w, h, scratch, sb, db);                                                                       \
    }                                                                                                                  \
    void own##name##_1uMask(const unsigned char *s, unsigned char *d, int ss, int ds, int w, int h, void *scratch,      \
                            int sb, int db, const unsigned char *m, int ms, unsigned char mb)                          \
    {                                                                                                                  \
        f1(s, d, ss, ds, w, h, scratch, sb, db, m, ms, mb);                                                            \
    }                                                                                                                  \
    void own##name##_1uMask2(const unsigned char *s, unsigned char *d, int ss, int ds, int w, int h, void *scratch,     \
                             int sb, int db, const unsigned char *sm, const unsigned char *dm, int sms, int dms,       \
                             unsigned char smb, unsigned char dmb)                                                     \
    {                                                                                                                  \
        f2(s, d, ss, ds, w, h, scratch, sb, db, sm, dm, sms, dms, smb, dmb);                                           \
    }
// The parentheses round each template name are needed: without them the preprocessor would split
// fixed0<driver, arg> at its comma and hand ZOF_1U too many arguments.
#define ZOF_1U_SET(name, stem, arg)                                                                                    \
    ZOF_1U(name, (fixed0<own##stem##_1u, arg>), (fixed1<own##stem##_1uMask, arg>), (fixed2<own##stem##_1uMask2, arg>))

// The last argument is the weighting for the derivatives, 0 for Prewitt and 1 for Sobel, and the
// threshold for the 5x5 sums, where 0 also selects the Laplacian table. The nine lines yield 27
// functions.
ZOF_1U_SET(PrewittX3x3, DerivX3x3, 0)
ZOF_1U_SET(SobelX3x3, DerivX3x3, 1)
ZOF_1U_SET(PrewittY3x3, DerivY3x3, 0)
ZOF_1U_SET(SobelY3x3, DerivY3x3, 1)
ZOF_1U_SET(Laplace5x5, Weighted5x5, 0)
ZOF_1U_SET(Gauss5x5, Weighted5x5, 285)
ZOF_1U(Gauss3x3, plain0<kGauss3>, plain1<kGauss3>, plain2<kGauss3>)
ZOF_1U(Laplace3x3, plain0<kLaplace3>, plain1<kLaplace3>, plain2<kLaplace3>)
ZOF_1U(Hipass5x5, plain0<kHipass5>, plain1<kHipass5>, plain2<kHipass5>)
