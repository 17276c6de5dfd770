/* An example host: enlarges a crop of the test picture four times by
 * nearest neighbour, linear and cubic interpolation, and reduces the whole
 * picture to 2/5 of its size by nearest neighbour, linear interpolation and
 * super-sampling; each result is written as an uncompressed 24-bit BMP file
 * into the folder named on the command line (default: the current folder). */
#include <stdio.h>

#include "picture.h"

enum { kCropX = 100, kCropY = 70, kCropWidth = 80, kCropHeight = 60 };

int main(int argc, char **argv)
{
    static const struct {
        int interpolate;
        const char *file;
    } enlargements[] = {
        {ZOF_INTER_NN, "resize_x4_nearest.bmp"},
        {ZOF_INTER_LINEAR, "resize_x4_linear.bmp"},
        {ZOF_INTER_CUBIC, "resize_x4_cubic.bmp"},
    }, reductions[] = {
        {ZOF_INTER_NN, "resize_2_5_nearest.bmp"},
        {ZOF_INTER_LINEAR, "resize_2_5_linear.bmp"},
        {ZOF_INTER_SUPER, "resize_2_5_super.bmp"},
    };
    const char *folder = argc > 1 ? argv[1] : ".";
    ZofImage *picture = pictureCreate();
    ZofImage *large = pictureCreateSized(4 * kCropWidth, 4 * kCropHeight);
    ZofImage *small = pictureCreateSized(kPictureWidth * 2 / 5, kPictureHeight * 2 / 5);
    ZofROI *crop = zofCreateROI(0, kCropX, kCropY, kCropWidth, kCropHeight);
    size_t i;
    int ok = 1;

    if (!picture || !large || !small || !crop)
        return 1;
    pictureDraw(picture);
    printf("zof_resize_pictures: pictures written:\n");
    /* The crop is the source ROI; the whole of each result is written. */
    picture->roi = crop;
    for (i = 0; i < sizeof enlargements / sizeof enlargements[0]; ++i) {
        zofResize(picture, large, 4, 1, 4, 1, enlargements[i].interpolate);
        ok &= pictureWriteBmp(folder, enlargements[i].file, large);
    }
    picture->roi = NULL;
    for (i = 0; i < sizeof reductions / sizeof reductions[0]; ++i) {
        zofResize(picture, small, 2, 5, 2, 5, reductions[i].interpolate);
        ok &= pictureWriteBmp(folder, reductions[i].file, small);
    }
    zofDeleteROI(crop);
    zofDeallocate(picture, ZOF_FREE_ALL);
    zofDeallocate(large, ZOF_FREE_ALL);
    zofDeallocate(small, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
