// zofErode and zofDilate on 2048 x 2048 8U images (1 and 3 channels) with
// windows of 3 x 3, 5 x 5 and 15 x 15, each beside a memcpy of the same
// number of bytes.  Counters: bytes_per_second (the image's bytes per call)
// and vs_memcpy (the memcpy's time over the operation's: 1 is memcpy's
// speed).
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "TovakZofHU.h"

namespace {

const int kSide = 2048;

ZofImage *morphImage(int channels, int seed)
{
    ZofImage *image = zofCreateImageHeader(channels, 0, ZOF_DEPTH_8U, "RGB", "BGR", 0, 0, 32, kSide, kSide, nullptr,
                                           nullptr, 0, nullptr);
    zofAllocateImage(image, 0, 0);
    for (int i = 0; i < image->imageSize; ++i)
        image->imageData[i] = static_cast<char>((i * 37 + seed) % 251);
    return image;
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median of a few memcpy runs of `bytes`, after warming up.
double memcpyTime(size_t bytes)
{
    std::vector<char> from(bytes, 1), to(bytes, 0);
    std::vector<double> runs;
    for (int i = 0; i < 24; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        if (i >= 3)
            runs.push_back(since(t0));
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

template <class Op>
void measure(benchmark::State &state, size_t bytes, Op op)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        op();
        benchmark::ClobberMemory();
        const double t = since(t0);
        total += t;
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["vs_memcpy"] = memcpyTime(bytes) / (total / static_cast<double>(state.iterations()));
}

void morphBench(benchmark::State &state, bool dilate, int channels, int n)
{
    ZofImage *src = morphImage(channels, 1);
    ZofImage *dst = morphImage(channels, 2);
    measure(state, static_cast<size_t>(src->imageSize), [&] {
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
    ZofImage *src = morphImage(channels, 1);
    ZofImage *dst = morphImage(channels, 2);
    const size_t bytes = static_cast<size_t>(src->imageSize);
    measure(state, bytes, [&] { memcpy(dst->imageData, src->imageData, bytes); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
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
