// Reductions of 2048 x 2048 images by zofResize with ZOF_INTER_SUPER (the
// decimation) and, for comparison at 1:2, ZOF_INTER_LINEAR (the zoom), each
// beside a memcpy of half the bytes the call reads and writes ((source +
// destination) / 2).  Counters: bytes_per_second (those bytes per call) and
// vs_memcpy (the memcpy's time over the operation's: 1 is memcpy's speed).
#include "bench_support.h"

namespace {

// Each axis has its own fraction, destination over source, in the order in which zofResize takes
// the factors.
struct Ratio {
    int xDst, xSrc, yDst, ySrc;
};
const Ratio kHalf{1, 2, 1, 2};
// 2048 is not a multiple of 5, so the destination side is cut down: 4096 / 5 gives 819. A third
// likewise gives 682.
const Ratio kTwoFifths{2, 5, 2, 5};
const Ratio kThird{1, 3, 1, 3};

void reduceBench(benchmark::State &state, Format f, Ratio r, int interpolate)
{
    ZofImage *src = makeImage(f, kSide, kSide, 1);
    // The product comes before the division on purpose: in integers 2 / 5 is 0, and dividing first
    // would leave an empty image.
    ZofImage *dst = makeImage(f, kSide * r.xDst / r.xSrc, kSide * r.yDst / r.ySrc, 2);
    // For one-channel 8U at 1:2 the charge is (4194304 + 1048576) / 2 = 2621440 bytes, as a memcpy
    // both reads and writes each byte it is charged for.
    timed(state, halfBytes(src, dst),
          [&] { zofResize(src, dst, r.xDst, r.xSrc, r.yDst, r.ySrc, interpolate); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

// The two images are built just to learn their sizes, so that the byte count comes from the same
// computation as in reduceBench. They are freed before the copy is timed.
void memcpyHalfBench(benchmark::State &state, Format f, Ratio r)
{
    ZofImage *src = makeImage(f, kSide, kSide, 1);
    ZofImage *dst = makeImage(f, kSide * r.xDst / r.xSrc, kSide * r.yDst / r.ySrc, 2);
    const size_t bytes = halfBytes(src, dst);
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
    memcpyBytesBench(state, bytes);
}

} // namespace

// The memcpy row precedes the reductions of its format and uses the 1:2 byte count; the 1:3 and
// 2:5 reductions process fewer bytes in total because their destinations are smaller.
BENCHMARK_CAPTURE(memcpyHalfBench, half_8u_c1, k8u1, kHalf)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduceBench, super_half_8u_c1, k8u1, kHalf, ZOF_INTER_SUPER)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduceBench, linear_half_8u_c1, k8u1, kHalf, ZOF_INTER_LINEAR)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduceBench, super_third_8u_c1, k8u1, kThird, ZOF_INTER_SUPER)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduceBench, super_2of5_8u_c1, k8u1, kTwoFifths, ZOF_INTER_SUPER)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyHalfBench, half_8u_c3, k8u3, kHalf)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduceBench, super_half_8u_c3, k8u3, kHalf, ZOF_INTER_SUPER)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduceBench, linear_half_8u_c3, k8u3, kHalf, ZOF_INTER_LINEAR)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduceBench, super_2of5_8u_c3, k8u3, kTwoFifths, ZOF_INTER_SUPER)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyHalfBench, half_16u_c1, k16u1, kHalf)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduceBench, super_half_16u_c1, k16u1, kHalf, ZOF_INTER_SUPER)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyHalfBench, half_32f_c1, k32f1, kHalf)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduceBench, super_half_32f_c1, k32f1, kHalf, ZOF_INTER_SUPER)->UseManualTime()->Unit(benchmark::kMillisecond);
