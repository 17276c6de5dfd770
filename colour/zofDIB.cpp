// zofTranslateDIB: a Windows DIB as an image that shares the bitmap's pixel
// rows, or as a planar 8U copy made by the pixel pipeline (zofConvertFromDIB:
// a reader per bit count, an order step per channel sequence and a writer per
// channel count and depth, chosen once per call).
#include "colour/zofDIB.h"

#include <limits.h>
#include <string.h>

#include "colour/ownrle.h"
#include "core/ownmem.h"
#include "core/ownsample.h"
#include "core/zoferr.h"

namespace {

// Wraps or converts a Windows DIB into a ZofImage. zofTranslateDIB checks the header, lets
// describe choose the image format and then either points the image at the bitmap's own bits or
// allocates a copy and passes it to zofConvertFromDIB. The conversion picks a reader, an order
// step and a writer once, then runs them in that sequence for each pixel; the three communicate
// through ZofDibPixelCtx, whose pixel bytes are held as blue, green, red, alpha after reading. The
// ownDib helpers interpret the header for both paths and must agree on where palette, masks and
// bits begin.
const char kModule[] = "zofDIB";
const char kTranslate[] = "zofTranslateDIB";
const char kConvert[] = "zofConvertFromDIB";
const char kCompressionMessage[] =
    "(dib->biCompression != 0) && (dib->biCompression != 1) && (dib->biCompression != 2) && "
    "(dib->biCompression != 3)";
const char kRle8Message[] = "(dib->biBitCount != 8) && (dib->biCompression == 1)";
const char kRle4Message[] = "(dib->biBitCount != 4) && (dib->biCompression == 2)";
const char kTopDownMessage[] =
    "(dib->biHeight < 0) && ( (dib->biCompression == 1) || (dib->biCompression == 2) )";
const char kClrUsedMessage[] = "(dib->biClrUsed > 0x8000)";
const char kClrUsed8Message[] = "( dib->biBitCount==8 && dib->biClrUsed>256 )";
const char kClrUsed4Message[] = "( dib->biBitCount==4 && dib->biClrUsed>16 )";
const char kNoDataMessage[] = "Not enough memory to allocate data for destination image";

// Positions handed to ownReportError. The first group serves zofTranslateDIB and the second
// zofConvertFromDIB, which is why the same header check appears in both with different values.
enum {
    kLineNullDib = 187,
    kLineNullClone = 188,
    kLineSize = 189,
    kLinePlanes = 191,
    kLineCompression = 193,
    kLineRle8 = 198,
    kLineRle4 = 201,
    kLineTopDown = 204,
    kLineClrUsed = 209,
    kLineClrUsed8 = 210,
    kLineClrUsed4 = 212,
    kLineBitCount = 307,
    kLineTooLarge = 340,
    kLineNoHeader = 347,
    kLineNoData = 360,

