// zofResize on a 2048 x 2048 source: zoomed by 2 on both axes with linear
// and cubic interpolation (into 4096 x 4096) and by 0.5 with linear, 8U of 1
// and 3 channels and 32F of 1, each beside a memcpy of half the bytes the call
// reads and writes ((source + destination) / 2).  bytes_per_second counts
// those bytes; vs_memcpy is memcpy's time over the operation's.
#include "bench_support.h"

namespace {

// By num / den (2 / 1 or 1 / 2) on both axes.
void zoomBench(benchmark::State &state, int channels, int interpolate, int num = 2, int den = 1,
               unsigned depth = ZOF_DEPTH_8U)
{
    const Format f{depth, channels};
    ZofImage *src = makeImage(f, 1);
    ZofImage *dst = makeImage(f, kSide * num / den, kSide * num / den, 2);
    timed(state, halfBytes(src, dst), [&] { zofResize(src, dst, num, den, num, den, interpolate); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

void zoomMemcpyBench(benchmark::State &state, int channels, int num = 2, int den = 1, unsigned depth = ZOF_DEPTH_8U)
{
    const Format f{depth, channels};
    ZofImage *src = makeImage(f, 1);
    ZofImage *dst = makeImage(f, kSide * num / den, kSide * num / den, 2);
    const size_t bytes = halfBytes(src, dst);
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
    memcpyBytesBench(state, bytes);
}

} // namespace

BENCHMARK_CAPTURE(zoomMemcpyBench, x2_8u_c1, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomBench, x2_linear_8u_c1, 1, ZOF_INTER_LINEAR)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomBench, x2_cubic_8u_c1, 1, ZOF_INTER_CUBIC)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomMemcpyBench, x2_8u_c3, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomBench, x2_linear_8u_c3, 3, ZOF_INTER_LINEAR)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomBench, x2_cubic_8u_c3, 3, ZOF_INTER_CUBIC)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomMemcpyBench, half_8u_c1, 1, 1, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomBench, half_linear_8u_c1, 1, ZOF_INTER_LINEAR, 1, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomMemcpyBench, half_8u_c3, 3, 1, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomBench, half_linear_8u_c3, 3, ZOF_INTER_LINEAR, 1, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomMemcpyBench, x2_32f_c1, 1, 2, 1, ZOF_DEPTH_32F)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomBench, x2_linear_32f_c1, 1, ZOF_INTER_LINEAR, 2, 1, ZOF_DEPTH_32F)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomMemcpyBench, half_32f_c1, 1, 1, 2, ZOF_DEPTH_32F)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomBench, half_linear_32f_c1, 1, ZOF_INTER_LINEAR, 1, 2, ZOF_DEPTH_32F)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
