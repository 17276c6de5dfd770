// zofFixedFilter on 2048 x 2048 images, each beside a memcpy of the same
// number of bytes.  Counters: bytes_per_second (the image's bytes per call)
// and vs_memcpy (the memcpy's time over the filter's: 1 is memcpy's speed).
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "TovakZofHU.h"

namespace {

// The side of each image and of the mask; being a multiple of 8, it lets a mask row end on a whole
// byte.
const int kSide = 2048;

struct Format {
    unsigned depth;
    int channels;
};
const Format k8u3{ZOF_DEPTH_8U, 3};
const Format k8u1{ZOF_DEPTH_8U, 1};
const Format k16u1{ZOF_DEPTH_16U, 1};
const Format k32f1{ZOF_DEPTH_32F, 1};

// Fills the image with a repeatable pattern that depends on the seed, and sets its border mode.
// The caller must free it.
ZofImage *makeImage(const Format &f, int seed)
{
    ZofImage *image = zofCreateImageHeader(f.channels, 0, static_cast<int>(f.depth), "RGB", "BGR", 0, 0, 32, kSide,
                                           kSide, nullptr, nullptr, 0, nullptr);
    // Float images go through the FP allocation call and are filled per sample; the integer branch
    // writes bytes, so a 16U sample is made of two pattern bytes.
    if (f.depth == ZOF_DEPTH_32F) {
        zofAllocateImageFP(image, 0, 0.0f);
        float *p = reinterpret_cast<float *>(image->imageData);
        // imageSize is in bytes, hence the division by 4. The values run from 0 to 124.875 in
        // steps of 1/8, which float holds exactly.
        for (int i = 0; i < image->imageSize / 4; ++i)
            p[i] = static_cast<float>((i * 37 + seed) % 1000) / 8.0f;
    } else {
        zofAllocateImage(image, 0, 0);
        for (int i = 0; i < image->imageSize; ++i)
            image->imageData[i] = static_cast<char>((i * 37 + seed) % 251);
    }
    // A filter window at the edge reaches outside the image, so all four sides need a rule for
    // those samples.
    zofSetBorderMode(image, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    return image;
}

// A disc covering about three quarters of the image.
ZofImage *makeDisc()
{
    ZofImage *mask = zofCreateImageHeader(1, 0, static_cast<int>(ZOF_DEPTH_1U), "GRAY", "G", 0, 0, 4, kSide, kSide,
                                          nullptr, nullptr, 0, nullptr);
    // The mask has to start at zero because the loop only ORs bits in.
    zofAllocateImage(mask, 1, 0);
    // With r = 1024, r2 is 1048576. The long long type carries over to the products and the byte
    // offset below.
    const long long r = kSide / 2, r2 = r * r;
    // The leftmost pixel is the highest bit of its byte: x = 10 falls in byte 1 with 0x80 >> 2 =
    // 0x20.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if ((x - r) * (x - r) + (y - r) * (y - r) < r2)
                mask->imageData[static_cast<long long>(y) * mask->widthStep + x / 8] |=
                    static_cast<char>(0x80 >> (x % 8));
    return mask;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Seconds of one memcpy of `bytes` (the median of a few after warming up),
// measured once per size.
double memcpySeconds(size_t bytes)
{
    // The cache lives as long as the process, so benchmarks with equal byte counts share one
    // reference time. It has no lock and expects calls from one thread.
    static std::map<size_t, double> cache;
    auto found = cache.find(bytes);
    if (found != cache.end())
        return found->second;
    // Giving both buffers values writes to their pages before the first copy is timed.
    std::vector<char> from(bytes, 1), to(bytes, 0);
    std::vector<double> runs;
    // Of 24 copies the first 3 are dropped, leaving 21, whose median is at index 10 after sorting.
    // A median is less disturbed by a single slow run than a mean.
    for (int i = 0; i < 24; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        if (i >= 3) // the first ones warm the caches and the pages
            runs.push_back(seconds(t0, std::chrono::steady_clock::now()));
    }
    std::sort(runs.begin(), runs.end());
    return cache[bytes] = runs[runs.size() / 2];
}

// Runs op once per iteration and reports its time by SetIterationTime, so the benchmark must be
// registered with UseManualTime. The total is kept separately to work out the mean for vs_memcpy.
template <class Op>
void timed(benchmark::State &state, size_t bytes, Op op)
{
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        op();
        // Placed before the second clock reading so that the writes of op count as done within the
        // measured span.
        benchmark::ClobberMemory();
        const double t = seconds(t0, std::chrono::steady_clock::now());
        total += t;
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    const double perCall = total / static_cast<double>(state.iterations());
    // The reference copy is measured after the loop and so never falls inside a timed call. A
    // memcpy of 2 ms against an operation of 4 ms gives 0.5.
    state.counters["vs_memcpy"] = memcpySeconds(bytes) / perCall;
}

void fixedBench(benchmark::State &state, Format f, int type, bool masked)
{
    ZofImage *src = makeImage(f, 1);
    ZofImage *dst = makeImage(f, 2);
    ZofImage *mask = masked ? makeDisc() : nullptr;
    // The mask is attached to the destination, not to the source; without masking this stores
    // null.
    dst->mask = mask;
    timed(state, static_cast<size_t>(src->imageSize), [&] {
        if (zofFixedFilter(src, dst, type) != 0)
            state.SkipWithError("zofFixedFilter failed");
    });
    // The mask is detached before it is freed, so dst is not left with a dangling pointer when its
    // own turn comes.
    dst->mask = nullptr;
    zofDeallocate(mask, ZOF_FREE_ALL);
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

// Copies between real images, whereas the reference copies between vectors, so a vs_memcpy far
// from 1 here points to noise or to an effect of memory placement.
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

// The name is passed straight on to BENCHMARK_CAPTURE, which turns it into text. The final
// semicolon is left to the line that uses the macro.
#define ZOF_FIXED_BENCH(name, format, type, masked)                                                                   \
    BENCHMARK_CAPTURE(fixedBench, name, format, type, masked)->UseManualTime()->Unit(benchmark::kMillisecond)

BENCHMARK_CAPTURE(memcpyBench, fixed_8u_c3, k8u3)->UseManualTime()->Unit(benchmark::kMillisecond);
ZOF_FIXED_BENCH(gauss3x3_8u_c3, k8u3, ZOF_FIXED_GAUSS_3X3, false);
ZOF_FIXED_BENCH(sobelx_8u_c3, k8u3, ZOF_FIXED_SOBEL_X, false);
ZOF_FIXED_BENCH(laplace3x3_8u_c3, k8u3, ZOF_FIXED_LAPLACE_3X3, false);
ZOF_FIXED_BENCH(gauss5x5_8u_c3, k8u3, ZOF_FIXED_GAUSS_5X5, false);
ZOF_FIXED_BENCH(laplace5x5_8u_c3, k8u3, ZOF_FIXED_LAPLACE_5X5, false);
// Same filter and format as the first gauss3x3 row, so the two together show what the mask costs.
ZOF_FIXED_BENCH(gauss3x3_masked_8u_c3, k8u3, ZOF_FIXED_GAUSS_3X3, true);
BENCHMARK_CAPTURE(memcpyBench, fixed_8u_c1, k8u1)->UseManualTime()->Unit(benchmark::kMillisecond);
ZOF_FIXED_BENCH(gauss3x3_8u_c1, k8u1, ZOF_FIXED_GAUSS_3X3, false);
ZOF_FIXED_BENCH(sobelx_8u_c1, k8u1, ZOF_FIXED_SOBEL_X, false);
ZOF_FIXED_BENCH(laplace3x3_8u_c1, k8u1, ZOF_FIXED_LAPLACE_3X3, false);
ZOF_FIXED_BENCH(gauss5x5_8u_c1, k8u1, ZOF_FIXED_GAUSS_5X5, false);
ZOF_FIXED_BENCH(laplace5x5_8u_c1, k8u1, ZOF_FIXED_LAPLACE_5X5, false);
BENCHMARK_CAPTURE(memcpyBench, fixed_16u_c1, k16u1)->UseManualTime()->Unit(benchmark::kMillisecond);
ZOF_FIXED_BENCH(gauss3x3_16u_c1, k16u1, ZOF_FIXED_GAUSS_3X3, false);
ZOF_FIXED_BENCH(sobelx_16u_c1, k16u1, ZOF_FIXED_SOBEL_X, false);
BENCHMARK_CAPTURE(memcpyBench, fixed_32f_c1, k32f1)->UseManualTime()->Unit(benchmark::kMillisecond);
ZOF_FIXED_BENCH(gauss3x3_32f_c1, k32f1, ZOF_FIXED_GAUSS_3X3, false);
