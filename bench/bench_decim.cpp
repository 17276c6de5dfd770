// Reductions of 2048 x 2048 images by zofResize with ZOF_INTER_SUPER (the
// decimation) and, for comparison at 1:2, ZOF_INTER_LINEAR (the zoom), each
// beside a memcpy of half the bytes the call reads and writes ((source +
// destination) / 2).  Counters: bytes_per_second (those bytes per call) and
// vs_memcpy (the memcpy's time over the operation's: 1 is memcpy's speed).
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "TovakZofHU.h"

namespace {

const int kSide = 2048;

struct Format {
    unsigned depth;
    int channels;
};
const Format k8u1{ZOF_DEPTH_8U, 1};
const Format k8u3{ZOF_DEPTH_8U, 3};
const Format k16u1{ZOF_DEPTH_16U, 1};
const Format k32f1{ZOF_DEPTH_32F, 1};

struct Ratio {
    int xDst, xSrc, yDst, ySrc;
};
const Ratio kHalf{1, 2, 1, 2};
const Ratio kTwoFifths{2, 5, 2, 5};
const Ratio kThird{1, 3, 1, 3};

ZofImage *makeImage(const Format &f, int width, int height, int seed)
{
    ZofImage *image = zofCreateImageHeader(f.channels, 0, static_cast<int>(f.depth), "RGB", "BGR", 0, 0, 32, width,
                                           height, nullptr, nullptr, 0, nullptr);
    if (f.depth == ZOF_DEPTH_32F) {
        zofAllocateImageFP(image, 0, 0.0f);
        float *p = reinterpret_cast<float *>(image->imageData);
        for (int i = 0; i < image->imageSize / 4; ++i)
            p[i] = static_cast<float>((i * 37 + seed) % 1000) / 8.0f;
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
    const double perCall = total / static_cast<double>(state.iterations());
    state.counters["vs_memcpy"] = memcpySeconds(bytes) / perCall;
}

size_t halfBytes(const ZofImage *src, const ZofImage *dst)
{
    return (static_cast<size_t>(src->imageSize) + static_cast<size_t>(dst->imageSize)) / 2;
}

void reduceBench(benchmark::State &state, Format f, Ratio r, int interpolate)
{
    ZofImage *src = makeImage(f, kSide, kSide, 1);
    ZofImage *dst = makeImage(f, kSide * r.xDst / r.xSrc, kSide * r.yDst / r.ySrc, 2);
    timed(state, halfBytes(src, dst),
          [&] { zofResize(src, dst, r.xDst, r.xSrc, r.yDst, r.ySrc, interpolate); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

void memcpyHalfBench(benchmark::State &state, Format f, Ratio r)
{
    ZofImage *src = makeImage(f, kSide, kSide, 1);
    ZofImage *dst = makeImage(f, kSide * r.xDst / r.xSrc, kSide * r.yDst / r.ySrc, 2);
    const size_t bytes = halfBytes(src, dst);
    std::vector<char> to(bytes);
    timed(state, bytes, [&] { memcpy(to.data(), src->imageData, bytes); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

} // namespace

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
