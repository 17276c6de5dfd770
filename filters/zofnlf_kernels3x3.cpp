// 3x3 fixed-filter kernels of 8U to 32F: derivatives, Gaussian, Laplacian
// (also the 3x3 high-pass) and sharpen, in 32-bit integer work rows for 8U to
// 16S and in single-precision float rows for 32S and 32F, and the named
// kernels that fix a driver's settings for one depth and form.
#include <stdint.h>

#include "filters/zofnlf_frame.h"
#include "filters/zofnlf_kernels.h"
#include "filters/zofnlf_rows.h"
#include "filters/zofnlf_vec.h"

using zofnlf::FloatIo;
using zofnlf::IntIo;
using zofnlf::RowFrame;

namespace {

// ---- integer families -----------------------------------------------------
// Rows are combined into the ring row of the oldest source row (or, for the
// Laplacian, into the centre row of the middle one), which is then stored.

struct IntFamily {
    // n is the number of samples in a row (rowLength) and c the distance to the same channel of
    // the next pixel (channelStep); runInt fills both. w, 0 or 1, picks the weighting in the
    // ownFixedRowOps tables and has to be set before runInt, which leaves it as it is.
    int n, c, w;
    // Nothing to prime: these families rebuild each output row from the three window rows and
    // carry no running value from one row to the next.
    void start(int32_t **) {}
};

// Differences along the row first, then a weighted sum down the three rows. w sets the weight of
// the middle row, so Prewitt and Sobel share prepare and differ only in combine.
struct DerivXInt : IntFamily {
    // The row holds c border samples at each end, so output sample i has its outer neighbours at
    // row[i] and row[i + 2 * c]; the n results replace the start of the row.
    void prepare(int, int32_t *row) { ownDiffX3_32s(row, n, c); }
    int32_t *combine(int, int32_t **win)
    {
        // win[0] is both an input and the destination. No later window reads it, while win[1] and
        // win[2] move up to be win[0] and win[1] of the next window and must stay unchanged.
        ownFixedRowOps.derivX32s[w](win[1], win[2], win[0], n);
        return win[0];
    }
};

// The X derivative with its passes swapped: the weighted sum runs along the row, so w acts in
// prepare, and the difference is taken between rows.
struct DerivYInt : IntFamily {
    void prepare(int, int32_t *row) { ownFixedRowOps.derivY32s[w](row, n, c); }
    int32_t *combine(int, int32_t **win)
    {
        // The middle row has weight zero, so win[1] is not read. It still has to be prepared,
        // because it is an outer row of the windows before and after this one.
        ownDiffRows32s(win[2], win[0], n);
        return win[0];
    }
};

// 1 2 1 along the row and again down the rows, for a total weight of 4 x 4 = 16. The sum stays
// undivided here: a flat area of 10 gives 40 in each row and 160 in all, and the divide by 16
// happens at the store. The largest 16-bit case, 16 x 65535 = 1048560, fits easily in 32 bits.
struct GaussInt : IntFamily {
    void prepare(int, int32_t *row) { ownSumX121_32s(row, n, c); }
    int32_t *combine(int, int32_t **win)
    {
        ownAddRows121_32s(win[1], win[2], win[0], n);
        return win[0];
    }
};

// 9 (sharpen 17) x centre less the box sum; the centres of every window row
// after the first are kept, two rows alternating.
struct LaplaceInt : IntFamily {
    // Both point into the scratch buffer and are set by laplaceFamily, not by runInt. The scaled
    // centres of source row r live in centre[r & 1].
    int32_t *centre[2];
    void prepare(int r, int32_t *row)
    {
        // Row 0 is only ever a top neighbour, so its centres are not kept. The copy has to come
        // before the box sum, which overwrites the row in place; row + c skips the left border.
        if (r >= 1)
            ownFixedRowOps.laplace32s[w](row + c, centre[r & 1], n);
        ownSumX3_32s(row, n, c);
    }
    // Output k is centred on source row k + 1. With k = 3 that is row 4 in centre[0], while the
    // newest row, 5, went to centre[1]. Two slots are enough only if nothing past row k + 2 is
    // prepared before this call, and the returned row must be stored before row k + 3 is prepared,
    // since that takes the same slot.
    int32_t *combine(int k, int32_t **win)
    {
        ownAddRows3_32s(win[1], win[2], win[0], n);
        int32_t *out = centre[(k + 1) & 1];
        // The box sum includes the centre itself, hence 9 and 17 rather than 8 and 16. A centre of
        // 10 among eight samples of 1 has a box sum of 18: the Laplacian gives 90 - 18 = 72, and
        // sharpen 170 - 18 = 152, which its store divides by 8 to get 19.
        ownSubRow32s(out, win[0], n);
        return out;
    }
};

// variant packs two choices: the low two bits are the depth (0 for 8u, 1 for 8s, 2 for 16u, 3 for
// 16s) and bit 2 is the weighting. Only the depth matters here, so variant 6 reads entry 2 of both
// tables; the drivers pick out bit 2 themselves.
IntIo intIo(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int channelStep, int storeStep,
            int variant, const ZofStoreRow *stores)
{
    // The closing 3 is the kernel size and has to agree with the 3 given to runRing in runInt.
    return IntIo{RowFrame(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 3),
                 ownWidenRowTable[variant & 3], stores[variant & 3]};
}

// Takes n and c from the frame, so that the family and the row reader work to the same lengths.
// The family is passed by value, but its centre pointers still lead into the caller's scratch,
// which has to be aligned for int32_t and begin with the ring rows.
template <class Family>
void runInt(const IntIo &io, int height, void *scratch, Family family)
{
    family.n = io.f.rowLength;
    family.c = io.f.channelStep;
    zofnlf::runRing<int32_t, 3>(io, height, static_cast<int32_t *>(scratch), family);
}

// ---- float families --------------------------------------------------------
// The same rows in single precision; only the stored positions of the last
// operations are computed.

struct FloatFamily {
    // step is the storeStep. Only the operations in combine take it; prepare still works on all n
    // samples. runFloat fills n, c and step, and the caller supplies w.
    int n, c, step, w;
    void start(float **) {}
};

struct DerivXFloat : FloatFamily {
    void prepare(int, float *row) { ownDiffX3_32f(row, row, n, c); }
    float *combine(int, float **win)
    {
        // win[0] is passed twice, as the oldest input row and as the destination. With a step
        // above 1 the positions in between hold no finished result, so the store has to use the
        // same step.
        ownFixedRowOps.derivX32f[w](win[1], win[2], win[0], win[0], n, step);
        return win[0];
    }
};

struct DerivYFloat : FloatFamily {
    void prepare(int, float *row) { ownFixedRowOps.derivY32f[w](row, row, n, c); }
    float *combine(int, float **win)
    {
        ownDiffRows32f(win[2], win[0], win[0], n, step);
        return win[0];
    }
};

struct GaussFloat : FloatFamily {
    void prepare(int, float *row) { ownSumX121_32f(row, row, n, c); }
    float *combine(int, float **win)
    {
        ownAddRows121_32f(win[1], win[2], win[0], win[0], n, step);
        // Undoes the total weight of 16 in the row itself, where the integer version leaves it to
        // the store table. 0.0625 is a power of two, so for normal values the scaling adds no
        // rounding of its own: 160.0 becomes 10.0.
        ownScaleRow32f(win[0], 0.0625f, n, step);
        return win[0];
    }
};

struct LaplaceFloat : FloatFamily {
    // Weight of the centre sample before the box sum is taken off. It has to match w: the named
    // kernels pair 9 with w = 0 and 17 with w = 1.
    float factor;
    float *centre[2];
    void prepare(int r, float *row)
    {
        // As in the integer version, the centres are saved before the in-place sum destroys them,
        // and row 0 is skipped because it is never a centre row.
        if (r >= 1)
            ownScaleRowCopy32f(row + c, factor, centre[r & 1], n);
        ownSumX3_32f(row, row, n, c);
    }
    float *combine(int k, float **win)
    {
        ownAddRows3_32f(win[1], win[2], win[0], win[0], n, step);
        float *out = centre[(k + 1) & 1];
        // out goes in holding factor x centre and comes back holding the result; w selects the
        // Laplacian or sharpen form of this last step. The slot follows the same two-row
        // alternation as in LaplaceInt.
        ownFixedRowOps.laplace32f[w](out, win[0], out, n, step);
        return out;
    }
};

// Builds the frame itself, unlike runInt, and overwrites the family's n, c and step. Whatever else
// the family needs (w, factor, centre rows) must be set before the call.
template <class Family>
void runFloat(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
              int channelStep, int storeStep, int bits, Family family)
{
    const FloatIo io{RowFrame(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 3), bits, 0, 0};
    family.n = rowLength;
    family.c = channelStep;
    family.step = storeStep;
    zofnlf::runRing<float, 3>(io, height, static_cast<float *>(scratch), family);
}

template <class Family>
Family withWeighting(int w)
{
    // Value-initialised, so n, c and, in float families, step stay zero until runInt or runFloat
    // fills them.
    Family f{};
    f.w = w;
    return f;
}

// The two centre rows follow the three ring rows.
template <class Family, class T>
Family laplaceFamily(int w, T *scratch, int rowLength, int channelStep)
{
    Family f = withWeighting<Family>(w);
    // A ring row is rowLength + 2 * channelStep words long, a centre row only rowLength. For 4
    // pixels of 3 channels a ring row takes 18 words, so centre[0] starts at word 54 and centre[1]
    // at word 66, and the scratch has to hold 78 words. The product is formed in ptrdiff_t to keep
    // large rows from overflowing int.
    T *centre = scratch + 3 * static_cast<ptrdiff_t>(rowLength + 2 * channelStep);
    f.centre[0] = centre;
    f.centre[1] = centre + rowLength;
    return f;
}

// Float drivers with a common body: bits 32 for 32S (signed in, signed
// out), 0 for 32F.
void derivX3x3Float(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
                    int channelStep, int storeStep, int weighting, int bits)
{
    // The mask keeps the table index at 0 (Prewitt) or 1 (Sobel).
    runFloat(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, bits,
             withWeighting<DerivXFloat>(weighting & 1));
}

void derivY3x3Float(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height, void *scratch,
                    int channelStep, int storeStep, int weighting, int bits)
{
    runFloat(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, bits,
             withWeighting<DerivYFloat>(weighting & 1));
}

void laplace3x3Float(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep, int weighting, float factor, int bits)
{
    LaplaceFloat family =
        laplaceFamily<LaplaceFloat>(weighting & 1, static_cast<float *>(scratch), rowLength, channelStep);
    // Set here rather than in laplaceFamily because that template also builds LaplaceInt, which
    // has no factor.
    family.factor = factor;
    runFloat(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, bits, family);
}

} // namespace

