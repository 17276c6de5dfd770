// The rectangle fetch.  The rectangle is cut into a top, middle and bottom
// band of rows and, within each band, a left, image and right part of
// columns; everything outside the image is built from image pixels picked by
// the side's border mode (corners follow the top or bottom side), either by
// copying the runs the mode maps to or by replicating within the buffer.
// Bands are filled top to bottom and parts left to right, and a mirror or
// wrap part is copied one period of its coordinate map at a time, so the
// order in which a tiled image's tiles are requested follows from the
// rectangle alone.  Sizes are computed in 64 bits: a rectangle that cannot be
// had gives null rather than a wrapped allocation.
#include "ownrect.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "owngeom.h"
#include "ownvalid.h"
#include "ownmem.h"

namespace {

bool isAlign(int align) { return align == 4 || align == 8 || align == 16 || align == 32; }

long long minLL(long long a, long long b) { return a < b ? a : b; }
long long maxLL(long long a, long long b) { return a > b ? a : b; }

// Floor division and the two periodic maps, for any sign of c.
long long floorDiv(long long c, long long n)
{
    long long q = c / n;
    return (c % n != 0 && c < 0) ? q - 1 : q;
}

long long wrapIndex(long long c, long long n) { return c - floorDiv(c, n) * n; }

// The edge pixel is repeated at each fold: -1 maps to 0, n to n - 1.
long long mirrorIndex(long long c, long long n)
{
    const long long m = wrapIndex(c, 2 * n);
    return m < n ? m : 2 * n - 1 - m;
}

// ---- bits of 1U rows, most significant bit first ----

inline bool getBit(const unsigned char *row, ptrdiff_t i)
{
    return (row[i >> 3] & (0x80u >> (i & 7))) != 0;
}

inline void putBit(unsigned char *row, ptrdiff_t i, bool value)
{
    const unsigned char bit = static_cast<unsigned char>(0x80u >> (i & 7));
    if (value)
        row[i >> 3] |= bit;
    else
        row[i >> 3] &= static_cast<unsigned char>(~bit);
}

// ORs n bits from bit sx of src into the cleared bits from bit dx of dst,
// a whole destination byte at a time between a bitwise head and tail.  A
// source byte past the first is read only when bits of the run lie in it.
void orBitsAscending(const unsigned char *src, ptrdiff_t sx, unsigned char *dst, ptrdiff_t dx,
                     ptrdiff_t n)
{
    ptrdiff_t i = 0;
    for (; i < n && ((dx + i) & 7) != 0; ++i)
        if (getBit(src, sx + i))
            putBit(dst, dx + i, true);
    for (; i + 8 <= n; i += 8) {
        const ptrdiff_t s = sx + i;
        const unsigned shift = static_cast<unsigned>(s & 7);
        unsigned v = static_cast<unsigned>(src[s >> 3]) << shift;
        if (shift)
            v |= src[(s >> 3) + 1] >> (8 - shift);
        dst[(dx + i) >> 3] |= static_cast<unsigned char>(v);
    }
    for (; i < n; ++i)
        if (getBit(src, sx + i))
            putBit(dst, dx + i, true);
}

// ---- sample kernels, one template per sample size ----

template <typename T> void fillSamples(char *dst, ptrdiff_t count, T value)
{
    T *d = reinterpret_cast<T *>(dst);
    for (ptrdiff_t i = 0; i < count; ++i)
        d[i] = value;
}

// A descending run: src is the run's first (rightmost) pixel and the pixels
// go leftwards.  The pixel size is a constant for the common layouts, so each
// move is a fixed-size copy.
template <int N> void copyReversedPixels(char *dst, const char *src, ptrdiff_t count)
{
    for (ptrdiff_t i = 0; i < count; ++i)
        memcpy(dst + i * N, src - i * N, N);
}

void copyReversed(char *dst, const char *src, ptrdiff_t count, int pixelBytes)
{
    switch (pixelBytes) {
    case 1: copyReversedPixels<1>(dst, src, count); return;
    case 2: copyReversedPixels<2>(dst, src, count); return;
    case 3: copyReversedPixels<3>(dst, src, count); return;
    case 4: copyReversedPixels<4>(dst, src, count); return;
    case 6: copyReversedPixels<6>(dst, src, count); return;
    case 8: copyReversedPixels<8>(dst, src, count); return;
    case 12: copyReversedPixels<12>(dst, src, count); return;
    case 16: copyReversedPixels<16>(dst, src, count); return;
    default:
        for (ptrdiff_t i = 0; i < count; ++i)
            memcpy(dst + i * pixelBytes, src - i * pixelBytes, pixelBytes);
    }
}

// The constant of a side widened to 32 bits: every sample of the word holds
// the depth's sample of the constant, 1U all ones for an odd constant.
uint32_t widenConstant(unsigned depth, int value)
{
    switch (depth) {
    case ZOF_DEPTH_1U:
        return (value & 1) ? 0xFFFFFFFFu : 0u;
    case ZOF_DEPTH_8U:
    case ZOF_DEPTH_8S:
        return (static_cast<uint32_t>(value) & 0xFFu) * 0x01010101u;
    case ZOF_DEPTH_16U:
    case ZOF_DEPTH_16S: {
        const uint32_t half = static_cast<uint32_t>(value) & 0xFFFFu;
        return half | (half << 16);
    }
    case ZOF_DEPTH_32F: {
        const float f = static_cast<float>(value);
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        return bits;
    }
    default:
        return static_cast<uint32_t>(value);
    }
}

// Writes count samples of sampleBytes each, all equal to the widened pattern.
void fillPattern(char *dst, ptrdiff_t count, int sampleBytes, uint32_t pattern)
{
    switch (sampleBytes) {
    case 1: fillSamples<uint8_t>(dst, count, static_cast<uint8_t>(pattern)); return;
    case 2: fillSamples<uint16_t>(dst, count, static_cast<uint16_t>(pattern)); return;
    default: fillSamples<uint32_t>(dst, count, pattern); return;
    }
}

// Copies from one memory block: the image's pixels or one tile.  Coordinates
// are those of the block; runs go in the direction from a to b.
void ownCopyRect(const char *src, ptrdiff_t srcStep, ptrdiff_t srcPlaneSize, int xa, int ya,
                 int xb, int yb, char *buffer, int bx, int by, int step, ptrdiff_t planeSize,
                 int pixelBytes, int planes)
{
    const int dx = xa <= xb ? 1 : -1;
    const int dy = ya <= yb ? 1 : -1;
    const ptrdiff_t cols = static_cast<ptrdiff_t>(xb - xa) * dx + 1;
    const ptrdiff_t rows = static_cast<ptrdiff_t>(yb - ya) * dy + 1;
    for (int p = 0; p < planes; ++p) {
        const char *srcPlane = src + p * srcPlaneSize;
        char *dstPlane = buffer + p * planeSize;
        for (ptrdiff_t r = 0; r < rows; ++r) {
            const char *srcRow = srcPlane + (ya + r * dy) * srcStep;
            char *dstRow = dstPlane + (by + r) * static_cast<ptrdiff_t>(step);
            if (pixelBytes == 0) {
                const auto *s = reinterpret_cast<const unsigned char *>(srcRow);
                auto *d = reinterpret_cast<unsigned char *>(dstRow);
                if (dx > 0) {
                    orBitsAscending(s, xa, d, bx, cols);
                } else {
                    for (ptrdiff_t i = 0; i < cols; ++i)
                        if (getBit(s, xa - i))
                            putBit(d, bx + i, true);
                }
            } else if (dx > 0) {
                memcpy(dstRow + static_cast<ptrdiff_t>(bx) * pixelBytes,
                       srcRow + static_cast<ptrdiff_t>(xa) * pixelBytes, cols * pixelBytes);
            } else {
                copyReversed(dstRow + static_cast<ptrdiff_t>(bx) * pixelBytes,
                             srcRow + static_cast<ptrdiff_t>(xa) * pixelBytes, cols, pixelBytes);
            }
        }
    }
}

// ---- replication within the buffer (every plane; 1U by bits) ----

struct Buffer {
    char *data;
    int step;
    ptrdiff_t planeSize;
    int pixelBytes; // 0: 1U
    int planes;
    int sampleBytes;

