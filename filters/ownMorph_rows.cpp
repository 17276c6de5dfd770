// Border-aware rows of one channel for the morphology: runs of samples that
// may start left of the image, end right of it or lie above or below it, from
// images in memory or tiled.  A run is cut wherever the mapping of columns
// changes (at every multiple of the width), so each piece is one fill or one
// copy.
#include "filters/ownMorph.h"

#include <stddef.h>

#include "core/ownsample.h"

namespace {

// floor(v / n) and v - n floor(v / n), n > 0.
int64_t floorDiv(int64_t v, int64_t n)
{
    // Integer division truncates toward zero, so a negative v that is not a multiple of n needs
    // one less: -1 / 4 gives 0 and becomes -1, while -4 / 4 is already -1.
    const int64_t q = v / n;
    return (v % n != 0 && v < 0) ? q - 1 : q;
}

// The result lies in [0, n) for negative v too: floorMod(-1, 4) is -1 + 4 = 3, where the %
// operator would give -1.
int64_t floorMod(int64_t v, int64_t n) { return v - floorDiv(v, n) * n; }

// ---- run buffers --------------------------------------------------------
// Element k of a 1U buffer is bit k counted from the most significant bit of
// its first byte.

int bitAt(const void *buffer, int64_t k)
{
    const unsigned char *p = static_cast<const unsigned char *>(buffer);
    return (p[k >> 3] >> (7 - (k & 7))) & 1;
}

void setBitAt(void *buffer, int64_t k, int bit)
{
    // The byte is read, changed in one bit and written back, so a run may start or end inside a
    // byte without disturbing its neighbours.
    unsigned char *p = static_cast<unsigned char *>(buffer);
    const unsigned char m = static_cast<unsigned char>(0x80u >> (k & 7));
    p[k >> 3] = static_cast<unsigned char>(bit ? (p[k >> 3] | m) : (p[k >> 3] & ~m));
}

template <class T>
void fillRun(T value, void *buffer, int64_t start, int64_t count)
{
    for (int64_t k = 0; k < count; ++k)
        ownStore<T>(buffer, start + k, value);
}

using View = ZofMorphView;

// Signed depths are widened with their sign. 1U is addressed by the column itself, as its samples
// are bits and not whole elements.
int valueAt(const View &v, unsigned depth, int64_t x, int64_t y, int c)
{
    const unsigned char *row = ownMorphRowOf(v, y, c);
    const int64_t i = ownMorphIndexOf(v, x, c);
    switch (depth) {
    case ZOF_DEPTH_1U: return bitAt(row, x);
    case ZOF_DEPTH_8U: return ownLoad<uint8_t>(row, i);
    case ZOF_DEPTH_8S: return ownLoad<int8_t>(row, i);
    case ZOF_DEPTH_16U: return ownLoad<uint16_t>(row, i);
    case ZOF_DEPTH_16S: return ownLoad<int16_t>(row, i);
    default: return ownLoad<int32_t>(row, i);
    }
}

// T matters only by its size, since samples are moved bit for bit; signed depths can share the
// unsigned types. With forward 0 the source is walked leftwards while the buffer still fills
// upwards: x = 3, count = 3 stores columns 3, 2, 1.
template <class T>
void copySamples(const View &v, int64_t x, int64_t y, int c, void *buffer, int64_t start, int64_t count,
                 int forward)
{
    const unsigned char *row = ownMorphRowOf(v, y, c);
    const int64_t step = forward ? ownMorphPixelDistance(v) : -ownMorphPixelDistance(v);
    int64_t i = ownMorphIndexOf(v, x, c);
    for (int64_t k = 0; k < count; ++k, i += step)
        ownStore<T>(buffer, start + k, ownLoad<T>(row, i));
}

void copyFrom(const View &v, int64_t x, int64_t y, int c, void *buffer, int64_t start, int64_t count, int forward)
{
    // A size of 0 bytes marks 1U, whose samples have to be moved bit by bit.
    switch (v.bytes) {
    case 0: {
        const unsigned char *row = ownMorphRowOf(v, y, c);
        const int64_t step = forward ? 1 : -1;
        for (int64_t k = 0; k < count; ++k, x += step)
            setBitAt(buffer, start + k, bitAt(row, x));
        break;
    }
    case 1: copySamples<uint8_t>(v, x, y, c, buffer, start, count, forward); break;
    case 2: copySamples<uint16_t>(v, x, y, c, buffer, start, count, forward); break;
    default: copySamples<uint32_t>(v, x, y, c, buffer, start, count, forward); break;
    }
}

// Indexed by ownMorphDepthIndex, so the two orders must change together. 8U and 8S share a filler
// because only the low byte of the value is stored.
const ZofMorphFiller kFillers[7] = {ownFillRun1u, ownFillRun8,  ownFillRun8,  ownFillRun16u,
                                    ownFillRun16s, ownFillRun32, nullptr};

// Indexed directly by the result of ownBorderModeOf, so the order has to follow the numeric values
// of the modes.
const ZofMorphMapper kMappers[5] = {ownMapIdentity, ownMapReplicate, ownMapReflect, ownMapWrap, ownMapIdentity};

} // namespace

