// 5x5 fixed-filter kernels of 8U to 32F: the Laplacian and the high-pass
// filter in 32-bit integer rows for 8U to 16S, and in single-precision float
// rows for 32S and 32F; the Gaussian in float rows for every depth.
#include <stdint.h>

#include "filters/zofnlf_frame.h"
#include "filters/zofnlf_kernels.h"
#include "filters/zofnlf_rows.h"
#include "filters/zofnlf_vec.h"

using zofnlf::FloatIo;
using zofnlf::IntIo;
using zofnlf::RowFrame;

namespace {

// Extra rows after the ring of five window rows.
template <class T>
T *afterRing(void *scratch, const RowFrame &f)
{
    // Steps over whole ring rows (rowWords), which are not the same as rowLength since they also
    // hold the side borders. The count of 5 has to match the ring size given to runRing.
    return static_cast<T *>(scratch) + 5 * static_cast<ptrdiff_t>(f.rowWords);
}

// ---- the high-pass filter: 25 x centre less the 5x5 box sum ------------------
// One box-sum row gains the newest summed row and loses the oldest; the
// centres of rows 2 on are kept in three rows.

struct HipassInt {
    int n, c;
    // Running sum of the horizontal box sums. Between two combine calls it holds four rows, those
    // the next window shares with the current one.
    int32_t *box;
    int32_t *centre[3];
    void prepare(int r, int32_t *row)
    {
        // Rows 0 and 1 are never centre rows. The scaled copy is made before ownSumX5_32s
        // overwrites the row, and row + 2 * c skips the two border pixels on the left. 25 x 65535
        // = 1638375, so 16-bit input stays well inside 32 bits.
        if (r >= 2)
            ownScaleRow25_32s(row + 2 * c, centre[(r - 2) % 3], n);
        ownSumX5_32s(row, n, c);
    }
    // Must run after rows 0 to 3 are prepared and before the first combine, which adds the fifth
    // row itself.
    void start(int32_t **rows)
    {
        for (int i = 0; i < n; ++i)
            box[i] = rows[0][i];
        ownAddRow32s(box, rows[1], n);
        ownAddRow32s(box, rows[2], n);
        ownAddRow32s(box, rows[3], n);
    }
    // Box sum and output depend on this order: add the newest row, subtract the full 25-sample
    // sum, and only then drop the oldest row. The ring rows are not written, because each one is
    // read twice, once when it enters the sum and once when it leaves.
    int32_t *combine(int k, int32_t **win)
    {
        ownAddRow32s(box, win[4], n);
        // The centre row of output k is source row k + 2, kept in slot k % 3. Rows k + 3 and k + 4
        // already fill the other two slots, and row k + 5 will reuse this one, so the returned row
        // has to be stored before that row is prepared.
        int32_t *out = centre[k % 3];
        // The box contains the centre, so the net centre weight is 24: a sample of 12 among
        // twenty-four of 10 gives 300 - 252 = 48, and a flat area gives 0.
        ownSubRow32s(out, box, n);
        ownSubRow32s(box, win[0], n);
        return out;
    }
};

// In float rows the box sum is a single-precision running value, so where
// pieces and rows start shows in inexact results.
struct HipassFloat {
    int n, c, step;
    float *box;
    float *centre[3];
    void prepare(int r, float *row)
    {
        if (r >= 2)
            ownScaleRowCopy32f(row + 2 * c, 25.0f, centre[(r - 2) % 3], n);
        ownSumX5_32f(row, row, n, c);
    }
    void start(float **rows)
    {
        // The four rows are added in double, in this fixed order, and rounded to float once. With
        // rows of 16777216, 1, 1 and 0 that gives 16777218, where adding them one at a time in
        // float would stay at 16777216. Changing the order or the type can change inexact results.
        for (int i = 0; i < n; ++i)
            box[i] = static_cast<float>(rows[0][i] + ((static_cast<double>(rows[3][i]) + rows[2][i]) + rows[1][i]));
    }
    float *combine(int k, float **win)
    {
        // Rounding here is carried into later rows: adding 16777216 to a box of 1 loses the 1, and
        // subtracting the row again leaves 0.
        ownAddRow32f(box, win[4], n);
        float *out = centre[k % 3];
        ownDiffRowsStep32f(out, box, out, n, step);
        // Step 1, unlike the line above: the add at the top updates the box at all n positions, so
        // the oldest row is taken off at all of them too. Only the result is limited to the stored
        // positions.
        ownDiffRowsStep32f(box, win[0], box, n, 1);
        return out;
    }
};

// ---- Laplacian and Gaussian: three tap rows a source row ---------------------
// Each row keeps its outer taps in place and leaves its inner and middle taps
// in rows of their own (four inner, three middle, by row number).

struct LaplaceInt {
    // Source row r serves five outputs: as an outer row for r and r - 4, as an inner row for r - 1
    // and r - 3, and as the middle row for r - 2. All three tap rows are therefore made at once,
    // while the samples are still there.
    int n, c;
    int32_t *inner[4];
    int32_t *middle[3];
    void prepare(int r, int32_t *row) { ownLaplace5Taps32s(row, inner[r % 4], middle[r % 3], n, c); }
    void start(int32_t **) {}
    int32_t *combine(int k, int32_t **win)
    {
        // For k = 3 this takes row 4 from inner[0], row 5 from middle[2] and row 6 from inner[2],
        // between outer rows 3 and 7. Four inner slots cover rows k + 1 to k + 4 and three middle
        // slots rows k + 2 to k + 4, so the newest row never overwrites one still needed. win[0]
        // can take the sum because this is its last use.
        ownAddRows5_32s(win[0], inner[(k + 1) % 4], middle[(k + 2) % 3], inner[(k + 3) % 4], win[4], n);
        return win[0];
    }
};

using TapsOp = void (*)(const float *, float *, float *, float *, int, int);

struct TapsFloat {
    int n, c, step;
    // The horizontal pass, and the only thing that differs between the Laplacian and the Gaussian
    // here; the sum down the rows is shared. It has to be set before runRing starts.
    TapsOp taps;
    float *inner[4];
    float *middle[3];
    // Taps are computed for all n samples, whatever the step; only the final sum in combine skips
    // positions that are not stored.
    void prepare(int r, float *row) { taps(row, row, inner[r % 4], middle[r % 3], n, c); }
    void start(float **) {}
    float *combine(int k, float **win)
    {
        ownAddRows5_32f(win[0], inner[(k + 1) % 4], middle[(k + 2) % 3], inner[(k + 3) % 4], win[4], win[0], n, step);
        return win[0];
    }
};

template <class T, class Family>
void tapRows(Family &family, void *scratch, const RowFrame &f)
{
    // Seven rows follow the ring, four inner and then three middle, each of rowLength words
    // because the borders are used up by the horizontal pass. The counts must match the % 4 and %
    // 3 in prepare and combine.
    T *rows = afterRing<T>(scratch, f);
    for (int j = 0; j < 4; ++j)
        family.inner[j] = rows + static_cast<ptrdiff_t>(j) * f.rowLength;
    for (int j = 0; j < 3; ++j)
        family.middle[j] = rows + static_cast<ptrdiff_t>(4 + j) * f.rowLength;
}

template <class T, class Family>
void hipassRows(Family &family, void *scratch, const RowFrame &f)
{
    // Four rows follow the ring: the box sum first, then the three centre rows.
    T *rows = afterRing<T>(scratch, f);
    family.box = rows;
    for (int j = 0; j < 3; ++j)
        family.centre[j] = rows + static_cast<ptrdiff_t>(1 + j) * f.rowLength;
}

FloatIo floatIo(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int channelStep, int storeStep,
                int bits, int inFlags, int outFlags)
{
    // The 5 is the kernel size and has to agree with the ring size in runRing and the row count in
    // afterRing.
    return FloatIo{RowFrame(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 5), bits, inFlags, outFlags};
}

void hipassFloat(const FloatIo &io, int height, void *scratch)
{
    HipassFloat family{};
    family.n = io.f.rowLength;
    family.c = io.f.channelStep;
    family.step = io.f.storeStep;
    // Lays out the extra rows in the same scratch whose start runRing uses for the ring, so the
    // buffer has to hold five ring rows plus four rows of rowLength.
    hipassRows<float>(family, scratch, io.f);
    zofnlf::runRing<float, 5>(io, height, static_cast<float *>(scratch), family);
}

// Runs either tap filter; the scratch has to hold five ring rows plus seven rows of rowLength.
void tapsFloat(const FloatIo &io, int height, void *scratch, TapsOp taps)
{
    TapsFloat family{};
    family.n = io.f.rowLength;
    family.c = io.f.channelStep;
    family.step = io.f.storeStep;
    family.taps = taps;
    tapRows<float>(family, scratch, io.f);
    zofnlf::runRing<float, 5>(io, height, static_cast<float *>(scratch), family);
}

} // namespace