    char *row(int plane, ptrdiff_t r) const { return data + plane * planeSize + r * step; }
};

// Each row's pixel in column srcCol copied over the count columns after it.
void ownReplicateColumn(const Buffer &b, ptrdiff_t srcCol, ptrdiff_t by, ptrdiff_t rows,
                        ptrdiff_t count)
{
    if (count <= 0)
        return;
    for (int p = 0; p < b.planes; ++p) {
        for (ptrdiff_t r = by; r < by + rows; ++r) {
            char *row = b.row(p, r);
            if (b.pixelBytes == 0) {
                auto *bits = reinterpret_cast<unsigned char *>(row);
                const bool v = getBit(bits, srcCol);
                for (ptrdiff_t i = 1; i <= count; ++i)
                    putBit(bits, srcCol + i, v);
                continue;
            }
            // Doubling copies: the run [srcCol, srcCol + count] starts with
            // the source pixel, and each copy takes what is already made.
            char *base = row + srcCol * b.pixelBytes;
            const ptrdiff_t total = count + 1;
            ptrdiff_t done = 1;
            while (done < total) {
                const ptrdiff_t n = minLL(done, total - done);
                memcpy(base + done * b.pixelBytes, base, n * b.pixelBytes);
                done += n;
            }
        }
    }
}

// The row segment [bx, bx + cols) of row srcRow copied down over count rows.
void ownReplicateRow(const Buffer &b, ptrdiff_t bx, ptrdiff_t cols, ptrdiff_t srcRow,
                     ptrdiff_t count)
{
    for (int p = 0; p < b.planes; ++p) {
        const char *src = b.row(p, srcRow);
        for (ptrdiff_t r = srcRow + 1; r <= srcRow + count; ++r) {
            char *dst = b.row(p, r);
            if (b.pixelBytes == 0) {
                const auto *s = reinterpret_cast<const unsigned char *>(src);
                auto *d = reinterpret_cast<unsigned char *>(dst);
                for (ptrdiff_t i = bx; i < bx + cols; ++i)
                    putBit(d, i, getBit(s, i));
            } else {
                memcpy(dst + bx * b.pixelBytes, src + bx * b.pixelBytes, cols * b.pixelBytes);
            }
        }
    }
}

// Pixel (bx, by) copied over the cols x rows block that starts with it.
void ownReplicatePixel(const Buffer &b, ptrdiff_t bx, ptrdiff_t by, ptrdiff_t cols,
                       ptrdiff_t rows)
{
    ownReplicateColumn(b, bx, by, 1, cols - 1);
    ownReplicateRow(b, bx, cols, by, rows - 1);
}

// ---- the bands ----

enum { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

class RectFetch {
public:
    RectFetch(ZofImage *image, const Buffer &buffer, int x, int y, int width, int height)
        : image_(image), b_(buffer), x_(x), y_(y), w_(image->width), h_(image->height)
    {
        nTop_ = y < 0 ? minLL(height, -static_cast<long long>(y)) : 0;
        const long long midEnd = minLL(static_cast<long long>(y) + height, h_);
        nMid_ = maxLL(0, midEnd - maxLL(y, 0));
        nBottom_ = height - nTop_ - nMid_;
        nLeft_ = x < 0 ? minLL(width, -static_cast<long long>(x)) : 0;
        const long long imgEnd = minLL(static_cast<long long>(x) + width, w_);
        nImg_ = maxLL(0, imgEnd - maxLL(x, 0));
        nRight_ = width - nLeft_ - nImg_;
    }

