// zofErode and zofDilate on 2048 x 2048 8U images (1 and 3 channels) with
// windows of 3 x 3, 5 x 5 and 15 x 15, each beside a memcpy of the same
// number of bytes.  Counters: bytes_per_second (the image's bytes per call)
// and vs_memcpy (the memcpy's time over the operation's: 1 is memcpy's
// speed).
#include <benchmark/benchmark.h>

#include "TovakZofHU.h"
#include "bench_support.h"

namespace {

void morphBench(benchmark::State &state, bool dilate, int channels, int n)
{
    ZofImage *src = makeImage({ZOF_DEPTH_8U, channels}, 1);
    ZofImage *dst = makeImage({ZOF_DEPTH_8U, channels}, 2);
    timed(state, static_cast<size_t>(src->imageSize), [&] {
        if (dilate)
            zofDilate(src, dst, n);
        else
            zofErode(src, dst, n);
    });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

void morphMemcpy(benchmark::State &state, int channels)
{
    memcpyBench(state, {ZOF_DEPTH_8U, channels});
}

} // namespace

#define ZOF_MORPH_BENCH(name, ...) \
    BENCHMARK_CAPTURE(name, __VA_ARGS__)->UseManualTime()->Unit(benchmark::kMillisecond)

ZOF_MORPH_BENCH(morphMemcpy, 8u_c1, 1);
ZOF_MORPH_BENCH(morphBench, erode_3x3_8u_c1, false, 1, 1);
ZOF_MORPH_BENCH(morphBench, dilate_3x3_8u_c1, true, 1, 1);
ZOF_MORPH_BENCH(morphBench, erode_5x5_8u_c1, false, 1, 2);
ZOF_MORPH_BENCH(morphBench, dilate_5x5_8u_c1, true, 1, 2);
ZOF_MORPH_BENCH(morphBench, erode_15x15_8u_c1, false, 1, 7);
ZOF_MORPH_BENCH(morphBench, dilate_15x15_8u_c1, true, 1, 7);
ZOF_MORPH_BENCH(morphMemcpy, 8u_c3, 3);
ZOF_MORPH_BENCH(morphBench, erode_3x3_8u_c3, false, 3, 1);
ZOF_MORPH_BENCH(morphBench, dilate_3x3_8u_c3, true, 3, 1);
ZOF_MORPH_BENCH(morphBench, erode_5x5_8u_c3, false, 3, 2);
ZOF_MORPH_BENCH(morphBench, dilate_5x5_8u_c3, true, 3, 2);
ZOF_MORPH_BENCH(morphBench, erode_15x15_8u_c3, false, 3, 7);
ZOF_MORPH_BENCH(morphBench, dilate_15x15_8u_c3, true, 3, 7);