    kLineConvertNull = 646,
    kLineAlpha = 648,
    kLineAlphaChannels = 649,
    kLineDataOrder = 652,
    kLineOrigin = 656,
    kLineAlign = 660,
    kLineHeight = 666,
    kLineWidth = 667,
    kLineImageSize = 668,
    kLineWidthStep = 669,
    kLineDibSize = 672,
    kLineDibPlanes = 674,
    kLineDibCompression = 676,
    kLineDibRle8 = 681,
    kLineDibRle4 = 683,
    kLineDibTopDown = 685,
    kLineDibClrUsed = 690,
    kLineDibClrUsed8 = 691,
    kLineDibClrUsed4 = 693,
    kLineTooSmall = 704,
    kLineSequence = 790,
    kLineConvertNoData = 893,
    kLineRle = 947,
    kLineInternal = 994,
};

// Assembled byte by byte in little-endian order, so neither the alignment of the DIB nor the byte
// order of the host matters.
uint32_t loadU32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t loadU16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The header checks both entries make, in their order: the line of the first
// failure (each entry has its own lines and its own text for biSize) and its
// message, or 0.
int firstHeaderFault(const ZofDibHeader &h, const int lines[9], const char *sizeMessage, const char **message)
{
    // The array order is the order of precedence, and entry i is reported with lines[i]. A 24-bit
    // DIB marked as RLE8 fails entry 3, for example. Adding or moving a check means changing both
    // line arrays and the loop bound as well.
    const struct {
        bool failed;
        const char *message;
    } checks[] = {
        {h.biSize != kDibHeaderBytes, sizeMessage},
        {h.biPlanes != 1, "(dib->biPlanes != 1)"},
        {h.biCompression > kDibBiBitfields, kCompressionMessage},
        {h.biBitCount != 8 && h.biCompression == kDibBiRle8, kRle8Message},
        {h.biBitCount != 4 && h.biCompression == kDibBiRle4, kRle4Message},
        {h.biHeight < 0 && (h.biCompression == kDibBiRle8 || h.biCompression == kDibBiRle4), kTopDownMessage},
        {h.biClrUsed > 0x8000, kClrUsedMessage},
        {h.biBitCount == 8 && h.biClrUsed > 256, kClrUsed8Message},
        {h.biBitCount == 4 && h.biClrUsed > 16, kClrUsed4Message},
    };
    for (int i = 0; i < 9; ++i)
        if (checks[i].failed) {
            *message = checks[i].message;
            return lines[i];
        }
    return 0;
}

// These follow the order of the checks array in firstHeaderFault, entry by entry.
const int kTranslateLines[9] = {kLineSize, kLinePlanes, kLineCompression, kLineRle8, kLineRle4,
                                kLineTopDown, kLineClrUsed, kLineClrUsed8, kLineClrUsed4};
const int kConvertLines[9] = {kLineDibSize, kLineDibPlanes, kLineDibCompression, kLineDibRle8, kLineDibRle4,
                              kLineDibTopDown, kLineDibClrUsed, kLineDibClrUsed8, kLineDibClrUsed4};

void reportTranslate(int status, const char *message, int line)
{
    ownReportError(status, kTranslate, message, kModule, line);
}

void reportConvert(int status, const char *message, int line)
{
    ownReportError(status, kConvert, message, kModule, line);
}

// What a bitmap becomes.
struct Description {
    int nChannels;
    int alphaChannel;
    unsigned depth;
    // These point at four-byte arrays without a guaranteed terminator, so they are not C strings.
    const char *colorModel; // four bytes each
    const char *channelSeq;
    // 1 when the pixels are converted into memory of the image's own, 0 when the image points into
    // the bitmap.
    int cloneData;
};

const char kGray[4] = {'G', 'R', 'A', 'Y'};
const char kG[4] = {'G', 0, 0, 0};
const char kRgb[4] = {'R', 'G', 'B', 0};
const char kBgr[4] = {'B', 'G', 'R', 0};
const char kRgba[4] = {'R', 'G', 'B', 'A'};
const char kBgra[4] = {'B', 'G', 'R', 'A'};

const Description kSharedGray1u = {1, 0, ZOF_DEPTH_1U, kGray, kG, 0};
const Description kSharedGray8u = {1, 0, ZOF_DEPTH_8U, kGray, kG, 0};
const Description kConvertedGray = {1, 0, ZOF_DEPTH_8U, kGray, kG, 1};
const Description kConvertedColour = {3, 0, ZOF_DEPTH_8U, kRgb, kBgr, 1};
const Description kSharedColour = {3, 0, ZOF_DEPTH_8U, kRgb, kBgr, 0};
const Description kConvertedAlpha = {4, 4, ZOF_DEPTH_8U, kRgba, kBgra, 1};
const Description kSharedAlpha = {4, 4, ZOF_DEPTH_8U, kRgba, kBgra, 0};

// Null for a bit count that no image is made of.
const Description *describe(const unsigned char *dib, const ZofDibHeader &h)
{
    switch (h.biBitCount) {
    case 1: return ownDibIsGrayPalette(dib) ? &kSharedGray1u : &kConvertedColour;
    case 4: return ownDibIsGrayPalette(dib) ? &kConvertedGray : &kConvertedColour;
    case 8:
        if (!ownDibIsGrayPalette(dib))
            return &kConvertedColour;
        // Sharing needs each stored byte to be its own gray level. With 256 gray entries, entry i
        // is i * 255 / 255 = i; with 16 entries index 1 means gray 17, so the pixels must be
        // converted. RLE8 data has no plain rows to share.
        return ownDibColorCount(dib) == 256 && h.biCompression != kDibBiRle8 ? &kSharedGray8u : &kConvertedGray;
    case 16: return &kConvertedColour;
    case 24: return &kSharedColour;
    // Bit fields may put the channels anywhere in the word, so those pixels are rearranged into a
    // copy. Plain 32-bit pixels already lie in memory as B, G, R, A.
    case 32: return h.biCompression == kDibBiBitfields ? &kConvertedAlpha : &kSharedAlpha;
    default: return nullptr;
    }
}

// Four exact bytes of a header field against a texts'.
bool sameField(const char field[4], const char text[4]) { return memcmp(field, text, 4) == 0; }

} // namespace