    // False when a tile was not delivered or a tile list could not be had.
    bool run()
    {
        if (nTop_ > 0 && !outerBand(kTop, y_, 0, nTop_, 0))
            return false;
        if (nMid_ > 0 && !middleBand())
            return false;
        if (nBottom_ > 0 && !outerBand(kBottom, y_ + nTop_ + nMid_, nTop_ + nMid_, nBottom_, h_ - 1))
            return false;
        return true;
    }

private:
    int mode(int side) const { return image_->borderModes[side] & 3; }

    // Image columns xa..xb of rows ya..yb to the buffer at the pixel whose
    // image coordinates are (X, Y).
    bool copy(long long xa, long long ya, long long xb, long long yb, long long bx, long long by)
    {
        return ownCopyTiledRect(image_, static_cast<int>(xa), static_cast<int>(ya),
                                static_cast<int>(xb), static_cast<int>(yb), b_.data,
                                static_cast<int>(bx), static_cast<int>(by), b_.step,
                                b_.planeSize, b_.pixelBytes, b_.planes) == 0;
    }

    long long map(int borderMode, long long c, long long n) const
    {
        return borderMode == ZOF_BORDER_MIRROR ? mirrorIndex(c, n) : wrapIndex(c, n);
    }

    // Calls f(s0, s1) for each stretch of [c0, c1] that one period of size n
    // covers, in ascending order.
    template <typename F> static bool forEachPeriod(long long c0, long long c1, long long n, F f)
    {
        for (long long s0 = c0; s0 <= c1;) {
            const long long s1 = minLL(c1, (floorDiv(s0, n) + 1) * n - 1);
            if (!f(s0, s1))
                return false;
            s0 = s1 + 1;
        }
        return true;
    }

