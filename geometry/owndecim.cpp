// The decimation kernels.  One template per family, instantiated per depth;
// positions are accumulated in double precision by repeated addition of the
// single-precision scales and written back as floats, so that a driver can
// carry them from piece to piece.
//
// Counts (columns, rows, channels, source indices) are ints: they are below
// the image sizes, and on i686 a conversion between double and a 64-bit
// integer would go through the x87 unit.  Byte offsets are 64-bit.
#include "geometry/owndecim.h"

#include <emmintrin.h>
#include <float.h>
#include <stddef.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "core/owncpu.h"
#include "core/ownmem.h"
#include "core/ownsample.h"
#include "core/zoferr.h"

namespace {

const char kName[] = "zofDecimate";
const char kModule[] = "owndecim";
const char kNoBuffer[] = "Can't create temporary buffer for interpolate = ZOF_INTER_SUPER";

// Lines of the super-sampling kernels' buffer reports.
enum {
    kLineSuper8u = 1705,
    kLineSuper16u = 1854,
    kLineSuper32f = 2168,
};

// The tolerance of the super-sampling's edge tests, a single-precision
// constant compared in double precision.
const double kEps = static_cast<double>(1e-4f);
// A position below the smallest normal float is at the axis's first sample.
const double kStart = static_cast<double>(FLT_MIN);
// 1/6 in single precision, slightly above 1/6.
const double kSixth = static_cast<double>(0.16666667f);

// The kernel arguments, gathered for the helpers.
struct Args {
    const unsigned char *src;
    unsigned char *dst;
    long long dstChanStep, dstChanEnd;
    int dstPixelStep;
    long long dstRowLen, dstRowStep, dstRowsEnd;
    long long srcChanStep;
    int srcPixelStep;
    long long srcRowLen, srcRowStep, srcRowsEnd;
    float xScale, yScale;
    float *xPos, *yPos;
};

#define ZOF_DECIMATE_ARGS                                                                                \
    Args{src,         dst,          dstChanStep, dstChanEnd, dstPixelStep, dstRowLen, dstRowStep, dstRowsEnd, \
         srcChanStep, srcPixelStep, srcRowLen,   srcRowStep, srcRowsEnd,   xScale,    yScale,     xPos,       \
         yPos}

// a / b for a count that fits an int; 0 for a step of 0 or less.
int countOf(long long extent, long long step)
{
    if (step <= 0 || extent <= 0)
        return 0;
    const long long n = extent / step;
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// trunc(v) for v >= 0, limited to hi (v beyond the int range included).
int truncTo(double v, int hi)
{
    if (!(v > 0.0))
        return 0;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<int>(v);
}

// v truncated toward zero, exactly, without a conversion to an integer.
double truncd(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    if (e < 0) {
        bits &= 0x8000000000000000ULL;
    } else if (e < 52) {
        bits &= ~((1ULL << (52 - e)) - 1);
    }
    memcpy(&v, &bits, sizeof v);
    return v;
}

// A 64-bit count (below 2^53) in double precision, without the x87 unit.
double asDouble(long long v)
{
    const long long hi = v >> 31;
    return static_cast<double>(static_cast<int>(hi)) * 2147483648.0 + static_cast<double>(static_cast<int>(v - (hi << 31)));
}

// ---- nearest neighbour ----------------------------------------------------

// A source index from a position: truncated, kept within [0, last].
int indexAt(double pos, int last)
{
    const int i = truncTo(pos, INT_MAX);
    return i > last ? last : i;
}

template <class T>
int nearest(const Args &a)
{
    const long long S = sizeof(T);
    const int cols = countOf(a.dstRowLen, a.dstPixelStep);
    const int rows = countOf(a.dstRowsEnd, a.dstRowStep);
    const int nCh = countOf(a.dstChanEnd, a.dstChanStep);
    const int lastCol = a.srcRowLen > 0 ? countOf(a.srcRowLen, a.srcPixelStep) - 1 : INT_MAX;
    const int lastRow = a.srcRowsEnd > 0 ? countOf(a.srcRowsEnd, a.srcRowStep) - 1 : INT_MAX;
    // Whole pixels are moved only when the processed channels of both
    // images are neighbouring samples.
    const bool whole = a.srcChanStep == S && a.dstChanStep == S;
    const int passes = whole ? (nCh > 0 ? 1 : 0) : nCh;
    const int run = whole ? nCh : 1;
    double x = *a.xPos, y = *a.yPos;
    if (lastCol >= 0 && lastRow >= 0)
        for (int c = 0; c < passes; ++c) {
            y = *a.yPos;
            for (int r = 0; r < rows; ++r) {
                const unsigned char *in = a.src + c * a.srcChanStep + indexAt(y, lastRow) * a.srcRowStep;
                unsigned char *out = a.dst + c * a.dstChanStep + r * a.dstRowStep;
                x = *a.xPos;
                for (int j = 0; j < cols; ++j) {
                    const long long from = static_cast<long long>(indexAt(x, lastCol)) * a.srcPixelStep;
                    const long long to = static_cast<long long>(j) * a.dstPixelStep;
                    if (run == 1)
                        ownStore<T>(out + to * S, ownLoad<T>(in + from * S));
                    else
                        memcpy(out + to * S, in + from * S, static_cast<size_t>(run * S));
                    x += a.xScale;
                }
                y += a.yScale;
            }
        }
    *a.xPos = static_cast<float>(x);
    *a.yPos = static_cast<float>(y);
    return 1;
}

int bitAt(const unsigned char *row, long long i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

// The bytes that a run of n bits from bit offset d touches, and the bits of
// the first and last byte.
struct BitRun {
    long long bytes;
    int hi, lo;
    BitRun(long long d, long long n)
        : bytes(n > 0 ? (d + n + 7) / 8 : 0), hi(static_cast<int>(7 - d)),
          lo(static_cast<int>((8 - ((d + n) & 7)) & 7))
    {
    }
};

// ---- super-sampling, multi-bit ------------------------------------------

template <class T>
struct SuperTraits;

template <>
struct SuperTraits<uint8_t> {
    static constexpr int kLine = kLineSuper8u;
    static constexpr bool kInteger = true;
    static constexpr double kMax = 255.0;
};
template <>
struct SuperTraits<uint16_t> {
    static constexpr int kLine = kLineSuper16u;
    static constexpr bool kInteger = true;
    static constexpr double kMax = 65535.0;
};
template <>
struct SuperTraits<float> {
    static constexpr int kLine = kLineSuper32f;
    static constexpr bool kInteger = false;
};

// trunc(sum x R + 0.5), saturated: eps snapping and start weights above 1 can
// take a mean just past the depth's range.
template <class T>
T superValue(float sum, double R)
{
    const double v = static_cast<double>(sum) * R + 0.5;
    if (!(v >= 1.0))
        return 0;
    if (v >= SuperTraits<T>::kMax)
        return static_cast<T>(SuperTraits<T>::kMax);
    return static_cast<T>(static_cast<int>(v));
}

template <>
float superValue<float>(float sum, double R)
{
    return static_cast<float>(static_cast<double>(sum) * R);
}

// What one piece reads and writes.
struct SuperGeom {
    int nCh, outW, outH;
    double x0, y0;
    int c0, r0;
    int cols; // A: source columns read from c0 on
    int rEnd; // source rows read: r0 to rEnd - 1
    bool empty;
};

SuperGeom superGeom(const Args &a)
{
    SuperGeom g{};
    g.nCh = countOf(a.dstChanEnd, a.dstChanStep);
    g.outW = countOf(a.dstRowLen, a.dstPixelStep);
    g.outH = countOf(a.dstRowsEnd, a.dstRowStep);
    g.x0 = *a.xPos;
    g.y0 = *a.yPos;
    // A position less than eps below a whole number starts at that number.
    g.c0 = truncTo(g.x0 + kEps, INT_MAX);
    g.r0 = truncTo(g.y0 + kEps, INT_MAX);
    const int availCols = countOf(a.srcRowLen, a.srcPixelStep);
    const int availRows = countOf(a.srcRowsEnd, a.srcRowStep);
    const int wantCols = truncTo((static_cast<double>(g.outW) + 1.0) * a.xScale, INT_MAX - 1) + 1;
    g.cols = availCols - g.c0 < wantCols ? availCols - g.c0 : wantCols;
    const int wantRows = truncTo((static_cast<double>(g.outH) + 1.0) * a.yScale, INT_MAX - 1) + 1;
    g.rEnd = availRows - g.r0 < wantRows ? availRows : g.r0 + wantRows;
    g.empty = g.nCh <= 0 || g.outW <= 0 || g.outH <= 0 || g.cols <= 0 || g.rEnd <= g.r0 || g.x0 < 0.0 ||
              g.y0 < 0.0;
    return g;
}

void advancePositions(const Args &a, const SuperGeom &g)
{
    *a.xPos = static_cast<float>(g.x0 + static_cast<double>(g.outW) * static_cast<double>(a.xScale));
    *a.yPos = static_cast<float>(g.y0 + static_cast<double>(g.outH) * static_cast<double>(a.yScale));
}

// The piece stays unwritten; its positions still move on, so that the
// pieces after it (the next destination tiles) are taken where they lie.
int noBuffer(const Args &a, const SuperGeom &g, int line)
{
    ownReportError(ZOF_STS_NO_MEMORY, kName, kNoBuffer, kModule, line);
    advancePositions(a, g);
    return 0;
}

// line[k] += weight x source sample k, each sum formed in double precision.
template <class T>
void addRow(float *__restrict line, const unsigned char *__restrict row, int pixelStep, long long n, double weight)
{
    if (pixelStep == 1) {
        for (long long k = 0; k < n; ++k)
            line[k] = static_cast<float>(static_cast<double>(line[k]) + weight * static_cast<double>(ownLoad<T>(row, k)));
        return;
    }
    for (long long k = 0; k < n; ++k)
        line[k] = static_cast<float>(static_cast<double>(line[k]) +
                                     weight * static_cast<double>(ownLoad<T>(row, k * pixelStep)));
}

template <class T>
void assignRow(float *__restrict line, const unsigned char *__restrict row, int pixelStep, long long n, double weight)
{
    if (pixelStep == 1) {
        for (long long k = 0; k < n; ++k)
            line[k] = static_cast<float>(weight * static_cast<double>(ownLoad<T>(row, k)));
        return;
    }
    for (long long k = 0; k < n; ++k)
        line[k] = static_cast<float>(weight * static_cast<double>(ownLoad<T>(row, k * pixelStep)));
}

// Pass 2 takes the lines along x, and its decisions depend on the column
// alone: one walk along the columns gives every destination column's cell,
// which each line of the piece then sums.  A cell is n line entries from k0
// on: the first assigned with weight wFirst (or added to 0), the middle ones
// added, the last (n >= 2) added with weight wLast.
struct ColumnCell {
    int k0, n;
    bool assign;
    double wFirst, wLast;
};

// The cells of destination columns 0 .. result - 1 (the walk stops at the
// last source column, writing the cell it is in).
int columnCells(const Args &a, const SuperGeom &g, ColumnCell *cells)
{
    double X = g.x0, Y = g.c0, u = 1.0 - (g.x0 - g.c0);
    const ColumnCell fresh{0, 0, false, 1.0, 1.0};
    ColumnCell cur = fresh;
    auto take = [&cur](int k, double weight, bool assign) {
        if (cur.n == 0) {
            cur.k0 = k;
            cur.assign = assign;
            cur.wFirst = weight;
        } else {
            cur.wLast = weight;
        }
        ++cur.n;
    };
    int j = 0;
    for (int k = 0;; ++k) {
        if (k == g.cols) {
            if (j < g.outW)
                cells[j++] = cur;
            return j;
        }
        Y += 1.0;
        if (X + kEps > Y) {
            // The column ends before the boundary X, or on it within eps.
            take(k, 1.0, false);
            if (Y >= X) {
                cells[j] = cur;
                cur = fresh;
                X += a.xScale;
                if (++j == g.outW)
                    return j;
            }
        } else {
            // The column reaches past X: its left part closes the cell, the
            // rest opens the next.
            if (k > 0) {
                const double f = X - truncd(X);
                take(k, f, false);
                cells[j] = cur;
                if (++j == g.outW)
                    return j;
                u = 1.0 - f;
            }
            X += a.xScale;
            cur = fresh;
            take(k, u, true);
        }
    }
}

// Inlined into the loop over the cells: as a call, on i686 every sum would
// come back through the x87 stack and take its stride from the stack.  The
// stride is an offset within the lines' block, so a pointer's width.
__attribute__((always_inline)) inline float cellSum(const ColumnCell &c, const float *line, ptrdiff_t stride)
{
    if (c.n == 0)
        return 0.0f;
    const float *p = line + c.k0 * stride;
    const double first = c.wFirst * static_cast<double>(p[0]);
    float s = c.assign ? static_cast<float>(first) : static_cast<float>(0.0 + first);
    for (int m = 1; m + 1 < c.n; ++m)
        s = static_cast<float>(static_cast<double>(s) + static_cast<double>(p[m * stride]));
    if (c.n >= 2)
        s = static_cast<float>(static_cast<double>(s) + c.wLast * static_cast<double>(p[(c.n - 1) * stride]));
    return s;
}

// The destination row of one line: every cell's sum times R, for each of
// the lanes.  Its values are arguments, not a lambda's captures: the stores
// through unsigned char may alias anything, so that captures would be read
// again for every sample.
template <class T>
void cellRow(const ColumnCell *cells, int nCells, const float *line, ptrdiff_t stride, int lanes,
             unsigned char *out, ptrdiff_t outStep, double R)
{
    if (lanes == 1 && stride == 1) {
        for (int j = 0; j < nCells; ++j)
            ownStore<T>(out + j * outStep, superValue<T>(cellSum(cells[j], line, 1), R));
        return;
    }
    const ptrdiff_t S = sizeof(T);
    for (int c = 0; c < lanes; ++c)
        for (int j = 0; j < nCells; ++j)
            ownStore<T>(out + j * outStep + c * S, superValue<T>(cellSum(cells[j], line + c, stride), R));
}

// Lines kept at once: the destination rows are taken in bands, so that the
// lines of one band stay in the caches.
const long long kBandFloats = 1 << 16;

// What pass 1 reads of a source row: `lanes` processed channels of each
// pixel from column c0 on, as one run of `span` samples (channels between
// them included) when the processed channels are neighbouring samples, else
// one channel at a time.
struct SuperLines {
    int groups, lanes;
    long long span;
};

template <class T>
SuperLines superLines(const Args &a, const SuperGeom &g)
{
    const long long S = sizeof(T);
    const bool pixels = a.srcChanStep == S && a.dstChanStep == S;
    SuperLines l;
    l.groups = pixels ? 1 : g.nCh;
    l.lanes = pixels ? g.nCh : 1;
    l.span = (static_cast<long long>(g.cols) - 1) * a.srcPixelStep + l.lanes;
    return l;
}

// The two passes, bands of destination rows at a time; the first through
// `lines`.
template <class T>
void superPasses(const Args &a, const SuperGeom &g, const SuperLines &l, const ColumnCell *cells, int nCells,
                 float *slots, int band, double R, const ZofSuperLineKernels &lines)
{
    const int depth = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : 2;
    const ZofSuperLineKernel addLine = lines.add[depth], assignLine = lines.assign[depth];
    const long long S = sizeof(T), span = l.span;
    const size_t slotBytes = static_cast<size_t>(span) * sizeof(float);
    const long long outStep = a.dstPixelStep * S;
    for (int grp = 0; grp < l.groups; ++grp) {
        const unsigned char *src = a.src + grp * a.srcChanStep + static_cast<long long>(g.c0) * a.srcPixelStep * S;
        unsigned char *dst = a.dst + grp * a.dstChanStep;
        auto columns = [&](const float *line, unsigned char *out) {
            cellRow<T>(cells, nCells, line, a.srcPixelStep, l.lanes, out, outStep, R);
        };
        memset(slots, 0, slotBytes * (band + 1));
        int b0 = 0, i = 0;
        auto flush = [&](int n) {
            for (int s = 0; s < n; ++s)
                columns(slots + s * span, dst + (b0 + s) * a.dstRowStep);
        };
        double V = g.y0, W = g.r0, w = 1.0 - (g.y0 - g.r0);
        bool finished = false;
        for (int r = g.r0; r < g.rEnd && !finished; ++r) {
            const unsigned char *row = src + r * a.srcRowStep;
            W += 1.0;
            if (W >= V + kEps) {
                // The row reaches past the boundary V: its part above V
                // closes line i, the rest opens line i + 1.
                if (r != g.r0) {
                    const double f = V - truncd(V);
                    addLine(slots + (i - b0) * span, row, span, f);
                    if (++i == g.outH) {
                        finished = true;
                        break;
                    }
                    w = 1.0 - f;
                }
                V += a.yScale;
                assignLine(slots + (i - b0) * span, row, span, w);
            } else {
                addLine(slots + (i - b0) * span, row, span, 1.0);
                if (W >= V) {
                    V += a.yScale;
                    if (++i == g.outH)
                        finished = true;
                }
            }
            if (!finished && i == b0 + band) {
                flush(band);
                memcpy(slots, slots + band * span, slotBytes);
                memset(slots + span, 0, slotBytes * band);
                b0 += band;
            }
        }
        // Lines after the last source row stay as they are: zero when
        // nothing reached them.
        const int inSlots = g.outH - b0 < band + 1 ? g.outH - b0 : band + 1;
        flush(inSlots);
        b0 += inSlots;
        memset(slots, 0, slotBytes);
        for (; b0 < g.outH; ++b0)
            columns(slots, dst + b0 * a.dstRowStep);
    }
}

// ---- super-sampling, whole scales ---------------------------------------
// With whole scales and a start on whole positions every weight is 1 and no
// row or column straddles a cell edge, so the float passes add exact
// integers as long as a cell's sum stays below 2^24: the mean of integer
// samples is their integer sum times R, which the rows below form exactly.

struct Whole {
    int xs, ys;     // the scales
    int shift;      // log2 of the area when it is a power of two, else -1
    bool pixels;    // whole pixels: all processed channels of a pixel at once
};

bool wholeScales(const Args &a, const SuperGeom &g, double maxSample, Whole *w)
{
    if (g.empty || !(a.xScale >= 1.0f && a.xScale < 65536.0f) || !(a.yScale >= 1.0f && a.yScale < 65536.0f))
        return false;
    w->xs = static_cast<int>(a.xScale);
    w->ys = static_cast<int>(a.yScale);
    if (static_cast<float>(w->xs) != a.xScale || static_cast<float>(w->ys) != a.yScale)
        return false;
    if (g.x0 != static_cast<double>(g.c0) || g.y0 != static_cast<double>(g.r0))
        return false;
    const double area = static_cast<double>(w->xs) * w->ys;
    if (area * maxSample >= 16777216.0)
        return false;
    // Every cell complete inside the source.
    const int availCols = countOf(a.srcRowLen, a.srcPixelStep);
    const int availRows = countOf(a.srcRowsEnd, a.srcRowStep);
    if (static_cast<long long>(g.outW) * w->xs > static_cast<long long>(availCols) - g.c0 ||
        static_cast<long long>(g.outH) * w->ys > static_cast<long long>(availRows) - g.r0)
        return false;
    const long long areaInt = static_cast<long long>(w->xs) * w->ys;
    w->shift = -1;
    for (int s = 0; s < 31; ++s)
        if (areaInt == (1LL << s))
            w->shift = s;
    return true;
}

template <class T>
T wholeMean(uint32_t sum, double R, int shift)
{
    if (shift >= 0)
        return static_cast<T>((sum + ((1u << shift) >> 1)) >> shift);
    const double v = static_cast<double>(static_cast<int>(sum)) * R + 0.5;
    return static_cast<T>(static_cast<int>(v));
}

// 8U, 2 x 2 cells, one sample a pixel: sixteen means from two rows of
// thirty-two samples.  Returns the columns done.
int wholeRows2x2(const unsigned char *a, const unsigned char *b, unsigned char *out, int outW)
{
    const __m128i low = _mm_set1_epi16(0x00FF), two = _mm_set1_epi16(2);
    int j = 0;
    for (; j + 16 <= outW; j += 16) {
        __m128i s[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 2 * j + 16 * h));
            const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * j + 16 * h));
            const __m128i even = _mm_add_epi16(_mm_and_si128(ra, low), _mm_and_si128(rb, low));
            const __m128i odd = _mm_add_epi16(_mm_srli_epi16(ra, 8), _mm_srli_epi16(rb, 8));
            s[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(even, odd), two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), _mm_packus_epi16(s[0], s[1]));
    }
    return j;
}

