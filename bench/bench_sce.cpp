// The copy and fill kernels: whole rows, channel subsets, masked pixels and
// realigned 1-bit runs.
#include <benchmark/benchmark.h>

#include <vector>

#include "zofsce.h"

namespace {

// Sizes below are products of this side, and as a multiple of 8 it gives 64 whole bytes for a row
// of bits.
const int kSide = 512;

void copyRows(benchmark::State &state)
{
    std::vector<unsigned char> src(kSide * kSide * 3, 1), dst(kSide * kSide * 3);
    for (auto _ : state) {
        // The row length equals both steps, 1536 bytes, so the rows follow each other without
        // gaps.
        ownCopyRows(src.data(), dst.data(), kSide, kSide * 3, kSide * 3, kSide * 3, 0, 0, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 3);
}

void copyRgbOfRgba(benchmark::State &state)
{
    std::vector<unsigned char> src(kSide * kSide * 4, 1), dst(kSide * kSide * 3);
    for (auto _ : state) {
        // Source pixels are 4 bytes apart and destination pixels 3, so the fourth source channel
        // is skipped and the copy cannot be one block per row.
        ownCopy8uC(src.data(), dst.data(), kSide, kSide, kSide * 4, kSide * 3, 4, 3, 3);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 3);
}

void copyOneChannel16(benchmark::State &state)
{
    std::vector<unsigned char> src(kSide * kSide * 6, 1), dst(kSide * kSide * 2);
    for (auto _ : state) {
        // Starting 2 bytes in selects the second of three 16-bit channels; the step of 3 samples
        // then stays on that channel.
        ownCopy16uC(src.data() + 2, dst.data(), kSide, kSide, kSide * 6, kSide * 2, 3, 1, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 2);
}

void copyMasked32(benchmark::State &state)
{
    std::vector<unsigned char> src(kSide * kSide * 4, 1), dst(kSide * kSide * 4);
    // 0x5A has four of its eight bits set, so the mask alternates within each byte and no long run
    // of equal bits occurs.
    std::vector<unsigned char> mask(kSide * kSide / 8, 0x5A);
    for (auto _ : state) {
        ownCopy32Mask(src.data(), dst.data(), kSide, kSide, kSide * 4, kSide * 4, 1, 1, 1,
                      mask.data(), kSide / 8, 3);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}

void copyBitsShifted(benchmark::State &state)
{
    // The extra kSide bytes give each row one more byte: 512 rows of 65 bytes are 33280.
    std::vector<unsigned char> src(kSide * kSide / 8 + kSide, 0xA5), dst(kSide * kSide / 8 + kSide);
    for (auto _ : state) {
        // Bit offsets 3 and 6 differ, so source bytes cannot be moved unchanged. The width of 504
        // bits keeps the run inside its row: 6 + 504 = 510 of 520 bits.
        ownCopy1u(src.data(), dst.data(), kSide, kSide - 8, kSide / 8 + 1, kSide / 8 + 1, 3, 6);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide / 8);
}

void setRows16(benchmark::State &state)
{
    // The two spare bytes make room for the start, which is moved one 16-bit sample into the
    // buffer.
    std::vector<unsigned char> dst(kSide * kSide * 2 + 2);
    for (auto _ : state) {
        // The two bytes of the value differ, so it cannot be written as a plain byte fill.
        ownSet16u(dst.data() + 2, kSide, kSide, kSide * 2, 0, 1, 0x1234);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 2);
}

void setChannels8(benchmark::State &state)
{
    std::vector<unsigned char> dst(kSide * kSide * 4);
    for (auto _ : state) {
        ownSet8uC(dst.data(), kSide, kSide, kSide * 4, 4, 3, 7);
        benchmark::ClobberMemory();
    }
    // Three of the four channels are set, and just those bytes are counted.
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 3);
}

} // namespace

// No Arg is given, as the size is fixed by kSide.
BENCHMARK(copyRows);
BENCHMARK(copyRgbOfRgba);
BENCHMARK(copyOneChannel16);
BENCHMARK(copyMasked32);
BENCHMARK(copyBitsShifted);
BENCHMARK(setRows16);
BENCHMARK(setChannels8);
