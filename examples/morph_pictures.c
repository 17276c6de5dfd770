/* An example host: adds salt-and-pepper noise to the test picture (shapes and
 * thin lines), then erodes, dilates, opens and closes it with 3 x 3 and 5 x 5
 * windows and writes the noisy picture and each result as an uncompressed
 * 24-bit BMP file into the folder named on the command line (default: the
 * current folder).  Erosion grows the pepper and thins bright lines, dilation
 * grows the salt; opening removes the salt and closing the pepper. */
#include <stdio.h>

#include "picture.h"

/* About one pixel in 40 becomes white and one in 40 black, from a fixed
 * sequence, so every run draws the same picture. */
static void addNoise(ZofImage *image)
{
    unsigned state = 12345u;
    int x, y, c;
    for (y = 0; y < image->height; ++y)
        for (x = 0; x < image->width; ++x) {
            unsigned char *pixel = (unsigned char *)image->imageData + (size_t)y * image->widthStep + (size_t)x * 3;
            unsigned value;
            state = state * 1103515245u + 12345u;
            value = (state >> 16) % 40u;
            if (value > 1)
                continue;
            for (c = 0; c < 3; ++c)
                pixel[c] = value ? 255 : 0;
        }
}

int main(int argc, char **argv)
{
    static const struct {
        void(ZOF_STDCALL *operation)(ZofImage *, ZofImage *, int);
        int n;
        const char *file;
    } runs[] = {
        {zofErode, 1, "erode_3x3.bmp"},   {zofErode, 2, "erode_5x5.bmp"}, {zofDilate, 1, "dilate_3x3.bmp"},
        {zofDilate, 2, "dilate_5x5.bmp"}, {zofOpen, 1, "open_3x3.bmp"},   {zofOpen, 2, "open_5x5.bmp"},
        {zofClose, 1, "close_3x3.bmp"},   {zofClose, 2, "close_5x5.bmp"},
    };
    const char *folder = argc > 1 ? argv[1] : ".";
    ZofImage *picture = pictureCreate(), *result = pictureCreate();
    size_t i;
    int ok = 1;

    if (!picture || !result)
        return 1;
    /* Beyond the edges the edge pixels repeat, so no dark or bright rim
     * grows in from outside. */
    zofSetBorderMode(picture, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
    pictureDraw(picture);
    addNoise(picture);

    printf("zof_morph_pictures: pictures written:\n");
    ok &= pictureWriteBmp(folder, "noisy.bmp", picture);
    for (i = 0; i < sizeof runs / sizeof runs[0]; ++i) {
        /* The window is the (2n + 1) square centred on each pixel. */
        runs[i].operation(picture, result, runs[i].n);
        ok &= pictureWriteBmp(folder, runs[i].file, result);
    }
    zofDeallocate(picture, ZOF_FREE_ALL);
    zofDeallocate(result, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
