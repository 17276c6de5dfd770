/* The example hosts' test picture and BMP writer. */
#include "picture.h"

#include <stdio.h>
#include <string.h>

/* Makes 8-bit B G R images through the library, paints a fixed pattern into one and streams an
   image to disk as BMP. Creation comes first, because painting and writing go straight to
   imageData and step from row to row by widthStep. The painter loops over the fixed picture size
   instead of the header's, so its image must be at least that large. The writer puts its header
   together from 32-bit fields stored low byte first and returns 1 or 0, which the hosts gather
   into their exit code. */
static void put32(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

ZofImage *pictureCreate(void) { return pictureCreateSized(kPictureWidth, kPictureHeight); }

ZofImage *pictureCreateSized(int width, int height)
{
    ZofImage *image = zofCreateImageHeader(3, 0, ZOF_DEPTH_8U, "RGB", "BGR", ZOF_ORDER_INTERLEAVED,
                                           ZOF_ORIGIN_TOP_LEFT, 4, width, height, NULL, NULL, 0, NULL);
    if (!image)
        return NULL;
    zofAllocateImage(image, 1, 0);
    /* The outcome of the allocation is read from imageData; on failure the header is freed too, so
       callers get a complete image or null. */
    if (!image->imageData) {
        zofDeallocate(image, ZOF_FREE_ALL);
        return NULL;
    }
    return image;
}

/* Written bottom row first, rows padded to 4 bytes, as the format wants. */
int pictureWriteBmp(const char *folder, const char *name, const ZofImage *image)
{
    char path[1024];
    unsigned char header[54];
    /* Rounds the row up to a multiple of 4: a width of 5 gives 15 bytes, 15 + 3 = 18, and clearing
       the low two bits leaves 16, so one pad byte follows. */
    const int rowBytes = (image->width * 3 + 3) & ~3;
    const unsigned pixels = (unsigned)(rowBytes * image->height);
    unsigned char pad[3] = {0, 0, 0};
    const int grey = image->nChannels == 1;
    FILE *f;
    int x, y;

    if (image->depth != ZOF_DEPTH_8U || image->dataOrder != ZOF_ORDER_INTERLEAVED ||
        (image->nChannels != 1 && image->nChannels != 3)) {
        fprintf(stderr, "cannot write %s: not an 8U grey or B G R image\n", name);
        return 0;
    }
    snprintf(path, sizeof path, "%s/%s", folder, name);
    f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", path);
        return 0;
    }
    memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, 54 + pixels);
    /* Pixels start at byte 54: 14 bytes of file header plus the 40-byte info header whose size
       comes next. */
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, (unsigned)image->width);
    put32(header + 22, (unsigned)image->height);
    header[26] = 1;
    header[28] = 24;
    put32(header + 34, pixels);
    put32(header + 38, 2835); /* 72 dpi */
    put32(header + 42, 2835);
    fwrite(header, 1, sizeof header, f);
    for (y = image->height - 1; y >= 0; --y) {
        const unsigned char *row = (const unsigned char *)image->imageData + (size_t)y * image->widthStep;
        if (grey) {
            for (x = 0; x < image->width; ++x) {
                const unsigned char v[3] = {row[x], row[x], row[x]};
                fwrite(v, 1, 3, f);
            }
        } else {
            fwrite(row, 1, (size_t)image->width * 3, f);
        }
        fwrite(pad, 1, (size_t)(rowBytes - image->width * 3), f);
    }
    fclose(f);
    printf("  %s\n", path);
    return 1;
}

void pictureDraw(ZofImage *image)
{
    int x, y;
    for (y = 0; y < kPictureHeight; ++y) {
        unsigned char *row = (unsigned char *)image->imageData + (size_t)y * image->widthStep;
        for (x = 0; x < kPictureWidth; ++x) {
            unsigned char *p = row + x * 3;
            const int dx = x - 220, dy = y - 120;
            /* Each ramp stays within a byte: b runs from 255 to 16, g reaches 186 and r reaches
               254. */
            int b = 255 - y, g = (x + y) / 3, r = x * 255 / kPictureWidth;
            if (x >= 40 && x < 130 && y >= 40 && y < 110) /* white box */
                b = g = r = 255;
            if (dx * dx + dy * dy < 60 * 60) /* dark disk */
                b = g = r = 30;
            if (y >= 160 && y < 220 && x >= 30 && x < 170 && x % 8 == 0) /* thin bars */
                b = g = r = 0;
            /* Later tests overwrite earlier ones, so the line crosses the box: (100, 40) is first
               white, then yellow. */
            if (x == y + 60) /* one diagonal line */
                b = 0, g = 255, r = 255;
            p[0] = (unsigned char)b;
            p[1] = (unsigned char)g;
            p[2] = (unsigned char)r;
        }
    }
}