// Reads the fields at their fixed offsets and checks nothing, so the first 36 bytes must be
// readable. Callers run firstHeaderFault on the result before relying on it.
ZofDibHeader ownDibHeader(const unsigned char *dib)
{
    ZofDibHeader h;
    h.biSize = loadU32(dib);
    h.biWidth = static_cast<int32_t>(loadU32(dib + 4));
    h.biHeight = static_cast<int32_t>(loadU32(dib + 8));
    h.biPlanes = loadU16(dib + 12);
    h.biBitCount = loadU16(dib + 14);
    h.biCompression = loadU32(dib + 16);
    h.biSizeImage = loadU32(dib + 20);
    h.biClrUsed = loadU32(dib + 32);
    return h;
}

// Counts the four-byte entries between header and pixels, not just colours. A zero biClrUsed means
// a full palette up to 8 bits, such as 256 entries for 8, but no entries for deeper pixels. The
// three bit-field masks count as entries too.
int ownDibColorCount(const unsigned char *dib)
{
    const ZofDibHeader h = ownDibHeader(dib);
    const int used = static_cast<int>(h.biClrUsed);
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: return used != 0 ? used : 1 << h.biBitCount;
    case 16:
    case 32: return h.biCompression == kDibBiBitfields ? used + 3 : used;
    default: return used;
    }
}

// The bits follow the header and its table: with a 40-byte header and a full 8-bit palette they
// start at 40 + 4 * 256 = 1064.
const unsigned char *ownDibBits(const unsigned char *dib)
{
    return dib + loadU32(dib) + 4LL * ownDibColorCount(dib);
}

// Rounds a row up to a multiple of alignBytes and returns bytes. Five 1-bit pixels aligned to 4
// give 5 + 31 = 36 bits, cut back to 32, hence 4 bytes. A negative count gives a negative or zero
// size, which callers can detect.
long long ownAlignedRowBytes(long long count, int bitsPerItem, int alignBytes)
{
    const long long unit = 8LL * alignBytes;
    const long long bits = count * bitsPerItem + unit - 1;
    // Floor division by 8 of a multiple of the unit, for either sign.
    const long long rounded = bits - ((bits % unit) + unit) % unit;
    return rounded / 8;
}

// Tests for an even ramp from black to white over the whole table: with 16 entries, entry i must
// be 17 * i in blue, green and red. The fourth byte is ignored. Fewer than two entries are refused
// first, because the step divides by n - 1.
int ownDibIsGrayPalette(const unsigned char *dib)
{
    const int n = ownDibColorCount(dib);
    if (n < 2)
        return 0;
    const unsigned char *table = dib + loadU32(dib);
    for (int i = 0; i < n; ++i) {
        const unsigned v = static_cast<unsigned>(static_cast<long long>(i) * 255 / (n - 1));
        const unsigned char *e = table + 4 * i;
        if (e[0] != v || e[1] != v || e[2] != v)
            return 0;
    }
    return 1;
}

int ownDibRows(int32_t biHeight)
{
    // The magnitude of INT32_MIN does not fit in 32 bits, so negating it would overflow.
    if (biHeight == INT32_MIN)
        return 0;
    return biHeight < 0 ? -biHeight : biHeight;
}