// 8U, 2 x 2 cells, three samples a pixel, all processed: two pixels a step
// from eight source samples of each row at 6j and at 6j + 4.  The store
// reaches two samples into pixel j + 2, so the last pixels are left to the
// caller.  Returns the columns done.
int wholeRows2x2Of3(const unsigned char *a, const unsigned char *b, unsigned char *out, int outW)
{
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    const __m128i firstThree = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    int j = 0;
    for (; j + 3 <= outW; j += 2) {
        const long long o = 6LL * j;
        const __m128i l = _mm_add_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a + o)), zero),
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + o)), zero));
        const __m128i m = _mm_add_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a + o + 4)), zero),
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + o + 4)), zero));
        // Pixel 2j in lanes 0-2 of l, 2j + 1 in lanes 3-5; pixel 2j + 2 in
        // lanes 2-4 of m, 2j + 3 in lanes 5-7.
        const __m128i p = _mm_add_epi16(l, _mm_srli_si128(l, 6));
        const __m128i q = _mm_slli_si128(_mm_add_epi16(m, _mm_srli_si128(m, 6)), 2);
        const __m128i s = _mm_or_si128(_mm_and_si128(p, firstThree), _mm_andnot_si128(firstThree, q));
        const __m128i mean = _mm_srli_epi16(_mm_add_epi16(s, two), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 3LL * j), _mm_packus_epi16(mean, zero));
    }
    return j;
}

