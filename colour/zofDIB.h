// Windows device-independent bitmaps as images: the header's fields, the
// import entry's helpers and the pixel pipeline of converted images.
//
// A DIB is outside input.  Its fields are read by byte offset, little-endian
// (the bitmap may sit at any address), and every size made from them is
// computed in 64 bits.
#ifndef ZOF_COLOUR_ZOFDIB_H
#define ZOF_COLOUR_ZOFDIB_H

#include <stdint.h>

#include "TovakZofHU.h"

enum {
    kDibBiRgb = 0,
    kDibBiRle8 = 1,
    kDibBiRle4 = 2,
    kDibBiBitfields = 3,
    kDibHeaderBytes = 40,
};

// The header's fields.
struct ZofDibHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    uint32_t biClrUsed;
};
ZofDibHeader ownDibHeader(const unsigned char *dib);

// Words of 4 bytes between the header and the pixel bits (palette entries,
// or bit masks then palette entries).  Callers have refused a biClrUsed
// above 0x8000.
int ownDibColorCount(const unsigned char *dib);
const unsigned char *ownDibBits(const unsigned char *dib);
// count x bitsPerItem bits rounded up to whole (8 x alignBytes)-bit units, in
// bytes (rounded toward minus infinity for a negative count).
long long ownAlignedRowBytes(long long count, int bitsPerItem, int alignBytes);
// 1 when there are at least 2 entries and entry i is the grey
// i x 255 / (n - 1) (integer division), the reserved byte ignored.
int ownDibIsGrayPalette(const unsigned char *dib);
// |biHeight|; 0 for INT32_MIN, whose magnitude no image can have.
int ownDibRows(int32_t biHeight);

// The state the pixel pipeline's stages share during one conversion.
struct ZofDibPixelCtx {
    unsigned char pixel[4]; // blue, green, red, alpha
    int advance;            // bytes from one image pixel to the next along a row
    int channelStride;      // bytes between the channels of one image pixel
    const unsigned char *colorTable;
    uint32_t redMask, blueMask, greenMask, alphaMask;
    int redShift, greenShift, blueShift, alphaShift;
    int redWidth, greenWidth, blueWidth, alphaWidth;
    int *column;            // the current pixel's column in its row
};

typedef const unsigned char *(*ZofDibReader)(ZofDibPixelCtx *ctx, const unsigned char *src);
typedef void (*ZofDibOrderStep)(ZofDibPixelCtx *ctx);
typedef unsigned char *(*ZofDibWriter)(ZofDibPixelCtx *ctx, unsigned char *dst);

const unsigned char *ownDibRead1(ZofDibPixelCtx *ctx, const unsigned char *src);
const unsigned char *ownDibRead4(ZofDibPixelCtx *ctx, const unsigned char *src);
const unsigned char *ownDibRead8(ZofDibPixelCtx *ctx, const unsigned char *src);
const unsigned char *ownDibRead16(ZofDibPixelCtx *ctx, const unsigned char *src);
const unsigned char *ownDibRead24(ZofDibPixelCtx *ctx, const unsigned char *src);
const unsigned char *ownDibRead32(ZofDibPixelCtx *ctx, const unsigned char *src);

void ownPixelToGray(ZofDibPixelCtx *ctx);
void ownPixelKeepBGR(ZofDibPixelCtx *ctx);
void ownPixelSwapRB(ZofDibPixelCtx *ctx);

unsigned char *ownPutPixel1uC1(ZofDibPixelCtx *ctx, unsigned char *dst);
unsigned char *ownPutPixel8uC1(ZofDibPixelCtx *ctx, unsigned char *dst);
unsigned char *ownPutPixel16uC1(ZofDibPixelCtx *ctx, unsigned char *dst);
unsigned char *ownPutPixel8uC3(ZofDibPixelCtx *ctx, unsigned char *dst);
unsigned char *ownPutPixel16uC3(ZofDibPixelCtx *ctx, unsigned char *dst);
unsigned char *ownPutPixel8uC4(ZofDibPixelCtx *ctx, unsigned char *dst);
unsigned char *ownPutPixel16uC4(ZofDibPixelCtx *ctx, unsigned char *dst);

// Position and length of the lowest run of set bits (0 gives 0, 0).
void ownMaskShiftWidth(uint32_t mask, int *shift, int *width);
// Every bit above the highest of the three colour fields (0 when that field
// ends at bit 31).
uint32_t ownDibAlphaMask(const ZofDibPixelCtx *ctx);
// A field of `width` bits as 8 bits: its top 8 bits, or shifted up without
// filling the low bits.
unsigned char ownScaleTo8(uint32_t value, int width);

// Copies the DIB's pixels into the image through the pipeline (reports under
// "zofConvertFromDIB").  Does nothing while a negative status is pending.
void zofConvertFromDIB(const unsigned char *dib, ZofImage *image);

#endif
