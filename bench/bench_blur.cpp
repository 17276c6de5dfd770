// zofBlur and zofCopy on 2048 x 2048 images, each beside a memcpy of the same
// number of bytes (the streaming limit of this machine).  Counters:
// bytes_per_second (the image's bytes per call) and vs_memcpy (the memcpy's
// time over the operation's: 1 is memcpy's speed).
#include <benchmark/benchmark.h>

#include "TovakZofHU.h"
#include "bench_support.h"

namespace {

// The window is square and its anchor is the centre, found by integer division: 3 gives 1 and 5
// gives 2. An even window would have no central sample.
void blurBench(benchmark::State &state, Format f, int window)
{
    // Both images are made before timed starts and freed after it returns, so the cost of building
    // them stays out of the figures. The lambda holds the pointers by reference and must not
    // outlive this function.
    ZofImage *src = makeImage(f, 1);
    ZofImage *dst = makeImage(f, 2);
    timed(state, static_cast<size_t>(src->imageSize),
          [&] { zofBlur(src, dst, window, window, window / 2, window / 2); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

void copyBench(benchmark::State &state, Format f)
{
    ZofImage *src = makeImage(f, 1);
    ZofImage *dst = makeImage(f, 2);
    // The source's size alone is the byte count, as for the blur, so the rates of the two can be
    // compared directly.
    timed(state, static_cast<size_t>(src->imageSize), [&] { zofCopy(src, dst); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

} // namespace

// BENCHMARK_CAPTURE appends the second argument to the reported name and passes the rest to the
// function. UseManualTime reports the times given to SetIterationTime instead of the library's own
// clock.
BENCHMARK_CAPTURE(memcpyBench, 8u_c3, k8u3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blurBench, 3x3_8u_c3, k8u3, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blurBench, 5x5_8u_c3, k8u3, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBench, 8u_c3, k8u3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyBench, 8u_c1, k8u1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blurBench, 3x3_8u_c1, k8u1, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blurBench, 5x5_8u_c1, k8u1, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBench, 8u_c1, k8u1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Each format has its own memcpy row because the sizes differ: 16U with one channel holds 8388608
// bytes, 8U with one channel half of that.
BENCHMARK_CAPTURE(memcpyBench, 16u_c1, k16u1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blurBench, 3x3_16u_c1, k16u1, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blurBench, 5x5_16u_c1, k16u1, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyBench, 32f_c1, k32f1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blurBench, 3x3_32f_c1, k32f1, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blurBench, 5x5_32f_c1, k32f1, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBench, 32f_c1, k32f1)->UseManualTime()->Unit(benchmark::kMillisecond);
