// What the image benchmarks share: 2048 x 2048 test images, and a timing loop
// that sets manual time and reports two counters, bytes_per_second (the bytes
// an operation is charged per call) and vs_memcpy (the time of one memcpy of
// those bytes over the operation's: 1 is memcpy's speed, the streaming limit
// of this machine).
#ifndef ZOF_BENCH_SUPPORT_H
#define ZOF_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <stddef.h>
#include <stdint.h>

#include <chrono>

#include "TovakZofHU.h"

const int kSide = 2048;

struct Format {
    unsigned depth;
    int channels;
};
const Format k8u3{ZOF_DEPTH_8U, 3};
const Format k8u1{ZOF_DEPTH_8U, 1};
const Format k16u1{ZOF_DEPTH_16U, 1};
const Format k32f1{ZOF_DEPTH_32F, 1};

// A kSide x kSide image in pixel order whose samples depend on `seed`, so that
// a source and its destination differ: integer samples (i * 37 + seed) % 251
// over the bytes, floats (i * 37 + seed) % 1000 / 8 over the samples.
ZofImage *makeImage(const Format &f, int seed);
// The same samples in a width x height image.
ZofImage *makeImage(const Format &f, int width, int height, int seed);

// Half the bytes a call from `src` into `dst` reads and writes, what a
// resize is charged: (source + destination) / 2.
inline size_t halfBytes(const ZofImage *src, const ZofImage *dst)
{
    return (static_cast<size_t>(src->imageSize) + static_cast<size_t>(dst->imageSize)) / 2;
}

inline double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Seconds of one memcpy of `bytes` (the median of a few after warming up),
// measured once per size for the whole run, so that every operation on the
// same bytes is set against the same memcpy.
double memcpySeconds(size_t bytes);

// Times each call of `op` by the clock (ClobberMemory keeps its stores inside
// the interval) as the iteration's manual time, charges `bytes` a call, and
// returns the mean seconds per call for the caller's own counters.
template <class Op>
double timeCalls(benchmark::State &state, size_t bytes, Op op)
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
    return total / static_cast<double>(state.iterations());
}

template <class Op>
void timed(benchmark::State &state, size_t bytes, Op op)
{
    const double perCall = timeCalls(state, bytes, op);
    state.counters["vs_memcpy"] = memcpySeconds(bytes) / perCall;
}

// A memcpy of one image of `f` into another, the row each file's operations
// are read against.
void memcpyBench(benchmark::State &state, Format f);
// A memcpy of `bytes` between two blocks of their own.
void memcpyBytesBench(benchmark::State &state, size_t bytes);

#endif