// sums[e] (+)= sample e of row, e < n.
template <class T>
void columnSums(uint32_t *__restrict sums, const unsigned char *__restrict row, long long n, bool first)
{
    if (first)
        for (long long e = 0; e < n; ++e)
            sums[e] = ownLoad<T>(row, e);
    else
        for (long long e = 0; e < n; ++e)
            sums[e] += ownLoad<T>(row, e);
}

// Destination columns j0 .. outW - 1 of one row from the column sums of its
// source rows (sums starting at column j0's cell): the sums of xs columns.
// XS: the scale when it is known here (0: w.xs).
template <class T, int XS>
void cellMeans(const uint32_t *__restrict sums, unsigned char *__restrict out, int j0, const ZofWholeCells &w)
{
    const int xs = XS > 0 ? XS : w.xs;
    const int Ps = w.srcPixelStep, Pd = w.dstPixelStep, lanes = w.lanes;
    if (lanes == 1 && Ps == 1 && Pd == 1 && w.shift >= 0) {
        const uint32_t half = (1u << w.shift) >> 1;
        for (int j = j0; j < w.outW; ++j) {
            const uint32_t *cell = sums + static_cast<long long>(j - j0) * xs;
            uint32_t s = 0;
            for (int dx = 0; dx < xs; ++dx)
                s += cell[dx];
            ownStore<T>(out, j, static_cast<T>((s + half) >> w.shift));
        }
        return;
    }
    for (int j = j0; j < w.outW; ++j) {
        const uint32_t *cell = sums + static_cast<long long>(j - j0) * xs * Ps;
        for (int c = 0; c < lanes; ++c) {
            uint32_t s = 0;
            for (int dx = 0; dx < xs; ++dx)
                s += cell[static_cast<long long>(dx) * Ps + c];
            ownStore<T>(out, static_cast<long long>(j) * Pd + c, wholeMean<T>(s, w.R, w.shift));
        }
    }
}

