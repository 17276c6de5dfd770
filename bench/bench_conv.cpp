// zofConvolve2D and zofConvolve2DFP on 2048 x 2048 images, each beside a
// memcpy of the same number of bytes.  Counters as in bench_blur.cpp:
// bytes_per_second (the image's bytes per call) and vs_memcpy (the memcpy's
// time over the operation's: 1 is memcpy's speed).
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
const Format k8u3{ZOF_DEPTH_8U, 3};
const Format k8u1{ZOF_DEPTH_8U, 1};
const Format k32f1{ZOF_DEPTH_32F, 1};

ZofImage *makeImage(const Format &f, int seed)
{
    ZofImage *image = zofCreateImageHeader(f.channels, 0, static_cast<int>(f.depth), "RGB", "BGR", 0, 0, 32, kSide,
                                           kSide, nullptr, nullptr, 0, nullptr);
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

void memcpyBench(benchmark::State &state, Format f)
{
    ZofImage *src = makeImage(f, 1);
    ZofImage *dst = makeImage(f, 2);
    const size_t bytes = static_cast<size_t>(src->imageSize);
    timed(state, bytes, [&] { memcpy(dst->imageData, src->imageData, bytes); });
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
