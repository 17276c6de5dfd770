// The rectangle fetch: the common row copy, a bordered window and a tiled one.
#include <benchmark/benchmark.h>

#include "TovakZofHU.h"
#include "ownrect.h"

namespace {

ZofImage *makeImage(int width, int height, int channels)
{
    ZofImage *image = zofCreateImageHeader(channels, 0, ZOF_DEPTH_8U, "RGB", "BGR", 0, 0, 4,
                                           width, height, nullptr, nullptr, 0, nullptr);
    zofAllocateImage(image, 1, 17);
    return image;
}

// x and y give the window's top left corner and may be negative; the window's side comes from the
// benchmark argument.
void fetch(benchmark::State &state, int x, int y, int mode)
{
    ZofImage *image = makeImage(1024, 1024, 3);
    zofSetBorderMode(image, mode, ZOF_BORDER_SIDE_ALL, 0);
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int step = 0;
        // The buffer is released in the same iteration, so the time covers both the fetch and the
        // release. Moving ownFreeRect out of the loop would leak a buffer per pass.
        void *buffer = ownGetRect(image, x, y, size, size, &step);
        benchmark::DoNotOptimize(buffer);
        ownFreeRect(buffer);
    }
    state.SetBytesProcessed(state.iterations() * size * size * 3);
    zofDeallocate(image, ZOF_FREE_ALL);
}

// Even the 512 window ends at 612, well inside 1024, so no border sample is needed.
void BM_RectInside(benchmark::State &state) { fetch(state, 100, 100, ZOF_BORDER_CONST); }
// At size 64 the window spans -64 to -1 and lies wholly outside; at 512 it reaches 447, mixing
// border and image.
void BM_RectMirrorCorner(benchmark::State &state) { fetch(state, -64, -64, ZOF_BORDER_MIRROR); }
void BM_RectClampCorner(benchmark::State &state) { fetch(state, -64, -64, ZOF_BORDER_CLAMP); }

BENCHMARK(BM_RectInside)->Arg(64)->Arg(512);
BENCHMARK(BM_RectMirrorCorner)->Arg(64)->Arg(512);
BENCHMARK(BM_RectClampCorner)->Arg(64)->Arg(512);

} // namespace
