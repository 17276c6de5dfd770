/* An example host: draws a test picture (a colour gradient with shapes and
 * thin lines), blurs it with a few windows and writes the original and each
 * result as an uncompressed 24-bit BMP file into the folder named on the
 * command line (default: the current folder), so that one can look at them. */
#include <stdio.h>
#include <string.h>

#include "TovakZofHU.h"

enum { kWidth = 320, kHeight = 240 };

static void put32(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

/* 8U, 3 channels in pixel order, B G R: written bottom row first, rows
 * padded to 4 bytes, as the format wants. */
static int writeBmp(const char *folder, const char *name, const ZofImage *image)
{
    char path[1024];
    unsigned char header[54];
    const int rowBytes = (image->width * 3 + 3) & ~3;
    const unsigned pixels = (unsigned)(rowBytes * image->height);
    unsigned char pad[3] = {0, 0, 0};
    FILE *f;
    int y;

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
        fwrite(image->imageData + (size_t)y * image->widthStep, 1, (size_t)image->width * 3, f);
        fwrite(pad, 1, (size_t)(rowBytes - image->width * 3), f);
    }
    fclose(f);
    printf("  %s\n", path);
    return 1;
}

static void drawPicture(ZofImage *image)
{
    int x, y;
    for (y = 0; y < kHeight; ++y) {
        unsigned char *row = (unsigned char *)image->imageData + (size_t)y * image->widthStep;
        for (x = 0; x < kWidth; ++x) {
            unsigned char *p = row + x * 3;
            const int dx = x - 220, dy = y - 120;
            int b = 255 - y, g = (x + y) / 3, r = x * 255 / kWidth;
            if (x >= 40 && x < 130 && y >= 40 && y < 110) /* white box */
                b = g = r = 255;
            if (dx * dx + dy * dy < 60 * 60) /* dark disk */
                b = g = r = 30;
            if (y >= 160 && y < 220 && x >= 30 && x < 170 && x % 8 == 0) /* thin bars */
                b = g = r = 0;
            if (x == y + 60) /* one diagonal line */
                b = 0, g = 255, r = 255;
            p[0] = (unsigned char)b;
            p[1] = (unsigned char)g;
            p[2] = (unsigned char)r;
        }
    }
}

int main(int argc, char **argv)
{
    static const struct {
        int nCols, nRows;
        const char *file;
    } windows[] = {
        {3, 3, "blur_3x3.bmp"},
        {9, 9, "blur_9x9.bmp"},
        {31, 1, "blur_31x1.bmp"},
        {1, 31, "blur_1x31.bmp"},
    };
    const char *folder = argc > 1 ? argv[1] : ".";
    ZofImage *picture, *blurred;
    size_t i;
    int ok = 1;

    picture = zofCreateImageHeader(3, 0, ZOF_DEPTH_8U, "RGB", "BGR", ZOF_ORDER_INTERLEAVED, ZOF_ORIGIN_TOP_LEFT,
                                   4, kWidth, kHeight, NULL, NULL, 0, NULL);
    blurred = zofCreateImageHeader(3, 0, ZOF_DEPTH_8U, "RGB", "BGR", ZOF_ORDER_INTERLEAVED, ZOF_ORIGIN_TOP_LEFT,
                                   4, kWidth, kHeight, NULL, NULL, 0, NULL);
    if (!picture || !blurred)
        return 1;
    zofAllocateImage(picture, 0, 0);
    zofAllocateImage(blurred, 0, 0);
    /* Pixels beyond the edges repeat the edge, so the borders stay bright. */
    zofSetBorderMode(picture, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    drawPicture(picture);

    printf("zof_blur_pictures: pictures written:\n");
    ok &= writeBmp(folder, "original.bmp", picture);
    for (i = 0; i < sizeof windows / sizeof windows[0]; ++i) {
        /* The output pixel sits at the window's centre. */
        zofBlur(picture, blurred, windows[i].nCols, windows[i].nRows, windows[i].nCols / 2, windows[i].nRows / 2);
        ok &= writeBmp(folder, windows[i].file, blurred);
    }
    zofDeallocate(picture, ZOF_FREE_ALL);
    zofDeallocate(blurred, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
