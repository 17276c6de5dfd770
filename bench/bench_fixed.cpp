// zofFixedFilter on 2048 x 2048 images, each beside a memcpy of the same
// number of bytes.  Counters: bytes_per_second (the image's bytes per call)
// and vs_memcpy (the memcpy's time over the filter's: 1 is memcpy's speed).
#include <benchmark/benchmark.h>

#include "TovakZofHU.h"
#include "bench_support.h"

namespace {

// The filters read mirrored borders; the memcpy rows copy samples alone, so
// they take plain images.
ZofImage *fixedImage(const Format &f, int seed)
{
    ZofImage *image = makeImage(f, seed);
    zofSetBorderMode(image, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    return image;
}

// A disc covering about three quarters of the image.
ZofImage *makeDisc()
{
    ZofImage *mask = zofCreateImageHeader(1, 0, static_cast<int>(ZOF_DEPTH_1U), "GRAY", "G", 0, 0, 4, kSide, kSide,
                                          nullptr, nullptr, 0, nullptr);
    zofAllocateImage(mask, 1, 0);
    const long long r = kSide / 2, r2 = r * r;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if ((x - r) * (x - r) + (y - r) * (y - r) < r2)
                mask->imageData[static_cast<long long>(y) * mask->widthStep + x / 8] |=
                    static_cast<char>(0x80 >> (x % 8));
    return mask;
}

void fixedBench(benchmark::State &state, Format f, int type, bool masked)
{
    ZofImage *src = fixedImage(f, 1);
    ZofImage *dst = fixedImage(f, 2);
    ZofImage *mask = masked ? makeDisc() : nullptr;
    dst->mask = mask;
    timed(state, static_cast<size_t>(src->imageSize), [&] {
        if (zofFixedFilter(src, dst, type) != 0)
            state.SkipWithError("zofFixedFilter failed");
    });
    dst->mask = nullptr;
    zofDeallocate(mask, ZOF_FREE_ALL);
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

} // namespace

#define ZOF_FIXED_BENCH(name, format, type, masked)                                                                   \
    BENCHMARK_CAPTURE(fixedBench, name, format, type, masked)->UseManualTime()->Unit(benchmark::kMillisecond)

BENCHMARK_CAPTURE(memcpyBench, fixed_8u_c3, k8u3)->UseManualTime()->Unit(benchmark::kMillisecond);
ZOF_FIXED_BENCH(gauss3x3_8u_c3, k8u3, ZOF_FIXED_GAUSS_3X3, false);
ZOF_FIXED_BENCH(sobelx_8u_c3, k8u3, ZOF_FIXED_SOBEL_X, false);
ZOF_FIXED_BENCH(laplace3x3_8u_c3, k8u3, ZOF_FIXED_LAPLACE_3X3, false);
ZOF_FIXED_BENCH(gauss5x5_8u_c3, k8u3, ZOF_FIXED_GAUSS_5X5, false);
ZOF_FIXED_BENCH(laplace5x5_8u_c3, k8u3, ZOF_FIXED_LAPLACE_5X5, false);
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