void ownHipass5x5_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                           void *scratch, int channelStep, int storeStep, int depthIndex)
{
    // depthIndex is 0 for 8u, 1 for 8s, 2 for 16u and 3 for 16s, and picks the matching widen and
    // store routines. No divide is needed, as both integer filters here store their sums
    // undivided.
    const IntIo io{RowFrame(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 5),
                   ownWidenRowTable[depthIndex & 3], ownStoreRowSatTable[depthIndex & 3]};
    HipassInt family{};
    family.n = rowLength;
    family.c = channelStep;
    hipassRows<int32_t>(family, scratch, io.f);
    zofnlf::runRing<int32_t, 5>(io, height, static_cast<int32_t *>(scratch), family);
}

void ownLaplace5x5_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                            void *scratch, int channelStep, int storeStep, int depthIndex)
{
    const IntIo io{RowFrame(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 5),
                   ownWidenRowTable[depthIndex & 3], ownStoreRowSatTable[depthIndex & 3]};
    LaplaceInt family{};
    family.n = rowLength;
    family.c = channelStep;
    tapRows<int32_t>(family, scratch, io.f);
    zofnlf::runRing<int32_t, 5>(io, height, static_cast<int32_t *>(scratch), family);
}

void ownHipass5x5_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int depthIndex)
{
    // The entry may be null here, unlike the 3x3 ones, which are called unchecked. A null entry
    // and a false result both lead to the plain version, which then does the whole image.
    const ZofFixedVecRows vec = ownFixedVec().hipass5x5;
    if (!vec || !vec(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, depthIndex))
        ownHipass5x5_IntPlain(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                              depthIndex);
}

