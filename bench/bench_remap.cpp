// zofRemap of a 2048 x 2048 8U one-channel image through the maps of a
// 30-degree rotation about the centre, beside two memcpys: of the image's
// bytes, and of the bytes the remap must stream (both maps read, the
// destination written: 9 bytes a pixel).  Counters: vs_image and vs_stream,
// each memcpy's time over the remap's (1 is memcpy's speed).
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "TovakZofHU.h"
#include "bench_support.h"
#include "geometry/zofremap.h"

namespace {

ZofImage *sceneImage(unsigned depth)
{
    ZofImage *image = zofCreateImageHeader(1, 0, static_cast<int>(depth), "GRAY", "G", 0, 0, 32, kSide, kSide,
                                           nullptr, nullptr, 0, nullptr);
    if (depth == ZOF_DEPTH_32F)
        zofAllocateImageFP(image, 0, 0.0f);
    else
        zofAllocateImage(image, 0, 0);
    return image;
}

struct Scene {
    ZofImage *src, *dst, *xMap, *yMap;
    Scene()
    {
        src = sceneImage(ZOF_DEPTH_8U);
        dst = sceneImage(ZOF_DEPTH_8U);
        xMap = sceneImage(ZOF_DEPTH_32F);
        yMap = sceneImage(ZOF_DEPTH_32F);
        for (int i = 0; i < src->imageSize; ++i)
            src->imageData[i] = static_cast<char>((i * 37 + i / kSide * 11) % 251);
        memset(dst->imageData, 0, static_cast<size_t>(dst->imageSize));
        // dst(j, i) = src(R (j - c, i - c) + c), R the rotation by 30 degrees.
        const double a = 30.0 * M_PI / 180.0, c = (kSide - 1) / 2.0;
        const double cs = cos(a), sn = sin(a);
        for (int i = 0; i < kSide; ++i) {
            float *xr = reinterpret_cast<float *>(xMap->imageData + static_cast<ptrdiff_t>(i) * xMap->widthStep);
            float *yr = reinterpret_cast<float *>(yMap->imageData + static_cast<ptrdiff_t>(i) * yMap->widthStep);
            for (int j = 0; j < kSide; ++j) {
                xr[j] = static_cast<float>(cs * (j - c) - sn * (i - c) + c);
                yr[j] = static_cast<float>(sn * (j - c) + cs * (i - c) + c);
            }
        }
    }
    ~Scene()
    {
        for (ZofImage *image : {src, dst, xMap, yMap})
            zofDeallocate(image, ZOF_FREE_ALL);
    }
};

const size_t kImageBytes = static_cast<size_t>(kSide) * kSide;
const size_t kStreamBytes = 9 * kImageBytes;

// Both memcpys in place of vs_memcpy; the remap is charged the image's bytes.
template <class Op>
void timedRemap(benchmark::State &state, Op op)
{
    const double perCall = timeCalls(state, kImageBytes, op);
    state.counters["vs_image"] = memcpySeconds(kImageBytes) / perCall;
    state.counters["vs_stream"] = memcpySeconds(kStreamBytes) / perCall;
}

void remapBench(benchmark::State &state, int interpolate)
{
    Scene scene;
    timedRemap(state, [&] { zofRemap(scene.src, scene.xMap, scene.yMap, scene.dst, interpolate); });
}

// The same through the plain kernels, for the packed ones' gain.
void plainBench(benchmark::State &state, int interpolate)
{
    Scene scene;
    const ZofImage *s = scene.src, *d = scene.dst;
    timedRemap(state, [&] {
        ownRemapPlainKernels[interpolate](s->imageData, d->imageData, scene.xMap->imageData,
                                          scene.yMap->imageData, s->widthStep, d->widthStep,
                                          scene.xMap->widthStep, scene.yMap->widthStep, 1, 1, 1, kSide, kSide, 0,
                                          0, kSide - 1, kSide - 1, kSide - 1, kSide - 1);
    });
}

// Of plain buffers (the stream is no one image), with the remap's counters.
void memcpyBench(benchmark::State &state, size_t bytes)
{
    std::vector<char> from(bytes, 1), to(bytes, 0);
    timedRemap(state, [&] { memcpy(to.data(), from.data(), bytes); });
}

} // namespace

BENCHMARK_CAPTURE(memcpyBench, image_bytes, kImageBytes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyBench, stream_bytes, kStreamBytes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(remapBench, nearest_8u_c1, ZOF_INTER_NN)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(remapBench, linear_8u_c1, ZOF_INTER_LINEAR)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(remapBench, cubic_8u_c1, ZOF_INTER_CUBIC)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainBench, nearest_8u_c1, ZOF_INTER_NN)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainBench, linear_8u_c1, ZOF_INTER_LINEAR)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainBench, cubic_8u_c1, ZOF_INTER_CUBIC)->UseManualTime()->Unit(benchmark::kMillisecond);
