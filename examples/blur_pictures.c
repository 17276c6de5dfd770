/* An example host: blurs the test picture with a few windows and writes the
 * original and each result as an uncompressed 24-bit BMP file into the folder
 * named on the command line (default: the current folder), so that one can
 * look at them. */
#include <stdio.h>

#include "picture.h"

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
    ZofImage *picture = pictureCreate(), *blurred = pictureCreate();
    size_t i;
    int ok = 1;

    if (!picture || !blurred)
        return 1;
    /* Pixels beyond the edges repeat the edge, so the borders stay bright. */
    zofSetBorderMode(picture, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    pictureDraw(picture);

    printf("zof_blur_pictures: pictures written:\n");
    ok &= pictureWriteBmp(folder, "original.bmp", picture);
    for (i = 0; i < sizeof windows / sizeof windows[0]; ++i) {
        /* The output pixel sits at the window's centre. */
        zofBlur(picture, blurred, windows[i].nCols, windows[i].nRows, windows[i].nCols / 2, windows[i].nRows / 2);
        ok &= pictureWriteBmp(folder, windows[i].file, blurred);
    }
    zofDeallocate(picture, ZOF_FREE_ALL);
    zofDeallocate(blurred, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