// ---- integer drivers ---------------------------------------------------------

void ownDerivX3x3_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                           void *scratch, int channelStep, int storeStep, int variant)
{
    // Splits variant: 5, for instance, is depth 1 (8s) with weighting 1 (Sobel).
    runInt(intIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, variant, ownStoreRowSatTable), height,
           scratch, withWeighting<DerivXInt>((variant >> 2) & 1));
}

void ownDerivY3x3_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                           void *scratch, int channelStep, int storeStep, int variant)
{
    runInt(intIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, variant, ownStoreRowSatTable), height,
           scratch, withWeighting<DerivYInt>((variant >> 2) & 1));
}

void ownGauss3x3_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                          void *scratch, int channelStep, int storeStep, int variant)
{
    // The Div16 table takes out the weight of 16 that GaussInt leaves in its sums. There is one
    // weighting only, so bit 2 of variant is dropped and w is a plain 0.
    runInt(intIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, variant & 3, ownStoreRowDiv16Table),
           height, scratch, withWeighting<GaussInt>(0));
}

void ownLaplace3x3_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                            void *scratch, int channelStep, int storeStep, int variant)
{
    // w picks the centre weight and the store table together, and the two must stay paired. On a
    // flat area of 10, sharpen gives 170 - 90 = 80 and needs the divide by 8 to return 10, while
    // the Laplacian gives 90 - 90 = 0 and is stored undivided.
    const int w = (variant >> 2) & 1;
    runInt(intIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, variant,
                 w ? ownStoreRowDiv8SatTable : ownStoreRowSatTable),
           height, scratch,
           laplaceFamily<LaplaceInt>(w, static_cast<int32_t *>(scratch), rowLength, channelStep));
}