// Per destination row the column sums of its ys source rows, then the sums
// of xs of them.
template <class T>
void wholeCells(const ZofWholeCells &w)
{
    const long long S = sizeof(T);
    const int Ps = w.srcPixelStep, lanes = w.lanes;
    const long long span = (static_cast<long long>(w.outW) * w.xs - 1) * Ps + lanes;
    const bool vector2x2 = sizeof(T) == 1 && w.xs == 2 && w.ys == 2 && lanes == Ps && lanes == w.dstPixelStep &&
                           (lanes == 1 || lanes == 3);
    for (int i = 0; i < w.outH; ++i) {
        const unsigned char *rows = w.src + static_cast<long long>(i) * w.ys * w.srcRowStep;
        unsigned char *out = w.dst + i * w.dstRowStep;
        int j0 = 0;
        if (vector2x2) {
            const unsigned char *rb = rows + w.srcRowStep;
            j0 = lanes == 1 ? wholeRows2x2(rows, rb, out, w.outW) : wholeRows2x2Of3(rows, rb, out, w.outW);
            if (j0 == w.outW)
                continue;
        }
        const long long first = static_cast<long long>(j0) * w.xs * Ps;
        const long long n = span - first;
        for (int dy = 0; dy < w.ys; ++dy)
            columnSums<T>(w.sums, rows + dy * w.srcRowStep + first * S, n, dy == 0);
        switch (w.xs) {
        case 1: cellMeans<T, 1>(w.sums, out, j0, w); break;
        case 2: cellMeans<T, 2>(w.sums, out, j0, w); break;
        case 3: cellMeans<T, 3>(w.sums, out, j0, w); break;
        case 4: cellMeans<T, 4>(w.sums, out, j0, w); break;
        default: cellMeans<T, 0>(w.sums, out, j0, w); break;
        }
    }
}

template <class T>
void addLine(float *line, const unsigned char *row, long long n, double weight)
{
    addRow<T>(line, row, 1, n, weight);
}
template <class T>
void assignLine(float *line, const unsigned char *row, long long n, double weight)
{
    assignRow<T>(line, row, 1, n, weight);
}

// The rows that this process runs.
const ZofSuperLineKernels &chosenLines()
{
    const ZofSuperLineKernels *const lines =
        ownCpuLevel() == kZofCpuAvx2 ? &ownSuperLinesAvx2 : &ownSuperLinesSse2;
    return *lines;
}

