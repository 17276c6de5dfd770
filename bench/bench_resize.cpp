// zofResize on a 2048 x 2048 source: zoomed by 2 on both axes with linear
// and cubic interpolation (into 4096 x 4096) and by 0.5 with linear, 8U of 1
// and 3 channels and 32F of 1, each beside a memcpy of half the bytes the call
// reads and writes ((source + destination) / 2).  bytes_per_second counts
// those bytes; vs_memcpy is memcpy's time over the operation's.
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "TovakZofHU.h"

namespace {

const int kSide = 2048;

ZofImage *makeImage(int channels, int side, int seed, unsigned depth = ZOF_DEPTH_8U)
{
    ZofImage *image = zofCreateImageHeader(channels, 0, static_cast<int>(depth), "RGB", "BGR", 0, 0, 32, side, side,
                                           nullptr, nullptr, 0, nullptr);
    if (depth == ZOF_DEPTH_32F) {
        zofAllocateImageFP(image, 0, 0.0f);
        float *f = reinterpret_cast<float *>(image->imageData);
        for (int i = 0; i < image->imageSize / 4; ++i)
            f[i] = static_cast<float>((i * 37 + seed) % 251);
    } else {
        zofAllocateImage(image, 0, 0);
        for (int i = 0; i < image->imageSize; ++i)
            image->imageData[i] = static_cast<char>((i * 37 + seed) % 251);
    }
    return image;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Seconds of one memcpy of `bytes` (the median of a few after warming up),
// measured once per size.
double memcpySeconds(size_t bytes)
{
    static std::map<size_t, double> cache;
    auto found = cache.find(bytes);
    if (found != cache.end())
        return found->second;
    std::vector<char> from(bytes, 1), to(bytes, 0);
    std::vector<double> runs;
    for (int i = 0; i < 24; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        if (i >= 3)
            runs.push_back(seconds(t0, std::chrono::steady_clock::now()));
    }
    std::sort(runs.begin(), runs.end());
    return cache[bytes] = runs[runs.size() / 2];
}

template <class Op>
void timed(benchmark::State &state, size_t bytes, Op op)
{
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        op();
        benchmark::ClobberMemory();
        const double t = seconds(t0, std::chrono::steady_clock::now());
        total += t;
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["vs_memcpy"] = memcpySeconds(bytes) / (total / static_cast<double>(state.iterations()));
}

// Half the bytes of the source and the x2 destination.
size_t halfBytes(const ZofImage *src, const ZofImage *dst)
{
    return (static_cast<size_t>(src->imageSize) + static_cast<size_t>(dst->imageSize)) / 2;
}

// By num / den (2 / 1 or 1 / 2) on both axes.
void zoomBench(benchmark::State &state, int channels, int interpolate, int num = 2, int den = 1,
               unsigned depth = ZOF_DEPTH_8U)
{
    ZofImage *src = makeImage(channels, kSide, 1, depth);
    ZofImage *dst = makeImage(channels, kSide * num / den, 2, depth);
    timed(state, halfBytes(src, dst), [&] { zofResize(src, dst, num, den, num, den, interpolate); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

void zoomMemcpyBench(benchmark::State &state, int channels, int num = 2, int den = 1, unsigned depth = ZOF_DEPTH_8U)
{
    ZofImage *src = makeImage(channels, kSide, 1, depth);
    ZofImage *dst = makeImage(channels, kSide * num / den, 2, depth);
    const size_t bytes = halfBytes(src, dst);
    std::vector<char> from(bytes, 1), to(bytes, 0);
    timed(state, bytes, [&] { memcpy(to.data(), from.data(), bytes); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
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