// Returns a new image, or null after a report. The flag in cloneData is written once the header
// and bit count are accepted, so it may be set even when a later step returns null; on the earlier
// failures it is left untouched.
extern "C" ZofImage *ZOF_STDCALL zofTranslateDIB(const void *bitmap, int *cloneData)
{
    const unsigned char *dib = static_cast<const unsigned char *>(bitmap);
    if (!dib) {
        reportTranslate(ZOF_STS_BAD_ARGUMENT, "( dib == 0 )", kLineNullDib);
        return nullptr;
    }
    if (!cloneData) {
        reportTranslate(ZOF_STS_BAD_ARGUMENT, "( cloneData == 0 )", kLineNullClone);
        return nullptr;
    }
    const ZofDibHeader h = ownDibHeader(dib);
    const char *message = nullptr;
    if (const int line = firstHeaderFault(h, kTranslateLines, "( dib->biSize != sizeof(BITMAPINFOHEADER) )",
                                          &message)) {
        reportTranslate(ZOF_STS_BAD_ARGUMENT, message, line);
        return nullptr;
    }
    const Description *d = describe(dib, h);
    if (!d) {
        reportTranslate(ZOF_STS_BAD_ARGUMENT, "dib->biBitCount is bad", kLineBitCount);
        return nullptr;
    }
    *cloneData = d->cloneData;

    const int rows = ownDibRows(h.biHeight);
    // Kept in 64 bits. The size test below multiplies only after rowBytes is known to fit in an
    // int, so the product cannot overflow.
    const long long rowBytes = ownAlignedRowBytes(h.biWidth, h.biBitCount, 4);
    // A shared image's widthStep and imageSize must hold the bitmap's own.
    if (!d->cloneData && (rowBytes > INT_MAX || rows * rowBytes > INT_MAX)) {
        reportTranslate(ZOF_STS_IMAGE_SIZE, "Image size is too large", kLineTooLarge);
        return nullptr;
    }
    // The fifth byte stays zero and terminates the text, which the four-byte fields of a
    // Description cannot do for names such as RGBA.
    char model[5] = {0}, seq[5] = {0};
    memcpy(model, d->colorModel, 4);
    memcpy(seq, d->channelSeq, 4);
    // The sign of biHeight becomes the origin, so shared rows are not reordered. Shared images
    // take the DIB's row alignment of 4, while copies are planar and aligned to 32.
    ZofImage *image = zofCreateImageHeader(d->nChannels, d->alphaChannel, static_cast<int>(d->depth), model, seq,
                                           d->cloneData ? ZOF_ORDER_PLANAR : ZOF_ORDER_INTERLEAVED,
                                           h.biHeight >= 0 ? ZOF_ORIGIN_BOTTOM_LEFT : ZOF_ORIGIN_TOP_LEFT,
                                           d->cloneData ? 32 : 4, h.biWidth, rows, nullptr, nullptr, 0, nullptr);
    if (!image) {
        reportTranslate(ZOF_STS_NO_MEMORY, "Not enough memory to allocate header for destination image",
                        kLineNoHeader);
        return nullptr;
    }
    if (d->cloneData) {
        // Zero-filled: an image whose conversion fails holds no heap garbage.
        zofAllocateImage(image, 1, 0);
        if (!image->imageData) {
            reportTranslate(ZOF_STS_NO_MEMORY, kNoDataMessage, kLineNoData);
            // No pixel memory was obtained, so only the header is released.
            zofDeallocate(image, ZOF_FREE_HEADER);
            return nullptr;
        }
        // The result is not examined here: a failed conversion leaves its report in the error
        // status, and the image is returned all the same.
        zofConvertFromDIB(dib, image);
        return image;
    }
    // The bitmap's own row size replaces what the header was created with, so that stepping
    // through the image matches the stored rows.
    image->widthStep = static_cast<int>(rowBytes);
    image->imageSize = static_cast<int>(rows * rowBytes);
    // The image borrows the caller's memory: the bitmap must outlive it, and writing through the
    // image changes the bitmap despite the const parameter.
    image->imageData = const_cast<char *>(reinterpret_cast<const char *>(ownDibBits(dib)));
    return image;
}

// ---- the pixel pipeline ------------------------------------------------------

namespace {

// Copies all four bytes of the entry, so pixel[3] takes the entry's fourth byte. The palette built
// in zofConvertFromDIB covers every index the bit count can produce.
inline void copyEntry(ZofDibPixelCtx *ctx, unsigned index)
{
    memcpy(ctx->pixel, ctx->colorTable + 4 * index, 4);
}

inline unsigned char field(uint32_t word, uint32_t mask, int shift, int width)
{
    return ownScaleTo8((word & mask) >> shift, width);
}

} // namespace

// The leftmost pixel is the highest bit. At column 9, c is 1 and the byte is shifted right by 6.
// The pointer moves on only after the eighth pixel, so each row must start at column 0.
const unsigned char *ownDibRead1(ZofDibPixelCtx *ctx, const unsigned char *src)
{
    const int c = *ctx->column & 7;
    copyEntry(ctx, (*src >> (7 - c)) & 1u);
    return c == 7 ? src + 1 : src;
}

// The even column takes the high nibble and stays on the byte; the odd one takes the low nibble
// and moves on.
const unsigned char *ownDibRead4(ZofDibPixelCtx *ctx, const unsigned char *src)
{
    const bool odd = (*ctx->column & 1) != 0;
    copyEntry(ctx, odd ? *src & 0x0Fu : *src >> 4);
    return odd ? src + 1 : src;
}

const unsigned char *ownDibRead8(ZofDibPixelCtx *ctx, const unsigned char *src)
{
    copyEntry(ctx, *src);
    return src + 1;
}

// Splits the word by the masks that chooseReader stored in the context. With 5-bit fields a full
// channel of 31 becomes 31 << 3 = 248, not 255. pixel[3] is left as it was.
const unsigned char *ownDibRead16(ZofDibPixelCtx *ctx, const unsigned char *src)
{
    const uint32_t w = loadU16(src);
    ctx->pixel[0] = field(w, ctx->blueMask, ctx->blueShift, ctx->blueWidth);
    ctx->pixel[1] = field(w, ctx->greenMask, ctx->greenShift, ctx->greenWidth);
    ctx->pixel[2] = field(w, ctx->redMask, ctx->redShift, ctx->redWidth);
    return src + 2;
}

