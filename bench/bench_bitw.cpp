// The bitwise kernels: the flat block path, a ROI of samples, masked samples
// and realigned 1-bit runs.
#include <benchmark/benchmark.h>

#include "TovakZofHU.h"
#include "ownbitw.h"

namespace {

// The header asks for rows aligned to 4 bytes, and the samples are allocated in a second step with
// the given fill. The caller owns the result, and run releases it with ZOF_FREE_ALL.
ZofImage *makeImage(unsigned depth, int width, int height, int channels, int fill)
{
    ZofImage *image = zofCreateImageHeader(channels, 0, static_cast<int>(depth), "GRAY", "G", 0, 0,
                                           4, width, height, nullptr, nullptr, 0, nullptr);
    zofAllocateImage(image, 1, fill);
    return image;
}

void run(benchmark::State &state, unsigned depth, int channels, bool roi, bool masked)
{
    const int size = static_cast<int>(state.range(0));
    ZofImage *a = makeImage(depth, size, size, channels, 0x5A);
    ZofImage *b = makeImage(depth, size, size, channels, 0x3C);
    ZofImage *d = makeImage(depth, size, size, channels, 0);
    ZofImage *mask = masked ? makeImage(ZOF_DEPTH_1U, size, size, 1, 0) : nullptr;
    // Offsets 3 and 5 put the 1-bit runs out of byte alignment.
    if (roi) {
        // The ROI is 8 columns narrower than the image so that the shifted start still fits: at
        // size 512, 5 + 504 = 509. b gets no ROI.
        a->roi = zofCreateROI(0, 3, 0, size - 8, size);
        d->roi = zofCreateROI(0, 5, 0, size - 8, size);
    }
    const int index = ownBitwWidthIndex(depth);
    // One depth index serves both tables. Picking the entry before the loop keeps the lookup out
    // of the timed work.
    const ZofBinaryKernel kernel =
        masked ? ownAndKernels.masked[index] : ownAndKernels.plain[index];
    for (auto _ : state) {
        kernel(a, b, d, mask, 0, 0, 0, channels, 1, 0);
        // Makes the compiler assume that memory is read here, so the stores into d cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    // Counts the whole destination once per iteration, ROI or not: 512 x 512 x 3 = 786432 bytes
    // for the flat 8U case.
    state.SetBytesProcessed(state.iterations() * d->imageSize);
    zofDeallocate(a, ZOF_FREE_ALL);
    zofDeallocate(b, ZOF_FREE_ALL);
    zofDeallocate(d, ZOF_FREE_ALL);
    zofDeallocate(mask, ZOF_FREE_ALL);
}

void BM_AndFlat8u(benchmark::State &state)
{
    run(state, ZOF_DEPTH_8U, 3, false, false);
}
void BM_AndRoi8u(benchmark::State &state)
{
    run(state, ZOF_DEPTH_8U, 3, true, false);
}
void BM_AndRoi16u(benchmark::State &state)
{
    run(state, ZOF_DEPTH_16U, 1, true, false);
}
void BM_AndMasked8u(benchmark::State &state)
{
    run(state, ZOF_DEPTH_8U, 3, false, true);
}
void BM_AndRoi1u(benchmark::State &state)
{
    run(state, ZOF_DEPTH_1U, 1, true, false);
}

BENCHMARK(BM_AndFlat8u)->Arg(512);
BENCHMARK(BM_AndRoi8u)->Arg(512);
BENCHMARK(BM_AndRoi16u)->Arg(512);
BENCHMARK(BM_AndMasked8u)->Arg(512);
// The side is larger here because 2048 one-bit samples fill just 256 bytes a row.
BENCHMARK(BM_AndRoi1u)->Arg(2048);

} // namespace