    // Columns [X0, X0 + nCols) and rows [Y0, Y0 + nRows) by a mirror or wrap
    // mode applied to both coordinates: row periods outer, column periods inner.
    bool periodicBlock(int borderMode, long long X0, long long nCols, long long Y0, long long nRows)
    {
        return forEachPeriod(Y0, Y0 + nRows - 1, h_, [&](long long r0, long long r1) {
            const long long ya = map(borderMode, r0, h_), yb = map(borderMode, r1, h_);
            return forEachPeriod(X0, X0 + nCols - 1, w_, [&](long long c0, long long c1) {
                return copy(map(borderMode, c0, w_), ya, map(borderMode, c1, w_), yb, c0 - x_,
                            r0 - y_);
            });
        });
    }

    // The top or bottom band, all its columns by the side's mode.
    bool outerBand(int side, long long Y0, long long by, long long nRows, long long edgeRow)
    {
        const int m = mode(side);
        if (m == ZOF_BORDER_CONST) {
            const uint32_t pattern = widenConstant(image_->depth, image_->borderConsts[side]);
            for (int p = 0; p < b_.planes; ++p)
                for (long long r = by; r < by + nRows; ++r)
                    fillSamples<uint32_t>(b_.row(p, r), b_.step / 4, pattern);
            return true;
        }
        const long long imgX0 = maxLL(x_, 0);
        const long long bxRight = nLeft_ + nImg_;
        if (m == ZOF_BORDER_CLAMP) {
            if (nLeft_ > 0) {
                if (!copy(0, edgeRow, 0, edgeRow, 0, by))
                    return false;
                ownReplicatePixel(b_, 0, by, nLeft_, nRows);
            }
            if (nImg_ > 0) {
                if (!copy(imgX0, edgeRow, imgX0 + nImg_ - 1, edgeRow, nLeft_, by))
                    return false;
                ownReplicateRow(b_, nLeft_, nImg_, by, nRows - 1);
            }
            if (nRight_ > 0) {
                // With an image part the edge column is already in the buffer.
                if (nImg_ > 0) {
                    ownReplicateColumn(b_, bxRight - 1, by, nRows, nRight_);
                } else {
                    if (!copy(w_ - 1, edgeRow, w_ - 1, edgeRow, bxRight, by))
                        return false;
                    ownReplicatePixel(b_, bxRight, by, nRight_, nRows);
                }
            }
            return true;
        }
        if (nLeft_ > 0 && !periodicBlock(m, x_, nLeft_, Y0, nRows))
            return false;
        if (nImg_ > 0 && !periodicBlock(m, imgX0, nImg_, Y0, nRows))
            return false;
        if (nRight_ > 0 && !periodicBlock(m, x_ + bxRight, nRight_, Y0, nRows))
            return false;
        return true;
    }

    void fillSideConstant(int side, long long bx, long long cols)
    {
        const uint32_t pattern = widenConstant(image_->depth, image_->borderConsts[side]);
        for (int p = 0; p < b_.planes; ++p) {
            for (long long r = nTop_; r < nTop_ + nMid_; ++r) {
                char *row = b_.row(p, r);
                if (b_.pixelBytes == 0) {
                    // The buffer is cleared: only an odd constant sets bits.
                    if (pattern)
                        for (long long i = bx; i < bx + cols; ++i)
                            putBit(reinterpret_cast<unsigned char *>(row), i, true);
                } else {
                    fillPattern(row + bx * b_.pixelBytes, cols * (b_.pixelBytes / b_.sampleBytes),
                                b_.sampleBytes, pattern);
                }
            }
        }
    }

