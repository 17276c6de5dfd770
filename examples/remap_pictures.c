/* An example host: remaps the test picture through two pairs of coordinate
 * maps, a swirl (a rotation whose angle grows towards the centre) and a lens
 * (a barrel distortion), with each interpolation, and writes every result
 * as an uncompressed 24-bit BMP file into the folder named on the command
 * line (default: the current folder). */
#include <math.h>
#include <stdio.h>

#include "picture.h"

static ZofImage *mapCreate(void)
{
    ZofImage *map = zofCreateImageHeader(1, 0, ZOF_DEPTH_32F, "GRAY", "G", ZOF_ORDER_INTERLEAVED,
                                         ZOF_ORIGIN_TOP_LEFT, 4, kPictureWidth, kPictureHeight, NULL, NULL, 0,
                                         NULL);
    if (!map)
        return NULL;
    zofAllocateImageFP(map, 1, 0.0f);
    if (!map->imageData) {
        zofDeallocate(map, ZOF_FREE_ALL);
        return NULL;
    }
    return map;
}

/* A grey background, which shows where the maps point outside. */
static void fillGrey(ZofImage *image)
{
    int y, b;
    for (y = 0; y < image->height; ++y)
        for (b = 0; b < image->width * 3; ++b)
            image->imageData[(size_t)y * image->widthStep + b] = (char)96;
}

static float *mapRow(ZofImage *map, int y) { return (float *)(map->imageData + (size_t)y * map->widthStep); }

/* Destination pixel (x, y) reads the source at (xMap, yMap): here the
 * picture turned about its centre by an angle that is largest there. */
static void makeSwirl(ZofImage *xMap, ZofImage *yMap)
{
    const double cx = (kPictureWidth - 1) / 2.0, cy = (kPictureHeight - 1) / 2.0;
    const double radius = 0.5 * kPictureHeight, turn = 2.5; /* radians at the centre */
    int x, y;
    for (y = 0; y < kPictureHeight; ++y)
        for (x = 0; x < kPictureWidth; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double r = sqrt(dx * dx + dy * dy);
            const double a = r < radius ? turn * (1.0 - r / radius) * (1.0 - r / radius) : 0.0;
            mapRow(xMap, y)[x] = (float)(cx + dx * cos(a) - dy * sin(a));
            mapRow(yMap, y)[x] = (float)(cy + dx * sin(a) + dy * cos(a));
        }
}

/* The picture seen through a barrel lens: destination pixels read the
 * source further out the further they are from the centre. */
static void makeLens(ZofImage *xMap, ZofImage *yMap)
{
    const double cx = (kPictureWidth - 1) / 2.0, cy = (kPictureHeight - 1) / 2.0;
    const double k = 0.35; /* how far the edges are pulled in */
    int x, y;
    for (y = 0; y < kPictureHeight; ++y)
        for (x = 0; x < kPictureWidth; ++x) {
            const double u = (x - cx) / cx, v = (y - cy) / cx;
            const double scale = 1.0 + k * (u * u + v * v);
            mapRow(xMap, y)[x] = (float)(cx + u * scale * cx);
            mapRow(yMap, y)[x] = (float)(cy + v * scale * cx);
        }
}

int main(int argc, char **argv)
{
    static const struct {
        int interpolate;
        const char *name;
    } methods[] = {
        {ZOF_INTER_NN, "nearest"},
        {ZOF_INTER_LINEAR, "linear"},
        {ZOF_INTER_CUBIC, "cubic"},
    };
    static const struct {
        void (*make)(ZofImage *, ZofImage *);
        const char *name;
    } maps[] = {
        {makeSwirl, "swirl"},
        {makeLens, "lens"},
    };
    const char *folder = argc > 1 ? argv[1] : ".";
    ZofImage *picture = pictureCreate(), *remapped = pictureCreate();
    ZofImage *xMap = mapCreate(), *yMap = mapCreate();
    size_t i, m;
    int ok = 1;

    if (!picture || !remapped || !xMap || !yMap)
        return 1;
    pictureDraw(picture);

    printf("zof_remap_pictures: pictures written:\n");
    for (m = 0; m < sizeof maps / sizeof maps[0]; ++m) {
        maps[m].make(xMap, yMap);
        for (i = 0; i < sizeof methods / sizeof methods[0]; ++i) {
            char file[64];
            fillGrey(remapped);
            zofRemap(picture, xMap, yMap, remapped, methods[i].interpolate);
            snprintf(file, sizeof file, "remap_%s_%s.bmp", maps[m].name, methods[i].name);
            ok &= pictureWriteBmp(folder, file, remapped);
        }
    }
    zofDeallocate(picture, ZOF_FREE_ALL);
    zofDeallocate(remapped, ZOF_FREE_ALL);
    zofDeallocate(xMap, ZOF_FREE_ALL);
    zofDeallocate(yMap, ZOF_FREE_ALL);
    return ok ? 0 : 1;
}