void ownLaplace5x5_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep, int depthIndex)
{
    const ZofFixedVecRows vec = ownFixedVec().laplace5x5;
    if (!vec || !vec(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, depthIndex))
        ownLaplace5x5_IntPlain(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep,
                               depthIndex);
}

void ownHipass5x5_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep)
{
    hipassFloat(floatIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 32, 0, 0x1080), height,
                scratch);
}

void ownHipass5x5_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep)
{
    hipassFloat(floatIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 0, 0, 0), height, scratch);
}

void ownLaplace5x5_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep)
{
    tapsFloat(floatIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 32, 0, 0x1080), height, scratch,
              ownLaplace5Taps32f);
}

void ownLaplace5x5_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep)
{
    tapsFloat(floatIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 0, 0, 0), height, scratch,
              ownLaplace5Taps32f);
}

void ownGauss5x5_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep)
{
    // 32F goes straight to tapsFloat. Its bits value of 0 would pass the bits <= 16 test in
    // ownGauss5x5_IntPlain and select the taps meant for 8-bit and 16-bit samples.
    tapsFloat(floatIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, 0, 0, 0), height, scratch,
              ownGauss5Taps32f);
}

void ownGauss5x5_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                          void *scratch, int channelStep, int storeStep, int bits, int inFlags, int outFlags)
{
    // 8-bit and 16-bit samples use ownGauss5TapsExact; 32-bit ones share their taps with 32F.
    tapsFloat(floatIo(src, dst, srcStep, dstStep, rowLength, channelStep, storeStep, bits, inFlags, outFlags), height,
              scratch, bits <= 16 ? ownGauss5TapsExact : ownGauss5Taps32f);
}

void ownGauss5x5_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep, int bits, int inFlags, int outFlags)
{
    // The vector rows take 8-bit and 16-bit samples by their depth index.
    const ZofFixedVecRows vec = bits <= 16 ? ownFixedVec().gauss5x5 : nullptr;
    // Rebuilds the 0 to 3 depth order from bits and flags: 16u arrives with 0x800 set and gives 2
    // + 0 = 2, 16s arrives without it and gives 2 + 1 = 3. For 32-bit samples the value is not
    // used, since vec is null.
    const int depthIndex = (bits == 16 ? 2 : 0) + ((inFlags & 0x800) ? 0 : 1);
    if (!vec || !vec(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, depthIndex))
        ownGauss5x5_IntPlain(src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep, storeStep, bits,
                             inFlags, outFlags);
}

