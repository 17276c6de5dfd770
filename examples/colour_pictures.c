/* An example host: converts the test picture to HLS, writes its hue,
 * lightness and saturation as grey pictures and the round trip back to RGB
 * (only greys come back exactly), each an uncompressed 24-bit BMP file in the
 * folder named on the command line (default: the current folder). */
#include <stdio.h>

#include "picture.h"

/* Channel c of a 3-channel pixel-order image into a new grey image. */
static ZofImage *channelOf(const ZofImage *image, int c)
{
    ZofImage *grey = zofCreateImageHeader(1, 0, ZOF_DEPTH_8U, "GRAY", "G", ZOF_ORDER_INTERLEAVED,
                                          ZOF_ORIGIN_TOP_LEFT, 4, image->width, image->height, NULL, NULL,
                                          0, NULL);
    int x, y;
    if (!grey)
        return NULL;
    zofAllocateImage(grey, 0, 0);
    if (!grey->imageData) {
        zofDeallocate(grey, ZOF_FREE_ALL);
        return NULL;
    }
    for (y = 0; y < image->height; ++y)
        for (x = 0; x < image->width; ++x)
            grey->imageData[y * grey->widthStep + x] = image->imageData[y * image->widthStep + 3 * x + c];
    return grey;
}

int main(int argc, char **argv)
{
    static const char *const names[3] = {"hls_hue.bmp", "hls_lightness.bmp", "hls_saturation.bmp"};
    const char *folder = argc > 1 ? argv[1] : ".";
    ZofImage *picture = pictureCreate(), *hls = pictureCreate(), *back = pictureCreate();
    int ok = 1, c;

    if (!picture || !hls || !back)
        return 1;
    pictureDraw(picture);
    zofRGB2HLS(picture, hls); /* hls is labelled "HLS" now */
    zofHLS2RGB(hls, back);

    printf("zof_colour_pictures: pictures written:\n");
    ok &= pictureWriteBmp(folder, "hls_original.bmp", picture);
    for (c = 0; c < 3; ++c) {
        ZofImage *grey = channelOf(hls, c);
        ok &= grey && pictureWriteBmp(folder, names[c], grey);
        zofDeallocate(grey, ZOF_FREE_ALL);
    }
    ok &= pictureWriteBmp(folder, "hls_round_trip.bmp", back);
    zofDeallocate(picture, ZOF_FREE_ALL);
    zofDeallocate(hls, ZOF_FREE_ALL);
    zofDeallocate(back, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
