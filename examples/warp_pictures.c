/* An example host: turns and shears the test picture into a larger grey
 * destination with each interpolation, with and without smoothed edges, and
 * turns it by right angles; each result is written as an uncompressed 24-bit
 * BMP file into the folder named on the command line (default: the current
 * folder). */
#include <stdio.h>

#include "picture.h"

enum { kCanvasWidth = 480, kCanvasHeight = 400 };

/* Mid grey, so that the warped picture's edges show. */
static void canvasClear(ZofImage *image)
{
    int y, i;
    for (y = 0; y < image->height; ++y)
        for (i = 0; i < image->width * 3; ++i)
            image->imageData[y * image->widthStep + i] = (char)128;
}

int main(int argc, char **argv)
{
    static const struct {
        int interpolate;
        const char *rotated, *sheared;
    } methods[] = {
        {ZOF_INTER_NN, "rotate_30_nearest.bmp", "shear_nearest.bmp"},
        {ZOF_INTER_LINEAR, "rotate_30_linear.bmp", "shear_linear.bmp"},
        {ZOF_INTER_CUBIC, "rotate_30_cubic.bmp", "shear_cubic.bmp"},
        {ZOF_INTER_LINEAR | ZOF_EDGE_SMOOTHING, "rotate_30_linear_smoothed.bmp", "shear_linear_smoothed.bmp"},
    };
    static const struct {
        double angle;
        const char *file;
    } turns[] = {{90, "rotate_90.bmp"}, {180, "rotate_180.bmp"}, {270, "rotate_270.bmp"}};
    const char *folder = argc > 1 ? argv[1] : ".";
    ZofImage *picture = pictureCreate(), *canvas = pictureCreateSized(kCanvasWidth, kCanvasHeight);
    /* The picture's centre goes to the canvas's centre. */
    const double cx = (kPictureWidth - 1) / 2.0, cy = (kPictureHeight - 1) / 2.0;
    const double dx = (kCanvasWidth - kPictureWidth) / 2.0, dy = (kCanvasHeight - kPictureHeight) / 2.0;
    size_t i;
    int ok = 1;

    if (!picture || !canvas)
        return 1;
    pictureDraw(picture);
    printf("zof_warp_pictures: pictures written:\n");
    for (i = 0; i < sizeof methods / sizeof methods[0]; ++i) {
        double xShift = dx, yShift = dy;
        zofGetRotateShift(cx, cy, 30, &xShift, &yShift);
        canvasClear(canvas);
        zofRotate(picture, canvas, 30, xShift, yShift, methods[i].interpolate);
        ok &= pictureWriteBmp(folder, methods[i].rotated, canvas);
        /* x' = x + 0.3 y: the bottom row moves 72 pixels right. */
        canvasClear(canvas);
        zofShear(picture, canvas, 0.3, 0, dx - 36, dy, methods[i].interpolate);
        ok &= pictureWriteBmp(folder, methods[i].sheared, canvas);
    }
    for (i = 0; i < sizeof turns / sizeof turns[0]; ++i) {
        /* Whole shifts: an exact copy, no interpolation. */
        double xShift = 80, yShift = 80;
        zofGetRotateShift(cx + 0.5, cy + 0.5, turns[i].angle, &xShift, &yShift);
        canvasClear(canvas);
        zofRotate(picture, canvas, turns[i].angle, xShift, yShift, ZOF_INTER_NN);
        ok &= pictureWriteBmp(folder, turns[i].file, canvas);
    }
    zofDeallocate(picture, ZOF_FREE_ALL);
    zofDeallocate(canvas, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
