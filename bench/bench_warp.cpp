// zofRotate on 2048 x 2048 8U images: by 30 degrees about the centre with
// linear interpolation (in memory, and with both images in 128 x 128 tiles
// served from memory), and by 90 and 180 degrees (the exact copy), each
// beside a memcpy of the same bytes.  Counters as in bench_support.h.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "TovakZofHU.h"
#include "bench_support.h"

namespace {

const int kTile = 128;

void rotateBench(benchmark::State &state, int channels, double angle)
{
    ZofImage *src = makeImage({ZOF_DEPTH_8U, channels}, 1);
    ZofImage *dst = makeImage({ZOF_DEPTH_8U, channels}, 2);
    double xShift = 0, yShift = 0;
    // Whole shifts for the right angles, so that they take the exact copy.
    const double centre = angle == 30 ? (kSide - 1) / 2.0 : kSide / 2.0;
    zofGetRotateShift(centre, centre, angle, &xShift, &yShift);
    timed(state, static_cast<size_t>(src->imageSize),
          [&] { zofRotate(src, dst, angle, xShift, yShift, ZOF_INTER_LINEAR); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

// A host that keeps its images in memory and hands them out tile by tile:
// tiles are copied out on a request and back on the release of a written
// one, as a host with its own tile store would.
struct TileHost {
    ZofImage *memory;
    ZofImage header;
    ZofTileInfo info;
    std::vector<char> tile;
    int lastMode = 0;

    explicit TileHost(ZofImage *image) : memory(image)
    {
        header = *image;
        header.imageData = nullptr;
        memset(&info, 0, sizeof info);
        info.callBack = callback;
        info.tileId = reinterpret_cast<intptr_t>(this);
        info.tileWidth = kTile;
        info.tileHeight = kTile;
        header.tileInfo = &info;
        tile.resize(static_cast<size_t>(kTile) * kTile * image->nChannels);
    }

    void exchange(int x, int y, bool out)
    {
        const size_t row = static_cast<size_t>(kTile) * memory->nChannels;
        for (int r = 0; r < kTile; ++r) {
            char *m = memory->imageData + static_cast<size_t>(y * kTile + r) * memory->widthStep + x * row;
            char *t = tile.data() + r * row;
            if (out)
                memcpy(t, m, row);
            else
                memcpy(m, t, row);
        }
    }

    static void ZOF_STDCALL callback(const ZofImage *image, int x, int y, int mode)
    {
        TileHost *self = reinterpret_cast<TileHost *>(image->tileInfo->tileId);
        if (mode == ZOF_TILE_RELEASE) {
            if (self->lastMode == ZOF_TILE_WRITE)
                self->exchange(x, y, false);
            return;
        }
        self->lastMode = mode;
        self->exchange(x, y, true);
        self->info.tileData = self->tile.data();
    }
};

void rotateTiledBench(benchmark::State &state, int channels)
{
    ZofImage *src = makeImage({ZOF_DEPTH_8U, channels}, 1);
    ZofImage *dst = makeImage({ZOF_DEPTH_8U, channels}, 2);
    TileHost s(src), d(dst);
    double xShift = 0, yShift = 0;
    zofGetRotateShift((kSide - 1) / 2.0, (kSide - 1) / 2.0, 30, &xShift, &yShift);
    timed(state, static_cast<size_t>(src->imageSize),
          [&] { zofRotate(&s.header, &d.header, 30, xShift, yShift, ZOF_INTER_LINEAR); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

// The memcpy of the rotations' 8U images.
void warpMemcpyBench(benchmark::State &state, int channels)
{
    memcpyBench(state, {ZOF_DEPTH_8U, channels});
}

} // namespace

BENCHMARK_CAPTURE(warpMemcpyBench, 8u_c3, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotateBench, 30_linear_8u_c3, 3, 30.0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotateTiledBench, 30_linear_tiles_8u_c3, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotateBench, 90_8u_c3, 3, 90.0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotateBench, 180_8u_c3, 3, 180.0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(warpMemcpyBench, 8u_c1, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotateBench, 30_linear_8u_c1, 1, 30.0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotateBench, 90_8u_c1, 1, 90.0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotateBench, 180_8u_c1, 1, 180.0)->UseManualTime()->Unit(benchmark::kMillisecond);