void ownDerivX3x3_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int variant)
{
    // A false result means the vector routine did not do the job, and the plain version then runs
    // over the whole image with the same arguments. The entry is called without a null check, so
    // the 3x3 members of the table must always be filled.
    if (!ownFixedVec().derivX3x3(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                                  variant))
        ownDerivX3x3_IntPlain(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                              variant);
}

void ownDerivY3x3_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int variant)
{
    if (!ownFixedVec().derivY3x3(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                                  variant))
        ownDerivY3x3_IntPlain(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                              variant);
}

void ownGauss3x3_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep, int variant)
{
    if (!ownFixedVec().gauss3x3(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                                  variant))
        ownGauss3x3_IntPlain(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                             variant);
}

void ownLaplace3x3_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep, int variant)
{
    // The same scratch serves whichever version runs, so it has to be large enough for the plain
    // layout of three ring rows and two centre rows.
    if (!ownFixedVec().laplace3x3(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                                  variant))
        ownLaplace3x3_IntPlain(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                               variant);
}

// ---- float drivers -----------------------------------------------------------

void ownDerivX3x3_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int weighting)
{
    derivX3x3Float(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, weighting, 32);
}

void ownDerivX3x3_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int weighting)
{
    derivX3x3Float(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, weighting, 0);
}

