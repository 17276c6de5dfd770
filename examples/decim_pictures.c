/* An example host: reduces the test picture 1:3 and 2:5 by super-sampling
 * (every pixel the mean of the source pixels under it) and by nearest
 * neighbour, and writes each result as an uncompressed 24-bit BMP file into
 * the folder named on the command line (default: the current folder). */
#include <stdio.h>

#include "picture.h"

int main(int argc, char **argv)
{
    static const struct {
        int num, den, interpolate;
        const char *file;
    } reductions[] = {
        {1, 3, ZOF_INTER_SUPER, "reduced_1to3_super.bmp"},
        {1, 3, ZOF_INTER_NN, "reduced_1to3_nearest.bmp"},
        {2, 5, ZOF_INTER_SUPER, "reduced_2to5_super.bmp"},
        {2, 5, ZOF_INTER_NN, "reduced_2to5_nearest.bmp"},
    };
    const char *folder = argc > 1 ? argv[1] : ".";
    ZofImage *picture = pictureCreate();
    size_t i;
    int ok = 1;

    if (!picture)
        return 1;
    pictureDraw(picture);
    printf("zof_decim_pictures: pictures written:\n");
    ok &= pictureWriteBmp(folder, "original.bmp", picture);
    for (i = 0; i < sizeof reductions / sizeof reductions[0]; ++i) {
        const int num = reductions[i].num, den = reductions[i].den;
        ZofImage *reduced = pictureCreateSized(kPictureWidth * num / den, kPictureHeight * num / den);
        if (!reduced) {
            ok = 0;
            continue;
        }
        zofResize(picture, reduced, num, den, num, den, reductions[i].interpolate);
        ok &= pictureWriteBmp(folder, reductions[i].file, reduced);
        zofDeallocate(reduced, ZOF_FREE_ALL);
    }
    zofDeallocate(picture, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
