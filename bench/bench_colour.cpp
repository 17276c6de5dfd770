// zofRGB2HLS and zofHLS2RGB on a 2048 x 2048 8U 3-channel pixel-order image,
// beside a memcpy of the same bytes and the plain RGB to HLS row kernel
// (which the export replaces by its tables under rounding to nearest); the
// same on random samples (whose branches the plain kernels mispredict), and
// on 16U and 32S images.  Counters as in bench_blur.cpp: bytes_per_second and
// vs_memcpy.
#include <stdint.h>
#include <string.h>

#include "bench_support.h"
#include "colour/ownhls.h"

namespace {

// Samples of a regular pattern, or (random) of a linear congruential
// sequence.
ZofImage *makeColour(const char *model, const char *seq, int seed, unsigned depth = ZOF_DEPTH_8U,
                     bool random = false)
{
    // The rows are aligned to 32 bytes. The model and sequence strings label the same bytes as RGB
    // or HLS; the fill below does not depend on them.
    ZofImage *image = zofCreateImageHeader(3, 0, static_cast<int>(depth), model, seq, 0, 0, 32, kSide, kSide,
                                           nullptr, nullptr, 0, nullptr);
    // No fill is requested, since the loop below writes every byte of the image.
    zofAllocateImage(image, 0, 0);
    uint32_t x = static_cast<uint32_t>(seed);
    // The loop runs over bytes whatever the depth, so a 16U or 32S sample is put together from
    // neighbouring pattern bytes. With seed 1 the pattern starts 1, 38, 75, 112 and wraps at i =
    // 7, where 260 % 251 = 9. The largest image here, 32S with 50331648 bytes, keeps i * 37 at
    // 1862270976 or less, still within int.
    for (int i = 0; i < image->imageSize; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on; a signed x would
        // overflow.
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a sequence repeat after short periods.
        image->imageData[i] = static_cast<char>(random ? x >> 24 : static_cast<uint32_t>((i * 37 + seed) % 251));
    }
    return image;
}

// Allocates the same formats as the conversions, so the copied byte count matches theirs at each
// depth.
void hlsMemcpy(benchmark::State &state, unsigned depth)
{
    ZofImage *src = makeColour("RGB", "BGR", 1, depth), *dst = makeColour("RGB", "BGR", 2, depth);
    const size_t bytes = static_cast<size_t>(src->imageSize);
    timed(state, bytes, [&] { memcpy(dst->imageData, src->imageData, bytes); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

void rgbToHls(benchmark::State &state, unsigned depth, bool random)
{
    // Just the source can be random: its values decide the branches taken, while the destination
    // is output.
    ZofImage *src = makeColour("RGB", "BGR", 1, depth, random), *dst = makeColour("RGB", "BGR", 2, depth);
    timed(state, static_cast<size_t>(src->imageSize), [&] { zofRGB2HLS(src, dst); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

void rgbToHlsPlainKernel(benchmark::State &state, bool random)
{
    ZofImage *src = makeColour("RGB", "BGR", 1, ZOF_DEPTH_8U, random), *dst = makeColour("RGB", "BGR", 2);
    timed(state, static_cast<size_t>(src->imageSize), [&] {
        // The kernel handles one row per call, so this loop steps through the rows by each image's
        // own widthStep.
        for (int y = 0; y < kSide; ++y) {
            const char *s = src->imageData + static_cast<ptrdiff_t>(y) * src->widthStep;
            char *d = dst->imageData + static_cast<ptrdiff_t>(y) * dst->widthStep;
            // The three pointers on each side address the interleaved channels of the first pixel,
            // and the steps of 3 move to the next pixel. The length is therefore given in samples,
            // 3 * kSide, and not in pixels.
            ownRGB2HLS_8u(s, s + 1, s + 2, d, d + 1, d + 2, 3 * kSide, 3, 3, 'B');
        }
    });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

void hlsToRgb(benchmark::State &state, unsigned depth, bool random)
{
    // The HLS source is filled with the pattern directly, not by converting an RGB image, so its
    // triples need not be ones that the forward conversion yields.
    ZofImage *src = makeColour("HLS", "HLS", 1, depth, random), *dst = makeColour("RGB", "BGR", 2, depth);
    timed(state, static_cast<size_t>(src->imageSize), [&] { zofHLS2RGB(src, dst); });
    zofDeallocate(src, ZOF_FREE_ALL);
    zofDeallocate(dst, ZOF_FREE_ALL);
}

} // namespace

BENCHMARK_CAPTURE(hlsMemcpy, 8u, ZOF_DEPTH_8U)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rgbToHls, 8u, ZOF_DEPTH_8U, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rgbToHlsPlainKernel, 8u, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hlsToRgb, 8u, ZOF_DEPTH_8U, false)->UseManualTime()->Unit(benchmark::kMillisecond);
// The random rows repeat the three above on the same size, so the difference between the two
// groups comes from the sample values.
BENCHMARK_CAPTURE(rgbToHls, 8u_random, ZOF_DEPTH_8U, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rgbToHlsPlainKernel, 8u_random, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hlsToRgb, 8u_random, ZOF_DEPTH_8U, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hlsMemcpy, 16u, ZOF_DEPTH_16U)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rgbToHls, 16u, ZOF_DEPTH_16U, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hlsToRgb, 16u, ZOF_DEPTH_16U, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hlsMemcpy, 32s, ZOF_DEPTH_32S)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rgbToHls, 32s, ZOF_DEPTH_32S, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hlsToRgb, 32s, ZOF_DEPTH_32S, false)->UseManualTime()->Unit(benchmark::kMillisecond);