const unsigned char *ownDibRead24(ZofDibPixelCtx *ctx, const unsigned char *src)
{
    memcpy(ctx->pixel, src, 3);
    return src + 3;
}

// The alpha field is set only for 32-bit pixels; when its mask is empty its width is 0 and field
// returns 0.
const unsigned char *ownDibRead32(ZofDibPixelCtx *ctx, const unsigned char *src)
{
    const uint32_t w = loadU32(src);
    ctx->pixel[0] = field(w, ctx->blueMask, ctx->blueShift, ctx->blueWidth);
    ctx->pixel[1] = field(w, ctx->greenMask, ctx->greenShift, ctx->greenWidth);
    ctx->pixel[2] = field(w, ctx->redMask, ctx->redShift, ctx->redWidth);
    ctx->pixel[3] = field(w, ctx->alphaMask, ctx->alphaShift, ctx->alphaWidth);
    return src + 4;
}

// Weights red, green and blue by 54, 183 and 18 out of 256. They add up to 255, so white gives 255
// * 255 >> 8 = 254. The result replaces pixel[2], the byte that the one-channel writers read.
void ownPixelToGray(ZofDibPixelCtx *ctx)
{
    const unsigned char *p = ctx->pixel;
    ctx->pixel[2] = static_cast<unsigned char>((54 * p[2] + 183 * p[1] + 18 * p[0]) >> 8);
}

// The readers already deliver B, G, R; this empty step lets the pixel loop call an order step
// without testing for one.
void ownPixelKeepBGR(ZofDibPixelCtx *) {}

void ownPixelSwapRB(ZofDibPixelCtx *ctx)
{
    const unsigned char blue = ctx->pixel[0];
    ctx->pixel[0] = ctx->pixel[2];
    ctx->pixel[2] = blue;
}

// Thresholds at 128 and changes a single bit, highest first, leaving the other bits of the byte as
// they were. dst advances only after the eighth column, in step with the shared column counter.
unsigned char *ownPutPixel1uC1(ZofDibPixelCtx *ctx, unsigned char *dst)
{
    const int c = *ctx->column & 7;
    const unsigned char bit = static_cast<unsigned char>(0x80u >> c);
    *dst = static_cast<unsigned char>(ctx->pixel[2] >= 128 ? *dst | bit : *dst & ~bit);
    return c == 7 ? dst + 1 : dst;
}

unsigned char *ownPutPixel8uC1(ZofDibPixelCtx *ctx, unsigned char *dst)
{
    *dst = ctx->pixel[2];
    return dst + 1;
}

// The 8-bit value goes into the high byte, so gray 254 is stored as 65024.
unsigned char *ownPutPixel16uC1(ZofDibPixelCtx *ctx, unsigned char *dst)
{
    ownStore<uint16_t>(dst, static_cast<uint16_t>(ctx->pixel[2] << 8));
    return dst + 2;
}

namespace {

// Channels 0 .. n - 1 of the pixel, channelStride bytes apart.
template <class T, int kChannels>
unsigned char *putChannels(ZofDibPixelCtx *ctx, unsigned char *dst)
{
    // 16-bit samples carry the 8-bit value in their high byte, with the low byte zero.
    const int shift = sizeof(T) == 1 ? 0 : 8;
    for (int k = 0; k < kChannels; ++k)
        ownStore<T>(dst + static_cast<ptrdiff_t>(k) * ctx->channelStride, static_cast<T>(ctx->pixel[k] << shift));
    // advance leads to the next pixel's first channel: 3 bytes for interleaved 8U with three
    // channels, but 1 byte for planar 8U, where the other channels are reached through
    // channelStride.
    return dst + ctx->advance;
}

} // namespace

unsigned char *ownPutPixel8uC3(ZofDibPixelCtx *ctx, unsigned char *dst) { return putChannels<uint8_t, 3>(ctx, dst); }
unsigned char *ownPutPixel16uC3(ZofDibPixelCtx *ctx, unsigned char *dst) { return putChannels<uint16_t, 3>(ctx, dst); }
unsigned char *ownPutPixel8uC4(ZofDibPixelCtx *ctx, unsigned char *dst) { return putChannels<uint8_t, 4>(ctx, dst); }
unsigned char *ownPutPixel16uC4(ZofDibPixelCtx *ctx, unsigned char *dst) { return putChannels<uint16_t, 4>(ctx, dst); }

// Finds the position of the lowest set bit and the length of the run of ones starting there:
// 0x03E0 gives shift 5 and width 5. In a mask with gaps only the lowest run counts. An empty mask
// yields 0 and 0, returned early because the search for a set bit would not end.
void ownMaskShiftWidth(uint32_t mask, int *shift, int *width)
{
    *shift = 0;
    *width = 0;
    if (mask == 0)
        return;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++*shift;
    }
    while (*width < 32 - *shift && (mask & 1u)) {
        mask >>= 1;
        ++*width;
    }
}