    bool middleBand()
    {
        const long long Y0 = maxLL(y_, 0), Y1 = Y0 + nMid_ - 1;
        const long long imgX0 = maxLL(x_, 0);
        const long long bxRight = nLeft_ + nImg_;
        if (nLeft_ > 0) {
            const int m = mode(kLeft);
            if (m == ZOF_BORDER_CONST) {
                fillSideConstant(kLeft, 0, nLeft_);
            } else if (m == ZOF_BORDER_CLAMP) {
                if (!copy(0, Y0, 0, Y1, 0, nTop_))
                    return false;
                ownReplicateColumn(b_, 0, nTop_, nMid_, nLeft_ - 1);
            } else {
                bool ok = forEachPeriod(x_, x_ + nLeft_ - 1, w_, [&](long long c0, long long c1) {
                    return copy(map(m, c0, w_), Y0, map(m, c1, w_), Y1, c0 - x_, nTop_);
                });
                if (!ok)
                    return false;
            }
        }
        if (nImg_ > 0 && !copy(imgX0, Y0, imgX0 + nImg_ - 1, Y1, nLeft_, nTop_))
            return false;
        if (nRight_ > 0) {
            const int m = mode(kRight);
            if (m == ZOF_BORDER_CONST) {
                fillSideConstant(kRight, bxRight, nRight_);
            } else if (m == ZOF_BORDER_CLAMP) {
                if (nImg_ > 0) {
                    ownReplicateColumn(b_, bxRight - 1, nTop_, nMid_, nRight_);
                } else {
                    if (!copy(w_ - 1, Y0, w_ - 1, Y1, bxRight, nTop_))
                        return false;
                    ownReplicateColumn(b_, bxRight, nTop_, nMid_, nRight_ - 1);
                }
            } else {
                const long long X0 = x_ + bxRight;
                bool ok = forEachPeriod(X0, X0 + nRight_ - 1, w_, [&](long long c0, long long c1) {
                    return copy(map(m, c0, w_), Y0, map(m, c1, w_), Y1, c0 - x_, nTop_);
                });
                if (!ok)
                    return false;
            }
        }
        return true;
    }