template <class T>
ZofWholeCellsKernel chosenWholeCells();
template <>
ZofWholeCellsKernel chosenWholeCells<uint8_t>()
{
    const ZofWholeCellsKernel rows =
        ownCpuLevel() == kZofCpuAvx2 ? ownDecimateWhole8uAvx2 : ownDecimateWhole8uSse2;
    return rows;
}
template <>
ZofWholeCellsKernel chosenWholeCells<uint16_t>()
{
    const ZofWholeCellsKernel rows =
        ownCpuLevel() == kZofCpuAvx2 ? ownDecimateWhole16uAvx2 : ownDecimateWhole16uSse2;
    return rows;
}

// Whole scales, integer samples, through `rows` one group of channels at a
// time.
template <class T>
int superWholeScales(const Args &a, const SuperGeom &g, Whole &w, ZofWholeCellsKernel rows)
{
    const long long S = sizeof(T);
    w.pixels = a.srcChanStep == S && a.dstChanStep == S;
    const int lanes = w.pixels ? g.nCh : 1;
    const int groups = w.pixels ? 1 : g.nCh;
    // The samples of one row that the cells cover, from column c0 on.
    const long long span = (static_cast<long long>(g.outW) * w.xs - 1) * a.srcPixelStep + lanes;
    uint32_t *sums = static_cast<uint32_t *>(ownAlignedAllocSize(span * 4));
    if (!sums)
        return noBuffer(a, g, SuperTraits<T>::kLine);
    ZofWholeCells cells{};
    cells.srcRowStep = a.srcRowStep;
    cells.dstRowStep = a.dstRowStep;
    cells.outW = g.outW;
    cells.outH = g.outH;
    cells.xs = w.xs;
    cells.ys = w.ys;
    cells.srcPixelStep = a.srcPixelStep;
    cells.dstPixelStep = a.dstPixelStep;
    cells.lanes = lanes;
    cells.shift = w.shift;
    cells.R = 1.0 / (static_cast<double>(a.xScale) * a.yScale);
    cells.sums = sums;
    for (int grp = 0; grp < groups; ++grp) {
        cells.src = a.src + grp * a.srcChanStep + static_cast<long long>(g.r0) * a.srcRowStep +
                    static_cast<long long>(g.c0) * a.srcPixelStep * S;
        cells.dst = a.dst + grp * a.dstChanStep;
        rows(&cells);
    }
    ownAlignedFree(sums);
    advancePositions(a, g);
    return 1;
}

// wholeRows: the rows for whole scales, or null for the float passes alone;
// lines: the first pass's rows.
template <class T>
int superSample(const Args &a, ZofWholeCellsKernel wholeRows, const ZofSuperLineKernels &lines)
{
    const SuperGeom g = superGeom(a);
    if (g.empty) {
        advancePositions(a, g);
        return 1;
    }
    const double R = 1.0 / (static_cast<double>(a.xScale) * a.yScale);
    if constexpr (SuperTraits<T>::kInteger) {
        Whole w{};
        if (wholeRows && wholeScales(a, g, SuperTraits<T>::kMax, &w))
            return superWholeScales<T>(a, g, w, wholeRows);
    }
    const SuperLines l = superLines<T>(a, g);
    long long band = kBandFloats / l.span;
    if (band < 1)
        band = 1;
    if (band > g.outH)
        band = g.outH;
    // One block: the lines of a band, then the cells of the columns.
    const long long lineBytes = ((band + 1) * l.span * 4 + 31) / 32 * 32;
    unsigned char *block = static_cast<unsigned char *>(
        ownAlignedAllocSize(lineBytes + static_cast<long long>(g.outW) * static_cast<long long>(sizeof(ColumnCell))));
    if (!block)
        return noBuffer(a, g, SuperTraits<T>::kLine);
    ColumnCell *cells = reinterpret_cast<ColumnCell *>(block + lineBytes);
    const int nCells = columnCells(a, g, cells);
    superPasses<T>(a, g, l, cells, nCells, reinterpret_cast<float *>(block), static_cast<int>(band), R, lines);
    ownAlignedFree(block);
    advancePositions(a, g);
    return 1;
}

// ---- linear and cubic -----------------------------------------------------

// The stored value of an interpolation: linear truncates (the value lies
// between its samples), cubic truncates and clamps; 32F unclamped.
template <class T>
struct Stored {
    static T linear(double v) { return static_cast<T>(static_cast<int>(v)); }
    static T cubic(double v)
    {
        const double hi = sizeof(T) == 1 ? 255.0 : 65535.0;
        if (!(v > 0.0))
            return 0;
        if (v >= hi)
            return static_cast<T>(hi);
        return static_cast<T>(static_cast<int>(v));
    }
};
template <>
struct Stored<float> {
    static float linear(double v) { return static_cast<float>(v); }
    static float cubic(double v) { return static_cast<float>(v); }
};

// The four-point Lagrange cubic at nodes -1, 0, 1, 2 in power form, before
// the factor 1/6.
double cubicSum(double qm, double q0, double q1, double q2, double t)
{
    const double t2 = t * t, t3 = t2 * t;
    const double c1 = -2.0 * qm - 3.0 * q0 + 6.0 * q1 - q2;
    const double c2 = 3.0 * qm - 6.0 * q0 + 3.0 * q1;
    const double c3 = -qm + 3.0 * q0 - 3.0 * q1 + q2;
    return 6.0 * q0 + t * c1 + t2 * c2 + t3 * c3;
}

// Index and fraction of a position on an axis of n samples.  Cubic: the
// window i - 1 .. i + 2 moves back by one at the far edge (t then in
// [1, 2)).  Indices stay within [0, n - 1]: a piece that starts inside a
// tile row below its first sample would otherwise read before its region.
struct Tap {
    int i;
    double t;
};

Tap tapAt(double pos, int n, bool cubic)
{
    Tap tp;
    tp.i = truncTo(pos, INT_MAX);
    tp.t = pos - tp.i;
    if (cubic && tp.i >= n - 2) {
        tp.i -= 1;
        tp.t += 1.0;
    }
    return tp;
}

int within(long long i, int n) { return static_cast<int>(i < 0 ? 0 : i >= n ? n - 1 : i); }

// Samples of one axis at index k of a line with `stride` bytes between them.
template <class T>
double sampleAt(const unsigned char *line, long long stride, long long k, int n)
{
    return static_cast<double>(ownLoad<T>(line + within(k, n) * stride));
}

template <class T, bool kCubic>
double interpolate(const unsigned char *line, long long stride, const Tap &tp, int n)
{
    if (!kCubic) {
        const double a = sampleAt<T>(line, stride, tp.i, n), b = sampleAt<T>(line, stride, tp.i + 1LL, n);
        return (1.0 - tp.t) * a + tp.t * b;
    }
    return cubicSum(sampleAt<T>(line, stride, tp.i - 1LL, n), sampleAt<T>(line, stride, tp.i, n),
                    sampleAt<T>(line, stride, tp.i + 1LL, n), sampleAt<T>(line, stride, tp.i + 2LL, n), tp.t) *
           kSixth;
}