// A depth that is not listed gets index 0, the same as 1U.
int ownMorphDepthIndex(unsigned depth)
{
    switch (depth) {
    case ZOF_DEPTH_8U: return 1;
    case ZOF_DEPTH_8S: return 2;
    case ZOF_DEPTH_16U: return 3;
    case ZOF_DEPTH_16S: return 4;
    case ZOF_DEPTH_32S: return 5;
    case ZOF_DEPTH_32F: return 6;
    default: return 0;
    }
}

// The view only borrows the image's pixels, so it must not outlive them.
ZofMorphView ownMorphMemoryView(const ZofImage *image)
{
    ZofMorphView v;
    v.data = reinterpret_cast<unsigned char *>(image->imageData);
    v.step = image->widthStep;
    v.planeRows = image->height;
    v.nChannels = image->nChannels;
    v.planar = image->dataOrder == ZOF_ORDER_PLANAR || image->nChannels == 1;
    // Without the sign flag the depth is a bit count: 16 gives 2 bytes, and 1 gives 0, the value
    // copyFrom takes as 1U.
    v.bytes = static_cast<int>((image->depth & ~ZOF_DEPTH_SIGN) / 8);
    return v;
}

// Coordinates used with this view count from the tile's own corner, and its planes are tileHeight
// rows apart instead of the image height.
ZofMorphView ownMorphTileView(const ZofImage *image, void *tile)
{
    ZofMorphView v = ownMorphMemoryView(image);
    v.data = static_cast<unsigned char *>(tile);
    v.step = ownMorphTileStep(image);
    v.planeRows = image->tileInfo->tileHeight;
    return v;
}

int64_t ownMorphTileStep(const ZofImage *image)
{
    // The cast comes first so that the whole product is formed in 64 bits.
    const int64_t bits = static_cast<int64_t>(image->tileInfo->tileWidth) * (image->depth & ~ZOF_DEPTH_SIGN) *
                         (image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels);
    // Rows are rounded up to a multiple of align bytes. A tile 10 pixels wide with three
    // interleaved 8-bit channels and align 4 has 240 bits, which round up to 8 units of 32 bits, a
    // step of 32 bytes.
    const int64_t unit = 8LL * image->align;
    return (bits + unit - 1) / unit * unit / 8;
}

// ---- regions, sides, modes -------------------------------------------------

