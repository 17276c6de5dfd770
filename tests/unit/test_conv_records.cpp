// Convolution kernel records: what the constructors store, their refusals
// and allocation failures, and the deletes.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "TovakZofHU.h"
#include "core/ownseam.h"
#include "support/common/report_log.h"

namespace {

// Builds the report a refused or failed call is expected to leave. The source name is fixed, so
// each test supplies the status, function, text and place. In these tests -5 goes with a refused
// argument and -4 with an allocation that failed.
Report cnv(int status, const char *func, const char *message, int line)
{
    return {status, func, message, "zofcnv2d", line};
}

const char kSize[] = "(nRows<=0 || nCols<=0)";
// The text is compared as it stands, uneven spacing around || included, so tidying the string
// makes the refusal tests fail.
const char kAnchor[] = "(anchorX<0 ||anchorY<0 ||nRows<=anchorY || nCols<=anchorX)";

TEST(ConvRecords, WeightsAreStoredTurnedAndAnchorsMirrored)
{
    ReportLog log;
    const int values[] = {1, 2, 3};
    // Anchor column 0 of 3 is stored as 3 - 1 - 0 = 2, and the single row keeps anchor row 0. The
    // shift is stored as given.
    ZofConvKernel *k = zofCreateConvKernel(3, 1, 0, 0, values, 5);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->nCols, 3);
    EXPECT_EQ(k->nRows, 1);
    EXPECT_EQ(k->anchorX, 2);
    EXPECT_EQ(k->anchorY, 0);
    EXPECT_EQ(k->shiftRight, 5);
    EXPECT_EQ(std::vector<int>(k->values, k->values + 3), (std::vector<int>{3, 2, 1}));
    zofDeleteConvKernel(k);