// Gives alpha all the bits above the highest colour field, so setFields must have run first. With
// red at 0x3FF00000 the top is 20 + 10 = 30 and alpha gets 0xC0000000.
uint32_t ownDibAlphaMask(const ZofDibPixelCtx *ctx)
{
    int shift = ctx->blueShift, width = ctx->blueWidth;
    if (ctx->greenShift > shift) {
        shift = ctx->greenShift;
        width = ctx->greenWidth;
    }
    if (ctx->redShift > shift) {
        shift = ctx->redShift;
        width = ctx->redWidth;
    }
    const int top = shift + width;
    // Shifting a 32-bit value by 32 or more is undefined, so a colour field that reaches the top
    // bit yields an empty alpha mask.
    return top >= 32 ? 0u : 0xFFFFFFFFu << top;
}

// Narrow fields are shifted up without repeating their bits, so 5-bit 31 becomes 248; wide ones
// lose their low bits, so 10-bit 1023 becomes 255. A width of 0, from an empty mask, gives 0.
unsigned char ownScaleTo8(uint32_t value, int width)
{
    if (width <= 0)
        return 0;
    if (width < 8)
        return static_cast<unsigned char>(value << (8 - width));
    return static_cast<unsigned char>(value >> (width - 8));
}

namespace {

// Stores each mask along with its shift and width; they are derived together so that field can
// combine them per pixel without recomputing.
void setFields(ZofDibPixelCtx *ctx, uint32_t red, uint32_t green, uint32_t blue)
{
    ctx->redMask = red;
    ctx->greenMask = green;
    ctx->blueMask = blue;
    ownMaskShiftWidth(red, &ctx->redShift, &ctx->redWidth);
    ownMaskShiftWidth(green, &ctx->greenShift, &ctx->greenWidth);
    ownMaskShiftWidth(blue, &ctx->blueShift, &ctx->blueWidth);
}

void setAlpha(ZofDibPixelCtx *ctx, uint32_t alpha)
{
    ctx->alphaMask = alpha;
    ownMaskShiftWidth(alpha, &ctx->alphaShift, &ctx->alphaWidth);
}

// The reader of the bit count and compression, its fields set; null when
// there is none.
ZofDibReader chooseReader(const unsigned char *dib, const ZofDibHeader &h, ZofDibPixelCtx *ctx)
{
    // Bit-field masks directly follow the header as three 32-bit words for red, green and blue.
    // They are read only when the compression says they are present.
    const unsigned char *masks = dib + h.biSize;
    switch (h.biBitCount) {
    case 1: return ownDibRead1;
    case 4: return ownDibRead4;
    case 8: return ownDibRead8;
    case 24: return ownDibRead24;
    case 16:
        if (h.biCompression == kDibBiRgb)
            setFields(ctx, 0x7C00u, 0x03E0u, 0x001Fu);
        else if (h.biCompression == kDibBiBitfields)
            setFields(ctx, loadU32(masks) & 0xFFFFu, loadU32(masks + 4) & 0xFFFFu, loadU32(masks + 8) & 0xFFFFu);
        else
            return nullptr;
        // The masks were cut to 16 bits because the pixel word has no more; a field lying wholly
        // above that becomes empty and reads as 0.
        return ownDibRead16;
    case 32:
        if (h.biCompression == kDibBiRgb) {
            setFields(ctx, 0x00FF0000u, 0x0000FF00u, 0x000000FFu);
            setAlpha(ctx, 0xFF000000u);
        } else if (h.biCompression == kDibBiBitfields) {
            setFields(ctx, loadU32(masks), loadU32(masks + 4), loadU32(masks + 8));
            // Must come after setFields, since the alpha mask is derived from the shifts and
            // widths of the colour fields.
            setAlpha(ctx, ownDibAlphaMask(ctx));
        } else {
            return nullptr;
        }
        return ownDibRead32;
    default: return nullptr;
    }
}

// Chosen by channelSeq alone. The comparison covers four bytes, so a three-letter sequence matches
// only when its fourth byte is zero.
ZofDibOrderStep chooseOrder(const ZofImage *image)
{
    const char *seq = image->channelSeq;
    if (sameField(seq, kG) || sameField(seq, kGray))
        return ownPixelToGray;
    if (sameField(seq, kBgr) || sameField(seq, kBgra))
        return ownPixelKeepBGR;
    if (sameField(seq, kRgb) || sameField(seq, kRgba))
        return ownPixelSwapRB;
    return nullptr;
}

// 1-bit samples are supported for a single channel only; other combinations of channel count and
// depth yield null, which zofConvertFromDIB turns into a report.
ZofDibWriter chooseWriter(const ZofImage *image)
{
    const unsigned depth = image->depth;
    switch (image->nChannels) {
    case 1:
        return depth == ZOF_DEPTH_1U ? ownPutPixel1uC1 : depth == ZOF_DEPTH_8U ? ownPutPixel8uC1
               : depth == ZOF_DEPTH_16U                          ? ownPutPixel16uC1
                                                                  : nullptr;
    case 3: return depth == ZOF_DEPTH_8U ? ownPutPixel8uC3 : depth == ZOF_DEPTH_16U ? ownPutPixel16uC3 : nullptr;
    case 4: return depth == ZOF_DEPTH_8U ? ownPutPixel8uC4 : depth == ZOF_DEPTH_16U ? ownPutPixel16uC4 : nullptr;
    default: return nullptr;
    }
}

// The image field checks, in their order; 1 when they all hold.
bool imageFieldsHold(const ZofImage *image)
{
    const struct {
        bool failed;
        const char *message;
        int line;
    } checks[] = {
        {image->alphaChannel < 0, "( image->alphaChannel < 0 )", kLineAlpha},
        {image->nChannels < image->alphaChannel, "( image->nChannels < image->alphaChannel )", kLineAlphaChannels},
        {image->dataOrder != 0 && image->dataOrder != 1, "( (image->dataOrder != 0) && (image->dataOrder != 1) )",
         kLineDataOrder},
        {image->origin != 0 && image->origin != 1, "( (image->origin != 0) && (image->origin != 1) )", kLineOrigin},
        {image->align != 4 && image->align != 8 && image->align != 16 && image->align != 32,
         "( (image->align != 4) && (image->align != 8) && (image->align != 16) && (image->align != 32) )",
         kLineAlign},
        {image->height <= 0, "(image->height <= 0)", kLineHeight},
        {image->width <= 0, "(image->width <= 0)", kLineWidth},
        {image->imageSize <= 0, "(image->imageSize <= 0)", kLineImageSize},
        {image->widthStep <= 0, "(image->widthStep <= 0)", kLineWidthStep},
    };
    // Stops at the first failure, so one call reports one bad field, the earliest in the array.
    for (const auto &c : checks)
        if (c.failed) {
            reportConvert(ZOF_STS_BAD_ARGUMENT, c.message, c.line);
            return false;
        }
    return true;
}

} // namespace