void ownDerivY3x3_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int weighting)
{
    derivY3x3Float(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, weighting, 32);
}

void ownDerivY3x3_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int weighting)
{
    derivY3x3Float(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, weighting, 0);
}

void ownGauss3x3_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep)
{
    // GaussFloat needs nothing beyond the fields runFloat fills in; its w stays 0 and is not read.
    runFloat(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, 32, GaussFloat{});
}

void ownGauss3x3_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep)
{
    runFloat(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, 0, GaussFloat{});
}

void ownLaplace3x3_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep, int weighting, float factor)
{
    laplace3x3Float(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, weighting, factor,
                    32);
}

void ownLaplace3x3_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep, int weighting, float factor)
{
    laplace3x3Float(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, weighting, factor,
                    0);
}

// ---- the named kernels ---------------------------------------------------------
// Each fixes its driver's rowLength, channelStep and storeStep for its form.

namespace {

using IntDriver = void (*)(const void *, void *, int, int, int, int, void *, int, int, int);
using FloatDriverW = void (*)(const void *, void *, int, int, int, int, void *, int, int, int);
using FloatDriver = void (*)(const void *, void *, int, int, int, int, void *, int, int);
using FloatDriverWF = void (*)(const void *, void *, int, int, int, int, void *, int, int, int, float);

// Reorders the arguments from the named kernels' form to the drivers' and filters every channel: 4
// pixels of 3 channels become a row of 12 samples whose neighbours lie 3 apart, all 12 of them
// stored.
template <IntDriver D, int kVariant>
void intCn(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, 1, kVariant);
}
template <IntDriver D, int kVariant>
void intCoi(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    // The neighbours are still nChannels apart, but the store step is nChannels too, so one sample
    // in each pixel is stored: 4 of the 12 in a row of 4 pixels with 3 channels.
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, nChannels, kVariant);
}
template <IntDriver D, int kVariant>
void intC1(const void *s, void *d, int ss, int ds, int width, int height, void *scratch)
{
    // With a single channel the pixel and sample counts agree, so both steps are 1.
    D(s, d, ss, ds, width, height, scratch, 1, 1, kVariant);
}

// FloatDriverW is the same type as IntDriver, so the compiler cannot tell the two kinds apart. The
// last argument is a bare weighting here but a packed variant in intCn; the macros below keep each
// driver with its own wrappers.
template <FloatDriverW D, int kW>
void weightedCn(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, 1, kW);
}
template <FloatDriverW D, int kW>
void weightedCoi(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, nChannels, kW);
}
template <FloatDriverW D, int kW>
void weightedC1(const void *s, void *d, int ss, int ds, int width, int height, void *scratch)
{
    D(s, d, ss, ds, width, height, scratch, 1, 1, kW);
}

template <FloatDriver D>
void plainCn(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, 1);
}
template <FloatDriver D>
void plainCoi(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, nChannels);
}
template <FloatDriver D>
void plainC1(const void *s, void *d, int ss, int ds, int width, int height, void *scratch)
{
    D(s, d, ss, ds, width, height, scratch, 1, 1);
}

// The factor travels as an int because floating-point template parameters are not accepted before
// C++20; 9 and 17 convert to float exactly.
template <FloatDriverWF D, int kW, int kFactor>
void centreCn(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, 1, kW, static_cast<float>(kFactor));
}
template <FloatDriverWF D, int kW, int kFactor>
void centreCoi(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, nChannels, kW, static_cast<float>(kFactor));
}
template <FloatDriverWF D, int kW, int kFactor>
void centreC1(const void *s, void *d, int ss, int ds, int width, int height, void *scratch)
{
    D(s, d, ss, ds, width, height, scratch, 1, 1, kW, static_cast<float>(kFactor));
}

} // namespace