// ---- the named kernels -------------------------------------------------------------

namespace {

using IntDriver = void (*)(const void *, void *, int, int, int, int, void *, int, int, int);
using FloatDriver = void (*)(const void *, void *, int, int, int, int, void *, int, int);

// The three forms differ only in their steps: this one stores every sample, intCoi one sample in
// each pixel, and intC1 is the single-channel case with both steps 1.
template <IntDriver D, int kDepth>
void intCn(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, 1, kDepth);
}
template <IntDriver D, int kDepth>
void intCoi(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, nChannels, kDepth);
}
template <IntDriver D, int kDepth>
void intC1(const void *s, void *d, int ss, int ds, int width, int height, void *scratch)
{
    D(s, d, ss, ds, width, height, scratch, 1, 1, kDepth);
}

// The same three forms for drivers without a depth argument; the depth is already settled by the
// choice of D.
template <FloatDriver D>
void floatCn(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, 1);
}
template <FloatDriver D>
void floatCoi(const void *s, void *d, int ss, int ds, int width, int height, int nChannels, void *scratch)
{
    D(s, d, ss, ds, width * nChannels, height, scratch, nChannels, nChannels);
}
template <FloatDriver D>
void floatC1(const void *s, void *d, int ss, int ds, int width, int height, void *scratch)
{
    D(s, d, ss, ds, width, height, scratch, 1, 1);
}

// Gives ownGauss5x5_Int the FloatDriver signature by fixing bits and flags at compile time, so
// that the integer Gaussians can go through floatCn, floatCoi and floatC1 as well.
template <int kBits, int kIn, int kOut>
void gaussInt(const void *s, void *d, int ss, int ds, int rowLength, int height, void *scratch, int channelStep,
              int storeStep)
{
    ownGauss5x5_Int(s, d, ss, ds, rowLength, height, scratch, channelStep, storeStep, kBits, kIn, kOut);
}

} // namespace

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
// The third argument is a plain depth index from 0 to 3, with no weighting bit as in the 3x3 macro
// of the same name. The two files also reuse wrapper and family names with different bodies, so
// they have to stay separate translation units.
#define ZOF_INT(name, driver, depth) ZOF_FORMS(name, (intCn<driver, depth>), (intCoi<driver, depth>),                  \
                                               (intC1<driver, depth>))
// Arguments that contain commas, such as the gaussInt instances, must come in their own
// parentheses to survive the preprocessor.
#define ZOF_FLOAT(name, driver) ZOF_FORMS(name, (floatCn<driver>), (floatCoi<driver>), (floatC1<driver>))

// The number has to match the depth in the name, as nothing else checks it: a wrong one would read
// and store the samples as another type.
ZOF_INT(Hipass5x5_8u, ownHipass5x5_Int, 0)
ZOF_INT(Hipass5x5_8s, ownHipass5x5_Int, 1)
ZOF_INT(Hipass5x5_16u, ownHipass5x5_Int, 2)
ZOF_INT(Hipass5x5_16s, ownHipass5x5_Int, 3)
ZOF_INT(Laplace5x5_8u, ownLaplace5x5_Int, 0)
ZOF_INT(Laplace5x5_8s, ownLaplace5x5_Int, 1)
ZOF_INT(Laplace5x5_16u, ownLaplace5x5_Int, 2)
ZOF_INT(Laplace5x5_16s, ownLaplace5x5_Int, 3)
ZOF_FLOAT(Hipass5x5_32s, ownHipass5x5_32s)
ZOF_FLOAT(Hipass5x5_32f, ownHipass5x5_32f)
ZOF_FLOAT(Laplace5x5_32s, ownLaplace5x5_32s)
ZOF_FLOAT(Laplace5x5_32f, ownLaplace5x5_32f)
ZOF_FLOAT(Gauss5x5_32f, ownGauss5x5_32f)
ZOF_FLOAT(Gauss5x5_8u, (gaussInt<8, 0x800, 0x880>))
ZOF_FLOAT(Gauss5x5_8s, (gaussInt<8, 0, 0x80>))
ZOF_FLOAT(Gauss5x5_16u, (gaussInt<16, 0x800, 0x880>))
ZOF_FLOAT(Gauss5x5_16s, (gaussInt<16, 0, 0x80>))
ZOF_FLOAT(Gauss5x5_32s, (gaussInt<32, 0, 0x80>))