    ZofImage *image_;
    Buffer b_;
    long long x_, y_, w_, h_;
    long long nTop_, nMid_, nBottom_;
    long long nLeft_, nImg_, nRight_;
};

// Bytes per tile row, and per tile plane, or false when the tiling cannot be
// described.
bool tileLayout(const ZofImage *image, int *tileStep, ptrdiff_t *tilePlaneSize)
{
    const ZofTileInfo *info = image->tileInfo;
    if (!info->callBack || info->tileWidth <= 0 || info->tileHeight <= 0)
        return false;
    const int s = ownGetWidthStep(image->dataOrder, static_cast<int>(image->depth),
                                  image->align, image->nChannels, info->tileWidth);
    if (s <= 0)
        return false;
    const long long plane = static_cast<long long>(s) * info->tileHeight;
    if (plane > PTRDIFF_MAX / (image->nChannels > 0 ? image->nChannels : 1))
        return false;
    *tileStep = s;
    *tilePlaneSize = static_cast<ptrdiff_t>(plane);
    return true;
}

} // namespace

int ownGetTileRow(ZofImage *image, void **pointers, int count, int tileX, int tileY, int dx)
{
    ZofTileInfo *info = image->tileInfo;
    int missing = 0;
    for (int k = 0; k < count; ++k) {
        info->callBack(image, tileX + k * dx, tileY, ZOF_TILE_READ);
        pointers[k] = info->tileData;
        if (!pointers[k])
            missing = 1;
    }
    return missing;
}

void ownReleaseTileRow(ZofImage *image, void **pointers, int count, int tileX, int tileY,
                       int dx)
{
    ZofTileInfo *info = image->tileInfo;
    for (int k = count - 1; k >= 0; --k) {
        if (!pointers[k])
            continue;
        info->tileData = pointers[k];
        info->callBack(image, tileX + k * dx, tileY, ZOF_TILE_RELEASE);
    }
}

int ownCopyTiledRect(ZofImage *image, int xa, int ya, int xb, int yb, char *buffer, int bx,
                     int by, int step, ptrdiff_t planeSize, int pixelBytes, int planes)
{
    if (!image->tileInfo) {
        ownCopyRect(image->imageData, image->widthStep,
                    static_cast<ptrdiff_t>(image->widthStep) * image->height, xa, ya, xb, yb,
                    buffer, bx, by, step, planeSize, pixelBytes, planes);
        return 0;
    }
    int tileStep;
    ptrdiff_t tilePlaneSize;
    if (!tileLayout(image, &tileStep, &tilePlaneSize))
        return 1;
    const int tw = image->tileInfo->tileWidth, th = image->tileInfo->tileHeight;
    const int dx = xa <= xb ? 1 : -1;
    const int dy = ya <= yb ? 1 : -1;
    const int firstCol = xa / tw, lastCol = xb / tw;
    const int firstRow = ya / th, lastRow = yb / th;
    const int count = (lastCol - firstCol) * dx + 1;
    void **pointers =
        static_cast<void **>(ownAlignedAllocSize(static_cast<long long>(count) * sizeof(void *)));
    if (!pointers)
        return 1;

    int bufRow = by;
    for (int ty = firstRow;; ty += dy) {
        if (ownGetTileRow(image, pointers, count, firstCol, ty, dx)) {
            ownReleaseTileRow(image, pointers, count, firstCol, ty, dx);
            ownAlignedFree(pointers);
            return 1;
        }
        // The image rows of this tile row, in the run's direction: inner
        // tile edges are never past the run's end, so none of this wraps.
        const int top = ty * th;
        const int ra = ty == firstRow ? ya : (dy > 0 ? top : top + th - 1);
        const int rb = ty == lastRow ? yb : (dy > 0 ? top + th - 1 : top);
        int bufCol = bx;
        for (int k = 0; k < count; ++k) {
            const int tx = firstCol + k * dx;
            const int left = tx * tw;
            const int ca = k == 0 ? xa : (dx > 0 ? left : left + tw - 1);
            const int cb = k == count - 1 ? xb : (dx > 0 ? left + tw - 1 : left);
            ownCopyRect(static_cast<const char *>(pointers[k]), tileStep, tilePlaneSize,
                        ca - left, ra - top, cb - left, rb - top, buffer, bufCol, bufRow, step,
                        planeSize, pixelBytes, planes);
            bufCol += (cb - ca) * dx + 1;
        }
        ownReleaseTileRow(image, pointers, count, firstCol, ty, dx);
        bufRow += (rb - ra) * dy + 1;
        if (ty == lastRow)
            break;
    }
    ownAlignedFree(pointers);
    return 0;
}

void *ownGetRect(ZofImage *image, int x, int y, int width, int height, int *step)
{
    if (!image || !step)
        return nullptr;
    if (image->dataOrder != ZOF_ORDER_INTERLEAVED && image->dataOrder != ZOF_ORDER_PLANAR)
        return nullptr;
    if (!ownIsDepthCode(image->depth) || !isAlign(image->align))
        return nullptr;

    const bool planar = image->dataOrder == ZOF_ORDER_PLANAR;
    const int sampleBytes = ownGetPixelBytes(image->depth);
    const long long planes = planar ? image->nChannels : 1;
    const long long pixelBytes = sampleBytes * (planar ? 1LL : image->nChannels);
    if (width <= 0 || height <= 0 || planes <= 0 || pixelBytes > INT_MAX ||
        (sampleBytes > 0 && pixelBytes <= 0))
        return nullptr;
    const long long rowBytes = sampleBytes == 0 ? (width + 7LL) / 8 : width * pixelBytes;
    const long long stepBytes = (rowBytes + image->align - 1) / image->align * image->align;
    if (stepBytes > INT_MAX)
        return nullptr;
    *step = static_cast<int>(stepBytes);

    // The fetch is used before validation in places: a header it cannot read
    // gives null rather than a read outside the pixels.
    if (image->width <= 0 || image->height <= 0)
        return nullptr;
    if (image->tileInfo) {
        int tileStep;
        ptrdiff_t tilePlaneSize;
        if (!tileLayout(image, &tileStep, &tilePlaneSize))
            return nullptr;
    } else if (!image->imageData) {
        return nullptr;
    }

    // planes x height x step, each below 2^31, checked before multiplying.
    const long long planeBytes = stepBytes * height;
    if (planeBytes > INT_MAX / planes)
        return nullptr;
    char *data = static_cast<char *>(ownAlignedAllocSize(planeBytes * planes));
    if (!data)
        return nullptr;
    if (sampleBytes == 0)
        memset(data, 0, static_cast<size_t>(planeBytes * planes));

    Buffer buffer = {data, *step, static_cast<ptrdiff_t>(planeBytes), static_cast<int>(pixelBytes),
                     static_cast<int>(planes), sampleBytes};
    RectFetch fetch(image, buffer, x, y, width, height);
    if (!fetch.run()) {
        ownAlignedFree(data);
        return nullptr;
    }
    return data;
}

void ownFreeRect(void *buffer) { ownAlignedFree(buffer); }
