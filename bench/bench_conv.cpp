// zofConvolve2D and zofConvolve2DFP on 2048 x 2048 images, each beside a
// memcpy of the same number of bytes.  Counters as in bench_support.h:
// bytes_per_second (the image's bytes per call) and vs_memcpy (the memcpy's
// time over the operation's: 1 is memcpy's speed).
#include <benchmark/benchmark.h>

#include <vector>

#include "TovakZofHU.h"
#include "bench_support.h"

namespace {

// The binomial of the given size (3: {1, 2, 1} squared, sum 16; 5:
// {1, 4, 6, 4, 1} squared, sum 256), anchor at the centre.
std::vector<int> binomial(int size)
{
    const int three[3] = {1, 2, 1}, five[5] = {1, 4, 6, 4, 1};
    const int *b = size == 3 ? three : five;
    std::vector<int> w;
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c)
            w.push_back(b[r] * b[c]);
    return w;
}

void convBench(benchmark::State &state, Format f, int size)
{
    ZofImage *src = makeImage(f, 1);
    ZofImage *dst = makeImage(f, 2);
    const std::vector<int> w = binomial(size);
    if (f.depth == ZOF_DEPTH_32F) {
        const std::vector<float> wf(w.begin(), w.end());
        ZofConvKernelFP *k = zofCreateConvKernelFP(size, size, size / 2, size / 2, wf.data());
        timed(state, static_cast<size_t>(src->imageSize), [&] { zofConvolve2DFP(src, dst, &k, 1, 0); });
        zofDeleteConvKernelFP(k);
    } else {
        ZofConvKernel *k = zofCreateConvKernel(size, size, size / 2, size / 2, w.data(), size == 3 ? 4 : 8);
        timed(state, static_cast<size_t>(src->imageSize), [&] { zofConvolve2D(src, dst, &k, 1, 0); });
        zofDeleteConvKernel(k);
    }
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

} // namespace

BENCHMARK_CAPTURE(memcpyBench, conv_8u_c3, k8u3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convBench, 3x3_8u_c3, k8u3, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convBench, 5x5_8u_c3, k8u3, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyBench, conv_8u_c1, k8u1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convBench, 3x3_8u_c1, k8u1, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convBench, 5x5_8u_c1, k8u1, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyBench, conv_32f_c1, k32f1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convBench, 3x3_32f_c1, k32f1, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convBench, 5x5_32f_c1, k32f1, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