template <class T, bool kCubic>
T storedValue(double v)
{
    return kCubic ? Stored<T>::cubic(v) : Stored<T>::linear(v);
}

struct Axes {
    int cols, rows, nCh; // destination
    int m, n;            // source columns and rows available
};

Axes axesOf(const Args &a)
{
    return Axes{countOf(a.dstRowLen, a.dstPixelStep), countOf(a.dstRowsEnd, a.dstRowStep),
                countOf(a.dstChanEnd, a.dstChanStep), countOf(a.srcRowLen, a.srcPixelStep),
                countOf(a.srcRowsEnd, a.srcRowStep)};
}

// Interpolation along x; the source row of each destination row is trunc(y).
template <class T, bool kCubic>
int alongX(const Args &a)
{
    const Axes ax = axesOf(a);
    const long long S = sizeof(T), px = a.srcPixelStep * S;
    double x = *a.xPos, y = *a.yPos;
    if (ax.m > 0 && ax.n > 0)
        for (int c = 0; c < ax.nCh; ++c) {
            y = *a.yPos;
            for (int r = 0; r < ax.rows; ++r) {
                const unsigned char *row = a.src + c * a.srcChanStep + within(truncTo(y, INT_MAX), ax.n) * a.srcRowStep;
                unsigned char *out = a.dst + c * a.dstChanStep + r * a.dstRowStep;
                const long long outStep = a.dstPixelStep * S;
                int j = 0;
                x = *a.xPos;
                if (x < kStart && ax.cols > 0) {
                    ownStore<T>(out, ownLoad<T>(row));
                    x = a.xScale;
                    j = 1;
                }
                for (; j < ax.cols; ++j) {
                    const double v = interpolate<T, kCubic>(row, px, tapAt(x, ax.m, kCubic), ax.m);
                    ownStore<T>(out + j * outStep, storedValue<T, kCubic>(v));
                    x += a.xScale;
                }
                y += a.yScale;
            }
        }
    *a.xPos = static_cast<float>(x);
    *a.yPos = static_cast<float>(y);
    return 1;
}

// Interpolation along y; the source column of each destination column is
// trunc(x).
template <class T, bool kCubic>
int alongY(const Args &a)
{
    const Axes ax = axesOf(a);
    const long long S = sizeof(T);
    double x = *a.xPos, y = *a.yPos;
    if (ax.m > 0 && ax.n > 0)
        for (int c = 0; c < ax.nCh; ++c) {
            x = *a.xPos;
            for (int j = 0; j < ax.cols; ++j) {
                const unsigned char *column =
                    a.src + c * a.srcChanStep + within(truncTo(x, INT_MAX), ax.m) * (a.srcPixelStep * S);
                unsigned char *out = a.dst + c * a.dstChanStep + j * (a.dstPixelStep * S);
                int r = 0;
                y = *a.yPos;
                if (y < kStart && ax.rows > 0) {
                    ownStore<T>(out, ownLoad<T>(column));
                    y = a.yScale;
                    r = 1;
                }
                for (; r < ax.rows; ++r) {
                    const double v = interpolate<T, kCubic>(column, a.srcRowStep, tapAt(y, ax.n, kCubic), ax.n);
                    ownStore<T>(out + r * a.dstRowStep, storedValue<T, kCubic>(v));
                    y += a.yScale;
                }
                x += a.xScale;
            }
        }
    *a.xPos = static_cast<float>(x);
    *a.yPos = static_cast<float>(y);
    return 1;
}

// Both axes.  A start at position 0 takes row 0 along x alone and then
// column 0 along y alone, so neither reads row or column 1 of the axis at its
// start.
template <class T, bool kCubic>
int alongBoth(const Args &in)
{
    const Axes all = axesOf(in);
    if (all.cols <= 0 || all.rows <= 0)
        return 1;
    Args a = in;
    float xp = *in.xPos, yp = *in.yPos;
    a.xPos = &xp;
    a.yPos = &yp;
    if (yp < kStart) {
        Args first = a;
        float fx = xp, fy = yp;
        first.dstRowsEnd = a.dstRowsEnd < a.dstRowStep ? a.dstRowsEnd : a.dstRowStep;
        first.xPos = &fx;
        first.yPos = &fy;
        alongX<T, kCubic>(first);
        a.dst += a.dstRowStep;
        a.dstRowsEnd -= a.dstRowStep;
        yp = yp + a.yScale;
        if (a.dstRowsEnd <= 0) {
            *in.xPos = fx;
            *in.yPos = yp;
            return 1;
        }
    }
    if (xp < kStart) {
        Args first = a;
        float fx = xp, fy = yp;
        first.dstRowLen = a.dstRowLen < a.dstPixelStep ? a.dstRowLen : a.dstPixelStep;
        first.xPos = &fx;
        first.yPos = &fy;
        alongY<T, kCubic>(first);
        a.dst += a.dstPixelStep * static_cast<long long>(sizeof(T));
        a.dstRowLen -= a.dstPixelStep;
        xp = xp + a.xScale;
        if (a.dstRowLen <= 0) {
            *in.xPos = xp;
            *in.yPos = fy;
            return 1;
        }
    }
    const Axes ax = axesOf(a);
    const long long S = sizeof(T), px = a.srcPixelStep * S;
    double x = xp, y = yp;
    if (ax.m > 0 && ax.n > 0)
        for (int c = 0; c < ax.nCh; ++c) {
            const unsigned char *plane = a.src + c * a.srcChanStep;
            y = yp;
            for (int r = 0; r < ax.rows; ++r) {
                const Tap ty = tapAt(y, ax.n, kCubic);
                unsigned char *out = a.dst + c * a.dstChanStep + r * a.dstRowStep;
                x = xp;
                for (int j = 0; j < ax.cols; ++j) {
                    const Tap tx = tapAt(x, ax.m, kCubic);
                    double v;
                    if (!kCubic) {
                        const unsigned char *r0 = plane + within(ty.i, ax.n) * a.srcRowStep;
                        const unsigned char *r1 = plane + within(ty.i + 1LL, ax.n) * a.srcRowStep;
                        const double s00 = sampleAt<T>(r0, px, tx.i, ax.m), s01 = sampleAt<T>(r0, px, tx.i + 1LL, ax.m);
                        const double s10 = sampleAt<T>(r1, px, tx.i, ax.m), s11 = sampleAt<T>(r1, px, tx.i + 1LL, ax.m);
                        const double fx = tx.t, fy = ty.t;
                        v = (1.0 - fy) * (s00 * (1.0 - fx) + s01 * fx) + fy * (s10 * (1.0 - fx) + s11 * fx);
                    } else {
                        double q[4];
                        for (int k = 0; k < 4; ++k)
                            q[k] = interpolate<T, true>(plane + within(ty.i - 1LL + k, ax.n) * a.srcRowStep, px, tx,
                                                        ax.m);
                        v = cubicSum(q[0], q[1], q[2], q[3], ty.t) * kSixth;
                    }
                    ownStore<T>(out + j * (a.dstPixelStep * S), storedValue<T, kCubic>(v));
                    x += a.xScale;
                }
                y += a.yScale;
            }
        }
    *in.xPos = static_cast<float>(x);
    *in.yPos = static_cast<float>(y);
    return 1;
}

} // namespace