    // Given (c, r) lands at (nCols - 1 - c, nRows - 1 - r).
    const int grid[] = {1, 2, 3, 4, 5, 6}; // 3 x 2
    // Turning by 180 degrees is the same as reversing the row-major array. The anchor (1, 0)
    // becomes (3 - 1 - 1, 2 - 1 - 0) = (1, 1), and a negative shift is accepted unchanged.
    k = zofCreateConvKernel(3, 2, 1, 0, grid, -7);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(std::vector<int>(k->values, k->values + 6), (std::vector<int>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(k->anchorX, 1);
    EXPECT_EQ(k->anchorY, 1);
    EXPECT_EQ(k->shiftRight, -7);
    zofDeleteConvKernel(k);

    // The char constructor widens to int with the sign kept, so -128 must come back as -128 and
    // not 128.
    const signed char bytes[] = {-1, 127, -128, 0};
    k = zofCreateConvKernelChar(2, 2, 1, 1, bytes, 0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(std::vector<int>(k->values, k->values + 4), (std::vector<int>{0, -128, 127, -1}));
    EXPECT_EQ(k->anchorX, 0);
    EXPECT_EQ(k->anchorY, 0);
    zofDeleteConvKernel(k);

    float weights[3] = {-0.0f, NAN, 1.5f};
    uint32_t nanBits;
    // The weights are compared as bits because a NaN is unequal to itself and -0.0f equals 0.0f.
    // An ordinary float comparison could not show that both survive the copy.
    memcpy(&nanBits, &weights[1], 4);
    nanBits |= 0x12345u; // a payload, kept as given
    memcpy(&weights[1], &nanBits, 4);
    ZofConvKernelFP *f = zofCreateConvKernelFP(1, 3, 0, 2, weights);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nCols, 1);
    EXPECT_EQ(f->nRows, 3);
    EXPECT_EQ(f->anchorX, 0);
    EXPECT_EQ(f->anchorY, 0);
    EXPECT_EQ(f->values[0], 1.5f);
    uint32_t bits[2];
    // After the turn, values[1] holds the NaN given second and values[2] the -0.0f given first,
    // whose only set bit is the sign.
    memcpy(bits, f->values + 1, 8);
    EXPECT_EQ(bits[0], nanBits);
    EXPECT_EQ(bits[1], 0x80000000u);
    zofDeleteConvKernelFP(f);
    EXPECT_TRUE(log.reports().empty());
}

TEST(ConvRecords, EachConstructorRefusesItsArgumentsInOrder)
{
    const int v[] = {1, 2, 3, 4};
    const signed char c[] = {1, 2, 3, 4};
    const float f[] = {1, 2, 3, 4};
    struct Case {
        int nCols, nRows, anchorX, anchorY;
        bool values;
        const char *message;
        // The Int and Char constructors report one place for whichever check fails, while the FP
        // constructor has a separate place for each of its three checks.
        int lines[3]; // Int, Char, FP
    } cases[] = {
        {2, 2, 0, 0, false, "(values == 0)", {121, 137, 153}},
        {0, 2, 0, 0, true, kSize, {121, 137, 154}},
        {2, -1, 5, 5, true, kSize, {121, 137, 154}}, // the size message wins
        {2, 2, -1, 0, true, kAnchor, {121, 137, 155}},
        {2, 2, 0, -1, true, kAnchor, {121, 137, 155}},
        {2, 2, 2, 0, true, kAnchor, {121, 137, 155}},
        {2, 2, 0, 2, true, kAnchor, {121, 137, 155}},
    };
    for (const Case &k : cases) {
        ReportLog log;
        EXPECT_EQ(zofCreateConvKernel(k.nCols, k.nRows, k.anchorX, k.anchorY, k.values ? v : nullptr, 0), nullptr);
        EXPECT_EQ(zofCreateConvKernelChar(k.nCols, k.nRows, k.anchorX, k.anchorY, k.values ? c : nullptr, 0),
                  nullptr);
        EXPECT_EQ(zofCreateConvKernelFP(k.nCols, k.nRows, k.anchorX, k.anchorY, k.values ? f : nullptr), nullptr);
        // The log starts empty for each case and keeps the order of the calls, so this also proves
        // that a refusal leaves exactly one report.
        EXPECT_EQ(log.reports(),
                  (std::vector<Report>{cnv(-5, "zofCreateConvKernel", k.message, k.lines[0]),
                                       cnv(-5, "zofCreateConvKernelChar", k.message, k.lines[1]),
                                       cnv(-5, "zofCreateConvKernelFP", k.message, k.lines[2])}))
            << k.nCols << "x" << k.nRows << " anchor " << k.anchorX << "," << k.anchorY;
    }
}

TEST(ConvRecords, AnAllocationThatFailsIsOneReportAndLeavesNothing)
{
    const int v[] = {1, 2, 3, 4, 5, 6};
    const signed char c[] = {1, 2, 3, 4, 5, 6};
    const float f[] = {1, 2, 3, 4, 5, 6};
    struct Case {
        // Which allocation fails. Each constructor needs two, and when the second fails the first
        // must be given back.
        int n;
        const char *func;
        int line;
    } cases[] = {
        {1, "zofCreateConvKernel", 123},     {2, "zofCreateConvKernel", 123},
        {1, "zofCreateConvKernelChar", 139}, {2, "zofCreateConvKernelChar", 139},
        {1, "zofCreateConvKernelFP", 158},   {2, "zofCreateConvKernelFP", 163},
    };
    for (const Case &k : cases) {
        ReportLog log;
        ownSeamFailNth(k.n);
        void *made;
        if (strcmp(k.func, "zofCreateConvKernel") == 0)
            made = zofCreateConvKernel(3, 2, 1, 1, v, 0);
        else if (strcmp(k.func, "zofCreateConvKernelChar") == 0)
            made = zofCreateConvKernelChar(3, 2, 1, 1, c, 0);
        else
            made = zofCreateConvKernelFP(3, 2, 1, 1, f);
        // Both counters are read straight after the constructor, while the failure is still armed
        // and before any expectation runs.
        const long asked = ownSeamAllocations();
        const long left = ownSeamBalance();
        ownSeamFailNth(0);
        EXPECT_EQ(left, 0) << k.func << " " << k.n;
        EXPECT_EQ(made, nullptr) << k.func << " " << k.n;
        // With n = 1 the constructor must stop at once; with n = 2 the second request is its last.
        // Nothing is retried.
        EXPECT_EQ(asked, k.n) << k.func;
        EXPECT_EQ(log.reports(), (std::vector<Report>{cnv(-4, k.func, "Allocation failure", k.line)})) << k.n;
    }
}

TEST(ConvRecords, AWeightArrayBeyondTheHeapIsRefusedNotWrapped)
{
    ReportLog log;
    // One weight stands for 2^32 of them, so a constructor that began copying before it had its
    // array would run off the end.
    const int v[1] = {1};
    // 65536 x 65536 x 4 bytes wraps a 32-bit product to 0; the arguments
    // pass the checks, so the array is the one thing that cannot be had.
    EXPECT_EQ(zofCreateConvKernel(65536, 65536, 0, 0, v, 0), nullptr);
    EXPECT_EQ(zofCreateConvKernelFP(65536, 65536, 0, 0, reinterpret_cast<const float *>(v)), nullptr);
    EXPECT_EQ(log.reports(), (std::vector<Report>{cnv(-4, "zofCreateConvKernel", "Allocation failure", 123),
                                                  cnv(-4, "zofCreateConvKernelFP", "Allocation failure", 163)}));
}

TEST(ConvRecords, DeletesRefuseNullRecordsAndRecordsWithoutWeights)
{
    ReportLog log;
    zofDeleteConvKernel(nullptr);
    zofDeleteConvKernelFP(nullptr);
    // The record itself is valid and only its weight pointer is null, which separates the second
    // check of each delete from the null-record check.
    ZofConvKernel bare = {1, 1, 0, 0, nullptr, 0};
    ZofConvKernelFP bareFP = {1, 1, 0, 0, nullptr};
    zofDeleteConvKernel(&bare); // a stack record: releasing it would crash
    zofDeleteConvKernelFP(&bareFP);
    EXPECT_EQ(log.reports(), (std::vector<Report>{cnv(-5, "zofDeleteConvKernel", "kernel==0", 272),
                                                  cnv(-5, "zofDeleteConvKernelFP", "kernel==0", 280),
                                                  cnv(-5, "zofDeleteConvKernel", "kernel->values==0", 273),
                                                  cnv(-5, "zofDeleteConvKernelFP", "kernel->values==0", 281)}));
}

} // namespace