int ownBorderRegion(const ZofImage *image, int64_t x, int64_t y)
{
    int code = 0;
    if (y < 0)
        code = ZOF_BORDER_SIDE_TOP;
    else if (y >= image->height)
        code = ZOF_BORDER_SIDE_BOTTOM;
    // The column bit is added to the row bit, so a corner carries both; 0 means the pixel is
    // inside.
    if (x < 0)
        code |= ZOF_BORDER_SIDE_LEFT;
    else if (x >= image->width)
        code |= ZOF_BORDER_SIDE_RIGHT;
    return code;
}

int ownBorderSide(int code)
{
    // A corner takes the side of its row: 5 is 1 | 4 and gives side 0, just as 1 does. Side 4
    // stands for inside.
    switch (code) {
    case 1: case 5: case 9: return 0;
    case 2: case 6: case 10: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 4;
    }
}

// zofSetBorderMode stores any mode; reading it AND 3, as the rectangle fetch
// does, keeps every stored value to one of the four modes.
int ownBorderModeOf(const ZofImage *image, int code)
{
    const int side = ownBorderSide(code);
    return side < 4 ? (image->borderModes[side] & 3) : kMorphInside;
}

// ---- coordinate mappers ------------------------------------------------------

namespace {

// Only a coordinate that the code marks as outside goes through map. Replicate depends on this:
// its map sends everything that is not negative to n - 1, which would be wrong for a coordinate
// inside the image.
template <class Map>
void mapOutside(int code, int64_t x, int64_t y, int64_t width, int64_t height, int64_t *outX, int64_t *outY,
                Map map)
{
    *outX = (code & (ZOF_BORDER_SIDE_LEFT | ZOF_BORDER_SIDE_RIGHT)) ? map(x, width) : x;
    *outY = (code & (ZOF_BORDER_SIDE_TOP | ZOF_BORDER_SIDE_BOTTOM)) ? map(y, height) : y;
}

} // namespace

void ownMapIdentity(int, int64_t x, int64_t y, int64_t, int64_t, int64_t *outX, int64_t *outY)
{
    *outX = x;
    *outY = y;
}

void ownMapReplicate(int code, int64_t x, int64_t y, int64_t width, int64_t height, int64_t *outX, int64_t *outY)
{
    mapOutside(code, x, y, width, height, outX, outY, [](int64_t v, int64_t n) { return v < 0 ? 0 : n - 1; });
}

// Period 2n: -1 -> 0, -n -> n - 1, n -> n - 1, 2n -> 0.  The offset into the
// period is taken by division, so a coordinate far outside costs no more
// than a near one.
void ownMapReflect(int code, int64_t x, int64_t y, int64_t width, int64_t height, int64_t *outX, int64_t *outY)
{
    mapOutside(code, x, y, width, height, outX, outY, [](int64_t v, int64_t n) {
        // With n = 4, v = 5 gives floorMod(9, 8) - 4 = -3 and folds to 2; v = 9 gives 13 mod 8 - 4
        // = 1 and stays 1.
        const int64_t folded = floorMod(v + n, 2 * n) - n; // in [-n, n)
        return folded < 0 ? -folded - 1 : folded;
    });
}

void ownMapWrap(int code, int64_t x, int64_t y, int64_t width, int64_t height, int64_t *outX, int64_t *outY)
{
    // With n = 4, -1 maps to 3 and 9 maps to 1.
    mapOutside(code, x, y, width, height, outX, outY, [](int64_t v, int64_t n) { return floorMod(v, n); });
}

// ---- fillers ---------------------------------------------------------------

void ownFillRun1u(int value, void *buffer, int64_t start, int64_t count)
{
    for (int64_t k = 0; k < count; ++k)
        setBitAt(buffer, start + k, value != 0);
}

void ownFillRun8(int value, void *buffer, int64_t start, int64_t count)
{
    fillRun<uint8_t>(static_cast<uint8_t>(value), buffer, start, count);
}

void ownFillRun16u(int value, void *buffer, int64_t start, int64_t count)
{
    fillRun<uint16_t>(static_cast<uint16_t>(value), buffer, start, count);
}