// Fills the image from the DIB, with the outcome visible only through the error status. All
// choices are made before any memory is allocated, so a refused format leaves the image as it was.
void zofConvertFromDIB(const unsigned char *dib, ZofImage *image)
{
    if (!dib)
        reportConvert(ZOF_STS_BAD_ARGUMENT, "dib==0", kLineConvertNull);
    if (!image)
        reportConvert(ZOF_STS_BAD_ARGUMENT, "image==0", kLineConvertNull);
    // The null reports above do not return by themselves; this test ends the call. It looks at the
    // shared status, so an error already standing on entry also stops the conversion without a new
    // report.
    if (ownGetErrStatus() < 0)
        return;
    if (!imageFieldsHold(image))
        return;
    const ZofDibHeader h = ownDibHeader(dib);
    const char *message = nullptr;
    if (const int line = firstHeaderFault(h, kConvertLines, "(dib->biSize != sizeof(BITMAPINFOHEADER))", &message)) {
        reportConvert(ZOF_STS_BAD_ARGUMENT, message, line);
        return;
    }

    ZofDibPixelCtx ctx;
    memset(&ctx, 0, sizeof ctx);
    // The height is widened before it is negated. INT32_MIN becomes 2147483648 rows, which exceeds
    // every possible image->height and so ends in the size report below.
    const long long dibRows = h.biHeight == INT32_MIN ? 1LL << 31 : h.biHeight < 0 ? -static_cast<long long>(h.biHeight)
                                                                                   : h.biHeight;
    ZofDibReader reader = nullptr;
    ZofDibOrderStep order = nullptr;
    ZofDibWriter writer = nullptr;
    if (image->width < h.biWidth || image->height < dibRows) {
        reportConvert(ZOF_STS_IMAGE_SIZE, "Image size is too small", kLineTooSmall);
    } else if ((reader = chooseReader(dib, h, &ctx)) != nullptr) {
        if ((order = chooseOrder(image)) == nullptr)
            reportConvert(ZOF_STS_COLOR_MODEL, "image->channelSeq unsupport", kLineSequence);
        else
            writer = chooseWriter(image);
    }
    if (!reader || !order || !writer) {
        // Size and sequence failures have been reported by now. What remains is a bit count
        // without a reader or an image without a writer, and those get the general report.
        if (ownGetErrStatus() >= 0)
            reportConvert(ZOF_STS_INTERNAL, "", kLineInternal);
        return;
    }

    // Memory is allocated only when the image brings none, and it stays with the image after the
    // call.
    if (!image->imageData) {
        zofAllocateImage(image, 1, 0);
        if (!image->imageData) {
            reportConvert(ZOF_STS_NO_MEMORY, kNoDataMessage, kLineConvertNoData);
            return;
        }
    }
    const int bits = static_cast<int>(image->depth & ~ZOF_DEPTH_SIGN);
    const int sampleBytes = bits / 8;
    const bool planar = image->dataOrder == ZOF_ORDER_PLANAR;
    const long long dibRowBytes = ownAlignedRowBytes(h.biWidth, h.biBitCount, 4);
    // The row step is computed from width and align, not read from widthStep. For width 5, 8U,
    // three channels and align 4 it is 16 bytes interleaved and 8 bytes per planar row.
    const long long imageStep = ownAlignedRowBytes(image->width, planar ? bits : bits * image->nChannels, image->align);
    // The size check has already ensured that the DIB fits, so rows and columns come out as the
    // DIB's own; image pixels beyond them are not written.
    const long long rows = dibRows < image->height ? dibRows : image->height;
    const int columns = h.biWidth < image->width ? h.biWidth : image->width;
    // Used by the three- and four-channel writers only; the one-channel writers move dst by
    // themselves.
    ctx.advance = planar ? sampleBytes : sampleBytes * image->nChannels;
    // Planar channels are whole planes apart, one row step times the image height; interleaved
    // ones are neighbours.
    ctx.channelStride = planar ? static_cast<int>(imageStep * image->height) : sampleBytes;

    // Palette indexes read through a table of every index the bit count can
    // hold: entries past the DIB's own are black with alpha 0.
    unsigned char palette[256 * 4];
    if (h.biBitCount <= 8) {
        memset(palette, 0, sizeof palette);
        // At most the entries a pixel can index are copied, so biClrUsed of 5 in a 1-bit DIB
        // copies 2. The upper limit of 256 entries fills the local table exactly.
        const long long entries = ownDibColorCount(dib) < (1 << h.biBitCount) ? ownDibColorCount(dib)
                                                                               : (1 << h.biBitCount);
        memcpy(palette, dib + h.biSize, static_cast<size_t>(4 * entries));
        ctx.colorTable = palette;
    } else {
        ctx.colorTable = dib + h.biSize;
    }

    const unsigned char *bits0 = ownDibBits(dib);
    unsigned char *expanded = nullptr;
    if (h.biCompression == kDibBiRle8 || h.biCompression == kDibBiRle4) {
        expanded = ownDecompressRLE(dib);
        if (!expanded) {
            reportConvert(ZOF_STS_INTERNAL, "Impossible to decompress RLE DIB", kLineRle);
            return;
        }
        // The expanded rows have the same order and the same 4-byte alignment as uncompressed
        // ones, so dibRowBytes and the loop below hold for them unchanged.
        bits0 = expanded;
    }

    // The picture's top row lands in the image's top row as displayed.
    const bool bottomUpDib = h.biHeight > 0, bottomUpImage = image->origin == ZOF_ORIGIN_BOTTOM_LEFT;
    unsigned char *dstBase = reinterpret_cast<unsigned char *>(image->imageData);
    int column = 0;
    // Reader and writer both find their bit or nibble through this one counter, so it must be the
    // loop variable itself and not a copy.
    ctx.column = &column;
    // The 16- and 24-bit readers never set this byte, so four-channel images made from them get
    // alpha 0.
    ctx.pixel[3] = 0;
    // The test of columns also covers a zero or negative biWidth, which passes the size check; a
    // zero biHeight gives no rows.
    for (long long y = 0; columns > 0 && y < rows; ++y) {
        // Rows are counted from the top of the picture. For a bottom-up DIB of 2 rows and a
        // bottom-left image of 4, y = 0 reads stored row 1 and writes image row 3.
        const unsigned char *src = ownRowPtr(bits0, bottomUpDib ? h.biHeight - 1 - y : y, dibRowBytes);
        unsigned char *dst = ownRowPtr(dstBase, bottomUpImage ? image->height - 1 - y : y, imageStep);
        for (column = 0; column < columns; ++column) {
            src = reader(&ctx, src);
            // Must run between the other two: it works in place on the pixel just read, and the
            // writer takes its channels from there.
            order(&ctx);
            dst = writer(&ctx, dst);
        }
    }
    ownAlignedFree(expanded);
}