#define ZOF_DECIMATE_INSTANCE(name, body)                                                                \
    ZOF_DECIMATE_KERNEL(name)                                                                            \
    {                                                                                                    \
        return body(ZOF_DECIMATE_ARGS);                                                                  \
    }

ZOF_DECIMATE_INSTANCE(ownDecimateNearest8u, nearest<uint8_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateNearest16u, nearest<uint16_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateNearest32f, nearest<float>)

void ownDecimateWhole8uSse2(const ZofWholeCells *cells) { wholeCells<uint8_t>(*cells); }
void ownDecimateWhole16uSse2(const ZofWholeCells *cells) { wholeCells<uint16_t>(*cells); }

const ZofSuperLineKernels ownSuperLinesSse2 = {
    {addLine<uint8_t>, addLine<uint16_t>, addLine<float>},
    {assignLine<uint8_t>, assignLine<uint16_t>, assignLine<float>},
};

namespace {
template <class T>
ZofWholeCellsKernel wholeSse2()
{
    if constexpr (!SuperTraits<T>::kInteger)
        return nullptr;
    return sizeof(T) == 1 ? ownDecimateWhole8uSse2 : ownDecimateWhole16uSse2;
}
template <class T>
ZofWholeCellsKernel wholeAvx2()
{
    if constexpr (!SuperTraits<T>::kInteger)
        return nullptr;
    return sizeof(T) == 1 ? ownDecimateWhole8uAvx2 : ownDecimateWhole16uAvx2;
}
template <class T>
int superChosen(const Args &a)
{
    if constexpr (SuperTraits<T>::kInteger)
        return superSample<T>(a, chosenWholeCells<T>(), chosenLines());
    else
        return superSample<T>(a, nullptr, chosenLines());
}
template <class T>
int superPlain(const Args &a)
{
    return superSample<T>(a, nullptr, ownSuperLinesSse2);
}
template <class T>
int superSse2(const Args &a)
{
    return superSample<T>(a, wholeSse2<T>(), ownSuperLinesSse2);
}
template <class T>
int superAvx2(const Args &a)
{
    return superSample<T>(a, wholeAvx2<T>(), ownSuperLinesAvx2);
}
} // namespace

ZOF_DECIMATE_INSTANCE(ownDecimateSuper8u, superChosen<uint8_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper16u, superChosen<uint16_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper32f, superChosen<float>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper8uPlain, superPlain<uint8_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper16uPlain, superPlain<uint16_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper8uSse2, superSse2<uint8_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper16uSse2, superSse2<uint16_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper32fSse2, superSse2<float>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper8uAvx2, superAvx2<uint8_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper16uAvx2, superAvx2<uint16_t>)
ZOF_DECIMATE_INSTANCE(ownDecimateSuper32fAvx2, superAvx2<float>)

