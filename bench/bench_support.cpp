/*
 * Builds the filled test images and the memcpy baseline that the image benchmarks are measured
 * against. The two memcpy benches run their copy through timed, which asks memcpySeconds for the
 * baseline of the same byte count, so they set a copy against a copy. Those baselines stay in a
 * map inside memcpySeconds, and a later benchmark of equal size finds its figure there.
 */
#include "bench_support.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

ZofImage *makeImage(const Format &f, int seed) { return makeImage(f, kSide, kSide, seed); }

ZofImage *makeImage(const Format &f, int width, int height, int seed)
{
    ZofImage *image = zofCreateImageHeader(f.channels, 0, static_cast<int>(f.depth), "RGB", "BGR", 0, 0, 32, width,
                                           height, nullptr, nullptr, 0, nullptr);
    if (f.depth == ZOF_DEPTH_32F) {
        zofAllocateImageFP(image, 0, 0.0f);
        float *p = reinterpret_cast<float *>(image->imageData);
        // imageSize counts bytes, so a quarter of it is the number of floats. With seed 1 the
        // first samples are 1/8, 38/8 and 75/8.
        for (int i = 0; i < image->imageSize / 4; ++i)
            p[i] = static_cast<float>((i * 37 + seed) % 1000) / 8.0f;
    } else {
        zofAllocateImage(image, 0, 0);
        for (int i = 0; i < image->imageSize; ++i)
            image->imageData[i] = static_cast<char>((i * 37 + seed) % 251);
    }
    return image;
}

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
        if (i >= 3) // the first ones warm the caches and the pages
            runs.push_back(seconds(t0, std::chrono::steady_clock::now()));
    }
    std::sort(runs.begin(), runs.end());
    // 24 passes less the 3 discarded leave 21 sorted times, so index 10 is the middle one.
    return cache[bytes] = runs[runs.size() / 2];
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

void memcpyBytesBench(benchmark::State &state, size_t bytes)
{
    std::vector<char> from(bytes, 1), to(bytes, 0);
    timed(state, bytes, [&] { memcpy(to.data(), from.data(), bytes); });
}