void ownFillRun16s(int value, void *buffer, int64_t start, int64_t count)
{
    // The conversion to unsigned keeps the low 16 bits, so -2 is stored as 0xFFFE, the same bits
    // as the signed sample.
    fillRun<uint16_t>(static_cast<uint16_t>(value), buffer, start, count);
}

void ownFillRun32(int value, void *buffer, int64_t start, int64_t count)
{
    fillRun<int32_t>(value, buffer, start, count);
}

// ---- pixels and copies -----------------------------------------------------

int ownGetPixel(const ZofImage *image, int x, int y, int channel)
{
    // No border mapping happens here: x and y must already lie inside the image.
    return valueAt(ownMorphMemoryView(image), image->depth, x, y, channel);
}

int ownGetPixelTiled(const ZofImage *image, int x, int y, int channel, int *failed)
{
    ZofTileInfo *tiles = image->tileInfo;
    if (!tiles)
        return ownGetPixel(image, x, y, channel);
    // These divisions find the right tile only for coordinates that are not negative. With tiles
    // 32 wide, x = 70 lies in tile 2 at column 6.
    const int tx = x / tiles->tileWidth, ty = y / tiles->tileHeight;
    tiles->callBack(image, tx, ty, ZOF_TILE_READ);
    void *tile = tiles->tileData;
    int value = 0;
    if (tile)
        value = valueAt(ownMorphTileView(image, tile), image->depth, x - static_cast<int64_t>(tx) * tiles->tileWidth,
                        y - static_cast<int64_t>(ty) * tiles->tileHeight, channel);
    else
        *failed = 1;
    // The delivered pointer is put back before the release call, which is made even when the read
    // gave no tile. The failure flag is only ever set here, so the caller has to clear it
    // beforehand.
    tiles->tileData = tile;
    tiles->callBack(image, tx, ty, ZOF_TILE_RELEASE);
    return value;
}

void ownCopyPixels(const ZofImage *image, int x, int y, int channel, void *buffer, int64_t start, int64_t count,
                   int forward)
{
    copyFrom(ownMorphMemoryView(image), x, y, channel, buffer, start, count, forward);
}

// Returns 1 as soon as a tile is not delivered; the buffer then holds just the pieces copied
// before it.
int ownCopyPixelsTiled(const ZofImage *image, int x, int y, int channel, void *buffer, int64_t start,
                       int64_t count, int forward)
{
    ZofTileInfo *tiles = image->tileInfo;
    if (!tiles) {
        ownCopyPixels(image, x, y, channel, buffer, start, count, forward);
        return 0;
    }
    const int64_t tw = tiles->tileWidth;
    const int ty = y / tiles->tileHeight;
    // A run stays within one image row, so the tile row and the row inside it are fixed for the
    // whole loop.
    const int64_t yIn = y - static_cast<int64_t>(ty) * tiles->tileHeight;
    int64_t px = x;
    while (count > 0) {
        const int tx = static_cast<int>(px / tw);
        const int64_t xIn = px - tx * tw;
        // Each piece stops at the tile's edge in the direction of travel. With tw = 32, ten
        // samples forward from 30 split into 2 and 8; ten backward from 33 split into 2 (33, 32)
        // and 8 (31 down to 24).
        const int64_t n = forward ? (count < tw - xIn ? count : tw - xIn) : (count < xIn + 1 ? count : xIn + 1);
        tiles->callBack(image, tx, ty, ZOF_TILE_READ);
        void *tile = tiles->tileData;
        if (tile)
            copyFrom(ownMorphTileView(image, tile), xIn, yIn, channel, buffer, start, n, forward);
        tiles->tileData = tile;
        tiles->callBack(image, tx, ty, ZOF_TILE_RELEASE);
        if (!tile)
            return 1;
        // A backward run that ends at column 0 leaves px at -1, but count is then 0 and the loop
        // stops before px is used again.
        px += forward ? n : -n;
        start += n;
        count -= n;
    }
    return 0;
}