#define ZOF_INTERPOLATING(mode, cubic)                                                                   \
    ZOF_DECIMATE_INSTANCE(ownDecimate##mode##X8u, (alongX<uint8_t, cubic>))                              \
    ZOF_DECIMATE_INSTANCE(ownDecimate##mode##Y8u, (alongY<uint8_t, cubic>))                              \
    ZOF_DECIMATE_INSTANCE(ownDecimate##mode##8u, (alongBoth<uint8_t, cubic>))                            \
    ZOF_DECIMATE_INSTANCE(ownDecimate##mode##X16u, (alongX<uint16_t, cubic>))                            \
    ZOF_DECIMATE_INSTANCE(ownDecimate##mode##Y16u, (alongY<uint16_t, cubic>))                            \
    ZOF_DECIMATE_INSTANCE(ownDecimate##mode##16u, (alongBoth<uint16_t, cubic>))                          \
    ZOF_DECIMATE_INSTANCE(ownDecimate##mode##X32f, (alongX<float, cubic>))                               \
    ZOF_DECIMATE_INSTANCE(ownDecimate##mode##Y32f, (alongY<float, cubic>))                               \
    ZOF_DECIMATE_INSTANCE(ownDecimate##mode##32f, (alongBoth<float, cubic>))

ZOF_INTERPOLATING(Linear, false)
ZOF_INTERPOLATING(Cubic, true)

// ---- 1U ---------------------------------------------------------------------

int ownBitRunMask(int hi, int lo)
{
    static const unsigned char kUpTo[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
    if (hi < lo || hi > 7 || lo < 0)
        return 0;
    return kUpTo[hi + 1] & ~kUpTo[lo];
}

void ownGatherBits1u(const unsigned char *row, unsigned char *byte, int hi, int lo, float xScale, float *x,
                     long long lastBit)
{
    if (hi < lo)
        return;
    unsigned acc = 0;
    float pos = *x;
    for (int k = hi; k >= lo; --k) {
        long long b = truncTo(pos, INT_MAX);
        if (lastBit >= 0 && b > lastBit)
            b = lastBit;
        acc = (acc << 1) | static_cast<unsigned>(bitAt(row, b));
        pos = pos + xScale;
    }
    *x = pos;
    *byte = static_cast<unsigned char>((*byte & ~ownBitRunMask(hi, lo)) | (acc << lo));
}

void ownGatherByte1u(const unsigned char *row, unsigned char *byte, float xScale, float *x, long long lastBit)
{
    ownGatherBits1u(row, byte, 7, 0, xScale, x, lastBit);
}

ZOF_DECIMATE_KERNEL(ownDecimateNearest1u)
{
    (void)dstChanEnd;
    (void)dstPixelStep;
    (void)srcPixelStep;
    // Bit offsets are 0 to 7.
    const long long d = dstChanStep & 7, n = dstRowLen;
    const int s = static_cast<int>(srcChanStep & 7);
    const int rows = countOf(dstRowsEnd, dstRowStep);
    const long long lastBit = srcRowLen > 0 ? s + srcRowLen - 1 : -1;
    const int lastRow = srcRowsEnd > 0 ? countOf(srcRowsEnd, srcRowStep) - 1 : INT_MAX;
    const BitRun run(d, n);
    double y = *yPos;
    float x = *xPos + static_cast<float>(s);
    if (lastRow >= 0)
        for (int r = 0; r < rows; ++r) {
            const unsigned char *row = src + indexAt(y, lastRow) * srcRowStep;
            unsigned char *out = dst + r * dstRowStep;
            x = *xPos + static_cast<float>(s);
            if (run.bytes == 1) {
                ownGatherBits1u(row, out, run.hi, run.lo, xScale, &x, lastBit);
            } else if (run.bytes >= 2) {
                ownGatherBits1u(row, out, run.hi, 0, xScale, &x, lastBit);
                for (long long b = 1; b + 1 < run.bytes; ++b)
                    ownGatherByte1u(row, out + b, xScale, &x, lastBit);
                ownGatherBits1u(row, out + run.bytes - 1, 7, run.lo, xScale, &x, lastBit);
            }
            y += yScale;
        }
    *yPos = static_cast<float>(y);
    if (rows > 0 && lastRow >= 0)
        *xPos = x - static_cast<float>(s);
    return 1;
}

int ownSuperCell1u(const unsigned char *src, long long top, long long bottom, long long rowBytes, long long a,
                   long long b, float topFrac, float bottomFrac, float leftFrac, float rightFrac, float R,
                   long long rows, long long end)
{
    auto bit = [&](long long r, long long c) -> double {
        if (r < 0 || r >= rows || c < 0 || c >= end)
            return 0.0;
        return bitAt(src + r * rowBytes, c);
    };
    const double tf = topFrac, bf = bottomFrac, lf = leftFrac, rf = rightFrac;
    double sum = 0.0;
    for (long long r = top + 1; r < bottom; ++r)
        for (long long c = a + 1; c < b; ++c)
            sum += bit(r, c);
    if (tf > kEps) {
        sum += tf * lf * bit(top, a);
        for (long long c = a + 1; c < b; ++c)
            sum += tf * bit(top, c);
        if (rf > kEps)
            sum += tf * rf * bit(top, b);
    }
    if (bf > kEps) {
        sum += bf * lf * bit(bottom, a);
        for (long long c = a + 1; c < b; ++c)
            sum += bf * bit(bottom, c);
        if (rf > kEps)
            sum += bf * rf * bit(bottom, b);
    }
    if (lf > kEps)
        for (long long r = top + 1; r < bottom; ++r)
            sum += lf * bit(r, a);
    if (rf > kEps)
        for (long long r = top + 1; r < bottom; ++r)
            sum += rf * bit(r, b);
    return sum * static_cast<double>(R) + 0.5 >= 1.0 ? 1 : 0;
}

void ownSuperByte1u(const unsigned char *src, unsigned char *byte, int count, long long top, long long bottom,
                    long long rowBytes, float topFrac, float bottomFrac, float R, long long end, float xScale,
                    float *a, float *x, long long rows)
{
    const double e = asDouble(end);
    double pos = *x, first = *a;
    unsigned acc = 0;
    for (int k = 0; k < count; ++k) {
        double posEnd = pos + xScale;
        double last = truncd(posEnd);
        if (last >= e) {
            // The cell at the end of the row moves left to end there.
            pos = e - xScale;
            first = truncd(pos);
            posEnd = e;
            last = e;
        }
        const float lf = static_cast<float>(1.0 - (pos - first));
        const float rf = static_cast<float>(posEnd - last);
        const int bitValue =
            ownSuperCell1u(src, top, bottom, rowBytes, truncTo(first, INT_MAX), truncTo(last, INT_MAX), topFrac,
                           bottomFrac, lf, rf, R, rows, end);
        acc = (acc << 1) | static_cast<unsigned>(bitValue);
        pos = posEnd;
        first = last;
    }
    *byte = static_cast<unsigned char>(acc);
    *x = static_cast<float>(pos);
    *a = static_cast<float>(first);
}

void ownSuperBits1u(const unsigned char *src, unsigned char *byte, int hi, int lo, long long top,
                    long long bottom, long long rowBytes, float topFrac, float bottomFrac, float R, long long end,
                    float xScale, float *a, float *x, long long rows)
{
    if (hi < lo)
        return;
    unsigned char bits = 0;
    ownSuperByte1u(src, &bits, hi - lo + 1, top, bottom, rowBytes, topFrac, bottomFrac, R, end, xScale, a, x, rows);
    *byte = static_cast<unsigned char>((*byte & ~ownBitRunMask(hi, lo)) | (bits << lo));
}

ZOF_DECIMATE_KERNEL(ownDecimateSuper1u)
{
    (void)dstChanEnd;
    (void)dstPixelStep;
    (void)srcPixelStep;
    const float R = static_cast<float>(1.0 / (xScale * yScale));
    const long long d = dstChanStep & 7, n = dstRowLen;
    const int s = static_cast<int>(srcChanStep & 7);
    const long long end = s + srcRowLen;
    const int rowsAvail = countOf(srcRowsEnd, srcRowStep);
    const int rows = countOf(dstRowsEnd, dstRowStep);
    const BitRun run(d, n);
    double y = *yPos;
    float x = *xPos + static_cast<float>(s);
    for (int r = 0; r < rows; ++r) {
        double yEnd = y + yScale;
        double top = truncd(y), bottom = truncd(yEnd);
        if (bottom >= rowsAvail) {
            // The cell at the bottom of the source moves up to end there.
            yEnd = rowsAvail;
            y = yEnd - yScale;
            top = truncd(y);
            bottom = rowsAvail;
        }
        const float tf = static_cast<float>(1.0 - (y - top));
        const float bf = static_cast<float>(yEnd - bottom);
        const long long t = top < 0.0 ? -1 : truncTo(top, INT_MAX), b = truncTo(bottom, INT_MAX);
        x = *xPos + static_cast<float>(s);
        float a = static_cast<float>(truncd(x));
        unsigned char *out = dst + r * dstRowStep;
        if (run.bytes == 1) {
            ownSuperBits1u(src, out, run.hi, run.lo, t, b, srcRowStep, tf, bf, R, end, xScale, &a, &x, rowsAvail);
        } else if (run.bytes >= 2) {
            ownSuperBits1u(src, out, run.hi, 0, t, b, srcRowStep, tf, bf, R, end, xScale, &a, &x, rowsAvail);
            for (long long k = 1; k + 1 < run.bytes; ++k)
                ownSuperByte1u(src, out + k, 8, t, b, srcRowStep, tf, bf, R, end, xScale, &a, &x, rowsAvail);
            ownSuperBits1u(src, out + run.bytes - 1, 7, run.lo, t, b, srcRowStep, tf, bf, R, end, xScale, &a, &x,
                           rowsAvail);
        }
        y = yEnd;
    }
    *yPos = static_cast<float>(y);
    if (rows > 0)
        *xPos = x - static_cast<float>(s);
    return 1;
}
