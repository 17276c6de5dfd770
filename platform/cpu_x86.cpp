// What the processor and the operating system let the kernels use.  The
// same on both builds: CPUID for the instruction sets, XGETBV for whether
// the system saves the AVX registers across thread switches.
#include <cpuid.h>

#include "platform.h"

namespace {

unsigned long long readXcr0()
{
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}

} // namespace

unsigned platCpuFeatures()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    unsigned features = 0;
    if (c & bit_SSSE3)
        features |= kPlatCpuSsse3;
    if (c & bit_SSE4_1)
        features |= kPlatCpuSse41;
    // AVX state (XMM and YMM, bits 1 and 2 of XCR0) must be saved by the
    // system, which it says through OSXSAVE and XCR0.
    const bool avxState = (c & bit_OSXSAVE) && (c & bit_AVX) && (readXcr0() & 6) == 6;
    if (avxState && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2))
        features |= kPlatCpuAvx2;
    return features;
}