int ownGetBorderPixel(const ZofImage *image, int64_t x, int64_t y, int channel, int *failed)
{
    const int code = ownBorderRegion(image, x, y);
    const int mode = ownBorderModeOf(image, code);
    // A constant border needs no pixel, so no tile is requested and the failure flag is left
    // alone.
    if (mode == ZOF_BORDER_CONST)
        return image->borderConsts[ownBorderSide(code)];
    int64_t mx, my;
    kMappers[mode](code, x, y, image->width, image->height, &mx, &my);
    return ownGetPixelTiled(image, static_cast<int>(mx), static_cast<int>(my), channel, failed);
}

// Fills count samples from column x0 on, which may lie anywhere. With width 10, x0 = -3 and count
// 16, the runs are 3 samples left of the image, 10 inside and 3 right of it. Returns 1 if a tile
// could not be read, with the rest of the buffer unfilled.
int ownGetBorderRow(const ZofImage *image, int64_t x0, int64_t y, int channel, void *buffer, int64_t count)
{
    const int64_t width = image->width;
    const ZofMorphFiller fill = kFillers[ownMorphDepthIndex(image->depth)];
    int64_t x = x0, filled = 0;
    while (count > 0) {
        // The run ends at the next multiple of the width: it lies left of
        // the image, inside it or right of it, within one band of columns.
        const int64_t g = x % width;
        // The remainder is negative left of the image: with width 10, x = -3 leaves 3 samples up
        // to column 0, x = -10 leaves a full 10 and x = 12 leaves 8.
        const int64_t available = g < 0 ? -g : width - g;
        const int64_t n = count < available ? count : available;
        // No run crosses a multiple of the width, so the region and mode of its first sample hold
        // for all n.
        const int code = ownBorderRegion(image, x, y);
        const int mode = ownBorderModeOf(image, code);
        int64_t mx, my;
        kMappers[mode](code, x, y, width, image->height, &mx, &my);
        const int ix = static_cast<int>(mx), iy = static_cast<int>(my);
        int failed = 0;
        switch (mode) {
        case ZOF_BORDER_CONST:
            fill(image->borderConsts[ownBorderSide(code)], buffer, filled, n);
            break;
        case ZOF_BORDER_CLAMP:
            // Straight above or below the image the columns still differ, so the edge row is
            // copied. To the left, to the right and at the corners every column maps to the same
            // edge pixel, which is read once and repeated.
            if (code == ZOF_BORDER_SIDE_TOP || code == ZOF_BORDER_SIDE_BOTTOM) {
                failed = ownCopyPixelsTiled(image, ix, iy, channel, buffer, filled, n, 1);
            } else {
                // mx and my are already mapped into the image, so this call finds them inside and
                // reads the pixel directly.
                const int value = ownGetBorderPixel(image, mx, my, channel, &failed);
                if (!failed)
                    fill(value, buffer, filled, n);
            }
            break;
        // With width 10, x = -3 maps to column 2 and the run reads 2, 1, 0. Band -1 has remainder
        // -1, not 1, which is why the direction test compares with 0.
        case ZOF_BORDER_MIRROR:
            // Mirrored columns ascend in even bands of width columns and
            // descend in odd ones (the image is band 0).
            failed = ownCopyPixelsTiled(image, ix, iy, channel, buffer, filled, n, floorDiv(x, width) % 2 == 0);
            break;
        default: // periodic, and inside the image
            // A wrapped run ascends and ends at the right edge at the latest: with width 10, x =
            // -3 reads columns 7, 8, 9.
            failed = ownCopyPixelsTiled(image, ix, iy, channel, buffer, filled, n, 1);
            break;
        }
        if (failed)
            return 1;
        x += n;
        filled += n;
        count -= n;
    }
    return 0;
}
