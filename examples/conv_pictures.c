/* An example host: convolves the test picture with a Gaussian, a sharpen and
 * the two Sobel kernels, and writes the original and each result as an
 * uncompressed 24-bit BMP file into the folder named on the command line
 * (default: the current folder), so that one can look at them. */
#include <stdio.h>

#include "picture.h"

/* Convolves `picture` into `out` with the nKernels kernels combined by
 * `method` and writes the result; 1 on success. */
static int convolveAndWrite(ZofImage *picture, ZofImage *out, ZofConvKernel **kernels, int nKernels, int method,
                            const char *folder, const char *file)
{
    zofConvolve2D(picture, out, kernels, nKernels, method);
    return pictureWriteBmp(folder, file, out);
}

int main(int argc, char **argv)
{
    /* Weights row by row; the anchor at the centre. */
    static const int gaussian[25] = {1, 4, 6, 4, 1, 4, 16, 24, 16, 4, 6, 24, 36, 24, 6,
                                     4, 16, 24, 16, 4, 1, 4, 6, 4, 1};
    static const signed char sharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    static const int sobelX[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
    static const int sobelY[9] = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
    const char *folder = argc > 1 ? argv[1] : ".";
    ZofImage *picture = pictureCreate(), *out = pictureCreate();
    /* The 5 x 5 binomial sums to 256: a shift by 8 keeps the brightness. */
    ZofConvKernel *blur = zofCreateConvKernel(5, 5, 2, 2, gaussian, 8);
    ZofConvKernel *sharp = zofCreateConvKernelChar(3, 3, 1, 1, sharpen, 0);
    ZofConvKernel *sobel[2];
    int ok = 1;

    sobel[0] = zofCreateConvKernel(3, 3, 1, 1, sobelX, 0);
    sobel[1] = zofCreateConvKernel(3, 3, 1, 1, sobelY, 0);
    if (!picture || !out || !blur || !sharp || !sobel[0] || !sobel[1])
        return 1;
    /* Pixels beyond the edges repeat the edge, so the borders stay flat. */
    zofSetBorderMode(picture, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    pictureDraw(picture);

    printf("zof_conv_pictures: pictures written:\n");
    ok &= pictureWriteBmp(folder, "original.bmp", picture);
    ok &= convolveAndWrite(picture, out, &blur, 1, ZOF_COMBINE_SUM, folder, "conv_gaussian_5x5.bmp");
    ok &= convolveAndWrite(picture, out, &sharp, 1, ZOF_COMBINE_SUM, folder, "conv_sharpen.bmp");
    /* One kernel under method 2 keeps the magnitude of its response; both
     * under it give the length of the gradient. */
    ok &= convolveAndWrite(picture, out, &sobel[0], 1, ZOF_COMBINE_ROOT_SUM_SQUARES, folder, "conv_sobel_x.bmp");
    ok &= convolveAndWrite(picture, out, &sobel[1], 1, ZOF_COMBINE_ROOT_SUM_SQUARES, folder, "conv_sobel_y.bmp");
    ok &= convolveAndWrite(picture, out, sobel, 2, ZOF_COMBINE_ROOT_SUM_SQUARES, folder, "conv_sobel_xy.bmp");
    zofDeleteConvKernel(blur);
    zofDeleteConvKernel(sharp);
    zofDeleteConvKernel(sobel[0]);
    zofDeleteConvKernel(sobel[1]);
    zofDeallocate(picture, ZOF_FREE_ALL);
    zofDeallocate(out, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
