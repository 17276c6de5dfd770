/* An example host: runs the test picture through the fixed filters and
 * writes each result as an uncompressed 24-bit BMP file into the folder named
 * on the command line (default: the current folder): the 3x3 derivatives,
 * Laplacian, Gaussian and sharpen, the 5x5 Gaussian, Laplacian and high-pass,
 * a sharpen under a disc-shaped mask, and the outlines of a 1-bit drawing. */
#include <stdio.h>

#include "picture.h"

static ZofImage *createImage(int nChannels, unsigned depth, int width, int height)
{
    ZofImage *image = zofCreateImageHeader(nChannels, 0, (int)depth, nChannels == 3 ? "RGB" : "GRAY",
                                           nChannels == 3 ? "BGR" : "G", ZOF_ORDER_INTERLEAVED, ZOF_ORIGIN_TOP_LEFT, 4,
                                           width, height, NULL, NULL, 0, NULL);
    if (!image)
        return NULL;
    zofAllocateImage(image, 1, 0);
    if (!image->imageData) {
        zofDeallocate(image, ZOF_FREE_ALL);
        return NULL;
    }
    return image;
}

static int bitAt(const ZofImage *image, int x, int y)
{
    return (image->imageData[y * image->widthStep + x / 8] >> (7 - x % 8)) & 1;
}

static void setBit(ZofImage *image, int x, int y)
{
    image->imageData[y * image->widthStep + x / 8] |= (char)(0x80 >> (x % 8));
}

/* A disc around the picture's centre. */
static void drawDisc(ZofImage *mask, int radius)
{
    const int cx = mask->width / 2, cy = mask->height / 2;
    int x, y;
    for (y = 0; y < mask->height; ++y)
        for (x = 0; x < mask->width; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius)
                setBit(mask, x, y);
}

/* A 1-bit drawing: a ring, a filled square and a thick diagonal bar. */
static void drawShapes(ZofImage *bits)
{
    int x, y;
    for (y = 0; y < bits->height; ++y)
        for (x = 0; x < bits->width; ++x) {
            const int dx = x - 90, dy = y - 120, r2 = dx * dx + dy * dy;
            const int ring = r2 < 70 * 70 && r2 > 40 * 40;
            const int square = x >= 180 && x < 260 && y >= 40 && y < 120;
            const int bar = x - y > 20 && x - y < 44 && x > 170 && y > 130;
            if (ring || square || bar)
                setBit(bits, x, y);
        }
}

/* A 1-bit image as black and white. */
static int writeBits(const char *folder, const char *name, const ZofImage *bits)
{
    ZofImage *grey = createImage(1, ZOF_DEPTH_8U, bits->width, bits->height);
    int x, y, ok;
    if (!grey)
        return 0;
    for (y = 0; y < bits->height; ++y)
        for (x = 0; x < bits->width; ++x)
            grey->imageData[y * grey->widthStep + x] = (char)(bitAt(bits, x, y) ? 255 : 0);
    ok = pictureWriteBmp(folder, name, grey);
    zofDeallocate(grey, ZOF_FREE_ALL);
    return ok;
}

int main(int argc, char **argv)
{
    static const struct {
        int type;
        const char *file;
    } filters[] = {
        {ZOF_FIXED_SOBEL_X, "fixed_sobel_x.bmp"},
        {ZOF_FIXED_SOBEL_Y, "fixed_sobel_y.bmp"},
        {ZOF_FIXED_LAPLACE_3X3, "fixed_laplace_3x3.bmp"},
        {ZOF_FIXED_GAUSS_3X3, "fixed_gauss_3x3.bmp"},
        {ZOF_FIXED_SHARPEN_3X3, "fixed_sharpen_3x3.bmp"},
        {ZOF_FIXED_GAUSS_5X5, "fixed_gauss_5x5.bmp"},
        {ZOF_FIXED_LAPLACE_5X5, "fixed_laplace_5x5.bmp"},
        {ZOF_FIXED_HIPASS_5X5, "fixed_hipass_5x5.bmp"},
    };
    const char *folder = argc > 1 ? argv[1] : ".";
    ZofImage *picture = pictureCreate(), *filtered = pictureCreate();
    ZofImage *disc = createImage(1, ZOF_DEPTH_1U, kPictureWidth, kPictureHeight);
    ZofImage *bits = createImage(1, ZOF_DEPTH_1U, kPictureWidth, kPictureHeight);
    ZofImage *outline = createImage(1, ZOF_DEPTH_1U, kPictureWidth, kPictureHeight);
    size_t i;
    int ok = 1;

    if (!picture || !filtered || !disc || !bits || !outline)
        return 1;
    /* Pixels beyond the edges mirror the picture, so the edges draw no
     * outline of their own. */
    zofSetBorderMode(picture, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    pictureDraw(picture);

    printf("zof_fixed_pictures: pictures written:\n");
    for (i = 0; i < sizeof filters / sizeof filters[0]; ++i) {
        ok &= zofFixedFilter(picture, filtered, filters[i].type) == 0;
        ok &= pictureWriteBmp(folder, filters[i].file, filtered);
    }

    /* Sharpened inside the disc only: the rest keeps the original. */
    drawDisc(disc, 90);
    zofCopy(picture, filtered);
    filtered->mask = disc;
    ok &= zofFixedFilter(picture, filtered, ZOF_FIXED_SHARPEN_3X3) == 0;
    filtered->mask = NULL;
    ok &= pictureWriteBmp(folder, "fixed_sharpen_disc.bmp", filtered);

    /* Outlines of a 1-bit drawing: set pixels next to a clear one. */
    drawShapes(bits);
    zofSetBorderMode(bits, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
    ok &= writeBits(folder, "fixed_bits.bmp", bits);
    ok &= zofFixedFilter(bits, outline, ZOF_FIXED_LAPLACE_3X3) == 0;
    ok &= writeBits(folder, "fixed_bits_laplace_3x3.bmp", outline);
    ok &= zofFixedFilter(bits, outline, ZOF_FIXED_HIPASS_5X5) == 0;
    ok &= writeBits(folder, "fixed_bits_hipass_5x5.bmp", outline);

    zofDeallocate(picture, ZOF_FREE_ALL);
    zofDeallocate(filtered, ZOF_FREE_ALL);
    zofDeallocate(disc, ZOF_FREE_ALL);
    zofDeallocate(bits, ZOF_FREE_ALL);
    zofDeallocate(outline, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