// Defines the three external functions of one kernel: Cn for all channels, Coi for one channel of
// several and C1 for single-channel images, which takes no channel count. The last three arguments
// are the callables to forward to.
#define ZOF_FORMS(name, cn, coi, c1)                                                                                   \
    void own##name##Cn(const void *s, void *d, int ss, int ds, int w, int h, int n, void *scratch)                     \
    {                                                                                                                  \
        cn(s, d, ss, ds, w, h, n, scratch);                                                                            \
    }                                                                                                                  \
    void own##name##Coi(const void *s, void *d, int ss, int ds, int w, int h, int n, void *scratch)                    \
    {                                                                                                                  \
        coi(s, d, ss, ds, w, h, n, scratch);                                                                           \
    }                                                                                                                  \
    void own##name##C1(const void *s, void *d, int ss, int ds, int w, int h, void *scratch)                            \
    {                                                                                                                  \
        c1(s, d, ss, ds, w, h, scratch);                                                                               \
    }
// The parentheses around each template-id are needed: without them the preprocessor would split
// the macro argument at the comma between driver and variant.
#define ZOF_INT(name, driver, variant) ZOF_FORMS(name, (intCn<driver, variant>), (intCoi<driver, variant>),            \
                                                 (intC1<driver, variant>))
// Adds the depth index to extra, which carries the weighting bit and so has to be 0 or 4.
// SobelX3x3_16u becomes 2 + 4 = 6, which the driver takes apart again into depth 2 and weighting
// 1.
#define ZOF_INT_DEPTHS(filter, driver, extra)                                                                          \
    ZOF_INT(filter##_8u, driver, 0 + (extra))                                                                          \
    ZOF_INT(filter##_8s, driver, 1 + (extra))                                                                          \
    ZOF_INT(filter##_16u, driver, 2 + (extra))                                                                         \
    ZOF_INT(filter##_16s, driver, 3 + (extra))

// Each line yields twelve functions, four depths by three forms. An extra of 4 turns Prewitt into
// Sobel and the Laplacian into sharpen.
ZOF_INT_DEPTHS(PrewittX3x3, ownDerivX3x3_Int, 0)
ZOF_INT_DEPTHS(SobelX3x3, ownDerivX3x3_Int, 4)
ZOF_INT_DEPTHS(PrewittY3x3, ownDerivY3x3_Int, 0)
ZOF_INT_DEPTHS(SobelY3x3, ownDerivY3x3_Int, 4)
ZOF_INT_DEPTHS(Gauss3x3, ownGauss3x3_Int, 0)
ZOF_INT_DEPTHS(Laplace3x3, ownLaplace3x3_Int, 0)
ZOF_INT_DEPTHS(Sharpen3x3, ownLaplace3x3_Int, 4)

#define ZOF_WEIGHTED(name, driver, w) ZOF_FORMS(name, (weightedCn<driver, w>), (weightedCoi<driver, w>),               \
                                                (weightedC1<driver, w>))
ZOF_WEIGHTED(PrewittX3x3_32s, ownDerivX3x3_32s, 0)
ZOF_WEIGHTED(PrewittX3x3_32f, ownDerivX3x3_32f, 0)
ZOF_WEIGHTED(SobelX3x3_32s, ownDerivX3x3_32s, 1)
ZOF_WEIGHTED(SobelX3x3_32f, ownDerivX3x3_32f, 1)
ZOF_WEIGHTED(PrewittY3x3_32s, ownDerivY3x3_32s, 0)
ZOF_WEIGHTED(PrewittY3x3_32f, ownDerivY3x3_32f, 0)
ZOF_WEIGHTED(SobelY3x3_32s, ownDerivY3x3_32s, 1)
ZOF_WEIGHTED(SobelY3x3_32f, ownDerivY3x3_32f, 1)
ZOF_FORMS(Gauss3x3_32s, plainCn<ownGauss3x3_32s>, plainCoi<ownGauss3x3_32s>, plainC1<ownGauss3x3_32s>)
ZOF_FORMS(Gauss3x3_32f, plainCn<ownGauss3x3_32f>, plainCoi<ownGauss3x3_32f>, plainC1<ownGauss3x3_32f>)
#define ZOF_CENTRE(name, driver, w, factor) ZOF_FORMS(name, (centreCn<driver, w, factor>),                             \
                                                      (centreCoi<driver, w, factor>), (centreC1<driver, w, factor>))
ZOF_CENTRE(Laplace3x3_32s, ownLaplace3x3_32s, 0, 9)
ZOF_CENTRE(Laplace3x3_32f, ownLaplace3x3_32f, 0, 9)
ZOF_CENTRE(Sharpen3x3_32s, ownLaplace3x3_32s, 1, 17)
ZOF_CENTRE(Sharpen3x3_32f, ownLaplace3x3_32f, 1, 17)
