// The convolution's row pipeline, white-box: the roundings and stores, the
// routine each setup installs, the accumulation routines on small rows, and
// the small helpers of the driver.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "TovakZofHU.h"
#include "core/ownsample.h"
#include "filters/zofcnv2d.h"
#include "platform/platform.h"
#include "unit/conv_support.h"

namespace {

TEST(ConvRows, StoresRoundToNearestEvenAndSaturate)
{
    const float nan = NAN;
    // A want of long long holds the results of all depths, signed and unsigned. Ties go to the
    // even neighbour before the clamp: 254.5 gives 254 and 1.5 gives 2, while 127.5 rounds to 128
    // and is then held at 127. A NaN follows its sign, to the top of the range when positive and
    // to the bottom when negative.
    struct Case {
        int bits;
        unsigned flags;
        float value;
        long long want;
    } cases[] = {
        {8, ZOF_CONV_UNSIGNED, 254.5f, 254},   {8, ZOF_CONV_UNSIGNED, 254.6f, 255},
        {8, ZOF_CONV_UNSIGNED, 255.5f, 255},   {8, ZOF_CONV_UNSIGNED, 300.0f, 255},
        {8, ZOF_CONV_UNSIGNED, -0.4f, 0},      {8, ZOF_CONV_UNSIGNED, -0.0f, 0},
        {8, ZOF_CONV_UNSIGNED, 0.5f, 0},       {8, ZOF_CONV_UNSIGNED, 1.5f, 2},
        {8, ZOF_CONV_UNSIGNED, nan, 255},      {8, ZOF_CONV_UNSIGNED, -nan, 0},
        {8, ZOF_CONV_UNSIGNED, INFINITY, 255}, {8, 0, -127.5f, -128},
        {8, 0, 127.4f, 127},                   {8, 0, 127.5f, 127},
        {8, 0, -0.5f, 0},                      {8, 0, -1.5f, -2},
        {8, 0, -nan, -128},                    {8, 0, nan, 127},
        {16, ZOF_CONV_UNSIGNED, 65534.5f, 65534}, {16, ZOF_CONV_UNSIGNED, 70000.0f, 65535},
        {16, ZOF_CONV_UNSIGNED, -3.0f, 0},     {16, 0, 32767.5f, 32767},
        {16, 0, -32767.5f, -32768},            {16, 0, -32766.5f, -32766},
        {32, 0, 3.0e9f, INT_MAX},              {32, 0, -3.0e9f, INT_MIN},
        {32, 0, 2147483520.0f, 2147483520LL},  {32, 0, -2147483648.0f, INT_MIN},
        {32, 0, 2.5f, 2},                      {32, 0, -3.5f, -4},
        {32, 0, nan, INT_MAX},                 {32, 0, -nan, INT_MIN},
    };
    for (const Case &c : cases) {
        unsigned char out[8] = {};
        ownConvFloatsToDepth(&c.value, out, 1, 1, c.bits, c.flags);
        long long got;
        // The stored byte is read back with the signedness the flags ask for, because the pattern
        // for -128 would otherwise read as 128.
        if (c.bits == 8)
            got = c.flags ? static_cast<long long>(out[0]) : static_cast<int8_t>(out[0]);
        else if (c.bits == 16)
            got = c.flags ? static_cast<long long>(ownLoad<uint16_t>(out)) : ownLoad<int16_t>(out);
        else
            got = ownLoad<int32_t>(out);
        EXPECT_EQ(got, c.want) << c.bits << " bits, flags " << c.flags << ", value " << c.value;
    }
}

TEST(ConvRows, ConvertersStepOverSamplesBothWays)
{
    const int16_t samples[] = {-5, 100, 7, 200, -32768, 300};
    float f[3];
    // With a step of 2 the three samples come from indices 0, 2 and 4; the values between them
    // belong to other channels and must not appear.
    ownConvDepthToFloats(samples, f, 2, 3, 16, 0);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{-5.0f, 7.0f, -32768.0f}));
    // A float holds 24 significant bits, so both odd values are ties. 16777217 lies between
    // 16777216 and 16777218 and goes down, 16777219 lies between 16777218 and 16777220 and goes
    // up, each to the even significand. INT_MAX rounds up to 2^31.
    const int32_t wide[] = {16777217, 16777219, INT_MIN, INT_MAX};
    float g[4];
    ownConvDepthToFloats(wide, g, 1, 4, 32, 0);
    EXPECT_EQ(std::vector<float>(g, g + 4),
              (std::vector<float>{16777216.0f, 16777220.0f, -2147483648.0f, 2147483648.0f}));
    const float back[] = {1.5f, 2.5f};
    // The nines are markers. Slots 1 and 3 must keep them, since a step of 2 writes only slots 0
    // and 2; both 1.5 and 2.5 round to 2.
    uint16_t out[4] = {9, 9, 9, 9};
    ownConvFloatsToDepth(back, out, 2, 2, 16, ZOF_CONV_UNSIGNED);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{2, 9, 2, 9}));
}

TEST(ConvRows, RoundAndShiftSaturatesBeforeShifting)
{
    // The response is rounded to an integer first and shifted afterwards: 6.5 becomes 6, and 6 >>
    // 2 is 1. Shifting keeps the sign, so -1 stays -1 however far it is moved.
    EXPECT_EQ(ownRoundShift(6.5f, 2), 1.0f);
    EXPECT_EQ(ownRoundShift(-1.0f, 2), -1.0f);
    // Shift counts are taken modulo 32. 33 acts as 1, so 7 gives 3, and 32 acts as 0, so 2.5 is
    // only rounded to 2.
    EXPECT_EQ(ownRoundShift(7.0f, 33), 3.0f);
    EXPECT_EQ(ownRoundShift(2.5f, 32), 2.0f);
    // A negative shift counts by its low five bits: -1 is 31, -29 is 3.
    EXPECT_EQ(ownRoundShift(-5.0f, -1), -1.0f);
    EXPECT_EQ(ownRoundShift(5.0f, -1), 0.0f);
    EXPECT_EQ(ownRoundShift(40.0f, -29), 5.0f);
    EXPECT_EQ(ownRoundShift(-2.5f, 0), -2.0f);
    // Beyond 2^31 the response saturates rather than wrapping its low bits.
    EXPECT_EQ(ownRoundShift(3.0e9f, 1), 1073741824.0f);
    EXPECT_EQ(ownRoundShift(-3.0e9f, 1), -1073741824.0f);
    // Saturation gives 2147483647, which has no exact float and comes back as 2147483648. In the
    // same way 3.0e9 shifted by 1 gives 1073741823, returned as 1073741824.
    EXPECT_EQ(ownRoundShift(1.0e20f, 0), 2147483648.0f);
}

TEST(ConvRows, OneBitThresholdIsAboveOneHalf)
{
    // The threshold is strict: exactly 0.5 gives 0 and the next larger values give 1. NaN gives 0
    // because it does not compare greater. Each result takes a whole byte here, not a packed bit.
    const float v[] = {0.5f, 0.5000001f, 1.0f, 7.0f, -1.0f, 0.0f, NAN};
    unsigned char out[7];
    ownStoreRow1u(v, out, 7);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 7), (std::vector<unsigned char>{0, 1, 1, 1, 0, 0, 0}));
}

TEST(ConvRows, IntegerRoundingsIgnoreTheCallersMode)
{
    // A mask of 0 changes nothing, so this call only reads the control word to be restored later.
    const unsigned entry = platControlFp(0, 0);
    const unsigned modes[] = {kPlatRcChop, kPlatRcDown, kPlatRcUp};
    for (unsigned mode : modes) {
        platControlFp(mode, kPlatMcwRc);
        // The values are picked so that the other modes would show: chopping turns 3.5 into 3,
        // rounding up turns 2.5 into 3, and rounding down turns -0.7 into the right answer but 0.7
        // into 0.
        const float in[] = {2.5f, 3.5f, -2.5f, 0.7f, -0.7f, 254.5f};
        uint8_t bytes[6];
        int32_t words[6];
        ownConvFloatsToDepth(in, bytes, 1, 6, 8, ZOF_CONV_UNSIGNED);
        ownConvFloatsToDepth(in, words, 1, 6, 32, 0);
        const float wide = ownNearestFloat(16777219);
        const float shifted = ownRoundShift(6.5f, 2);
        // The caller's mode is put back before the first expectation, so the test framework never
        // runs under a changed rounding mode. The results are held in locals until then.
        platControlFp(entry & kPlatMcwRc, kPlatMcwRc);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{2, 4, 0, 1, 0, 254})) << mode;
        EXPECT_EQ(std::vector<int32_t>(words, words + 6), (std::vector<int32_t>{2, 4, -2, 1, -1, 254})) << mode;
        EXPECT_EQ(wide, 16777220.0f) << mode;
        EXPECT_EQ(shifted, 1.0f) << mode;
    }
}

// ---- routine choice ------------------------------------------------------

struct Prepared {
    // The set built by setUp points into this list and into ops. Add every kernel before calling
    // setUp, and keep the object alive for as long as the returned set is used.
    KernelList kernels;
    std::vector<ZofKernelOps> ops;
    // Starts zeroed so that the destructor can tell from a null ops pointer that setUp was never
    // called and there are no weights to release.
    ZofKernelSet set = {};
    explicit Prepared(bool isFP) : kernels(isFP) {}
    // Runs the two stages that precede a convolution, preparing the weights and then installing
    // the routines, without touching an image. Call it once per object, because a second call
    // discards the set without releasing what the first one prepared.
    ZofKernelSet *setUp(int method, int pixelStep, bool masked)
    {
        // Every kernel gets a zeroed record, so a pointer that the setup does not install stays
        // null. The expectations of nullptr depend on this.
        ops.assign(static_cast<size_t>(kernels.size()), ZofKernelOps{});
        set = ZofKernelSet{};
        set.kernels = kernels.data();
        set.nKernels = kernels.size();
        set.combineMethod = method;
        set.flags = masked ? ZOF_CONV_MASKED : 0;
        set.ops = ops.data();
        EXPECT_EQ(ownPrepareKernels(&set, kernels.isFP(), ZOF_DEPTH_8U), 0);
        if (kernels.isFP())
            ownConvSetup32f(&set, pixelStep, 1, 0);
        else
            ownConvSetup8u(&set, pixelStep, 0, 0);
        return &set;
    }
    ~Prepared()
    {
        if (set.ops)
            ownReleaseKernelWeights(&set);
    }
};

// n weights of which `zeros` are 0 and `ones` are +-1 (alternating), the
// rest 2, 3, ...
std::vector<int> weights(int n, int zeros, int ones)
{
    std::vector<int> w;
    // Zeros come first, then the ones, and the rest are 2 + i, which can be neither 0 nor 1. For n
    // = 4, one zero and two ones this gives 0, 1, -1, 5.
    for (int i = 0; i < n; ++i)
        w.push_back(i < zeros ? 0 : i < zeros + ones ? (i % 2 ? 1 : -1) : 2 + i);
    return w;
}

TEST(ConvRows, SetupsChooseTheRoutineByZerosOnesAndSize)
{
    struct Case {
        const char *what;
        int nCols, nRows, zeros, ones, pixelStep;
        bool masked;
        // In each case exactly one of the two pointers is set: a window routine for 3x3 and 5x5 on
        // 1 or 3 samples, otherwise an accumulation routine. Too many zeros give up the window, at
        // 6 of 9 or 17 of 25. Outside the windows, more than a quarter of +-1 picks the unit
        // routine (5 of 16 but not 4), and failing that more than a tenth of zeros picks the
        // sparse one (2 of 10 but not 1).
        ZofWindowFn window;
        ZofAccumulateFn accumulate;
    } cases[] = {
        {"3x3, 6 zeros", 3, 3, 6, 0, 1, false, nullptr, ownAccumSparse},
        {"3x3, 5 zeros", 3, 3, 5, 0, 1, false, ownConv3x3, nullptr},
        {"3x3, all ones", 3, 3, 0, 9, 1, false, ownConv3x3, nullptr},
        {"3x3 masked", 3, 3, 0, 0, 1, true, ownConv3x3Mask, nullptr},
        {"3x3 on 3 samples", 3, 3, 0, 0, 3, false, ownConv3x3C3, nullptr},
        {"3x3 on 3 samples masked", 3, 3, 0, 0, 3, true, ownConv3x3C3Mask, nullptr},
        {"3x3 on 4 samples", 3, 3, 0, 0, 4, false, nullptr, ownAccumDense},
        {"3x3 on 2 samples, 3 ones", 3, 3, 0, 3, 2, false, nullptr, ownAccumUnit},
        {"5x5", 5, 5, 0, 0, 1, false, ownConv5x5, nullptr},
        {"5x5 masked", 5, 5, 0, 0, 1, true, ownConv5x5Mask, nullptr},
        {"5x5 on 3 samples", 5, 5, 16, 0, 3, false, ownConv5x5C3, nullptr},
        {"5x5 on 3 samples masked", 5, 5, 0, 0, 3, true, ownConv5x5C3Mask, nullptr},
        {"5x5, 17 zeros", 5, 5, 17, 0, 1, false, nullptr, ownAccumSparse},
        {"4x4, 5 of 16 +-1", 4, 4, 0, 5, 1, false, nullptr, ownAccumUnit},
        {"4x4, 4 of 16 +-1 (0.25 is not above)", 4, 4, 0, 4, 1, false, nullptr, ownAccumDense},
        {"4x4, 3 zeros", 4, 4, 3, 0, 1, false, nullptr, ownAccumSparse},
        {"4x4, 1 zero", 4, 4, 1, 0, 1, false, nullptr, ownAccumDense},
        {"4x4, 2 zeros and 5 +-1: unit before sparse", 4, 4, 2, 5, 1, false, nullptr, ownAccumUnit},
        {"5x2, 1 zero (0.1 is not above)", 5, 2, 1, 0, 1, false, nullptr, ownAccumDense},
        {"5x2, 2 zeros", 5, 2, 2, 0, 1, false, nullptr, ownAccumSparse},
        {"2x5, 1 zero", 2, 5, 1, 0, 1, false, nullptr, ownAccumDense},
        {"1x7, 7 ones", 7, 1, 0, 7, 1, false, nullptr, ownAccumUnit},
    };
    for (const Case &c : cases) {
        Prepared p(false);
        // The anchor plays no part in the choice, so it stays at (0, 0) throughout.
        p.kernels.add(c.nCols, c.nRows, 0, 0, weights(c.nCols * c.nRows, c.zeros, c.ones));
        ZofKernelSet *set = p.setUp(0, c.pixelStep, c.masked);
        EXPECT_EQ(set->ops[0].windowFn, c.window) << c.what;
        EXPECT_EQ(set->ops[0].accumulateFn, c.accumulate) << c.what;
        EXPECT_EQ(set->ops[0].clearFn, ownZeroRow) << c.what;
        EXPECT_EQ(set->ops[0].nZero, c.zeros) << c.what;
        EXPECT_EQ(set->ops[0].nOnes, c.ones) << c.what;
        EXPECT_EQ(set->pixelStep, c.pixelStep) << c.what;
    }
    // Float kernels: a window routine or dense, whatever the weights.
    Prepared f(true);
    // As integer weights, the 3x3 kernel with 8 zeros and the 4x4 kernel with 15 would be sparse.
    // Here the first keeps its window and the last goes to the dense routine.
    f.kernels.add(3, 3, 1, 1, weights(9, 8, 0)).add(5, 5, 2, 2, weights(25, 0, 25)).add(4, 4, 0, 0, weights(16, 15, 0));
    ZofKernelSet *set = f.setUp(ZOF_COMBINE_SUM, 1, false);
    EXPECT_EQ(set->ops[0].windowFn, ownConv3x3);
    EXPECT_EQ(set->ops[1].windowFn, ownConv5x5);
    EXPECT_EQ(set->ops[2].windowFn, nullptr);
    EXPECT_EQ(set->ops[2].accumulateFn, ownAccumDense);
    EXPECT_EQ(set->storeRow, nullptr);
}

TEST(ConvRows, SetupsInstallTheCombineOfTheMethodAndShifts)
{
    // adjust changes a response before it is merged, while adjustMerge does both in one pass.
    // Where adjustMerge is set, merge is null in this table.
    struct Merge {
        ZofAdjustFn adjust, adjustMerge;
        ZofMergeFn merge;
    };
    struct Case {
        int method;
        // A shift of 0 installs no shift routine, while 33 does install one although it acts as 1.
        // In a sum the shift is folded into the merge, per kernel; the other methods shift first
        // and then square or compare.
        int shifts[2];
        Merge first, later;
        ZofRowFn finish;
    } cases[] = {
        {0, {0, 0}, {nullptr, nullptr, ownCopyRow}, {nullptr, nullptr, ownAddRow}, nullptr},
        {0, {3, 2}, {nullptr, ownRoundShiftRow, nullptr}, {nullptr, ownAddRoundShiftRow, nullptr}, nullptr},
        {0, {0, 2}, {nullptr, nullptr, ownCopyRow}, {nullptr, ownAddRoundShiftRow, nullptr}, nullptr},
        {1, {2, 0}, {ownRoundShiftRow, nullptr, ownSquareRow}, {nullptr, nullptr, ownAddSquares}, nullptr},
        {2, {0, 33}, {nullptr, nullptr, ownSquareRow}, {ownRoundShiftRow, nullptr, ownAddSquares}, ownSqrtRow},
        {3, {1, 1}, {ownRoundShiftRow, nullptr, ownCopyRow}, {ownRoundShiftRow, nullptr, ownMaxRow}, nullptr},
        {4, {0, 0}, {nullptr, nullptr, ownCopyRow}, {nullptr, nullptr, ownMinRow}, nullptr},
    };
    for (const Case &c : cases) {
        Prepared p(false);
        p.kernels.add(2, 2, 0, 0, {1, 2, 3, 4}, c.shifts[0]).add(2, 2, 0, 0, {5, 6, 7, 8}, c.shifts[1]);
        ZofKernelSet *set = p.setUp(c.method, 1, false);
        // The first kernel starts the combined row by copying or squaring, and the later one
        // merges into it, so the two need different routines even when their shifts are equal.
        const Merge *want[2] = {&c.first, &c.later};
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(set->ops[k].adjustFn, want[k]->adjust) << c.method << " kernel " << k;
            EXPECT_EQ(set->ops[k].adjustMergeFn, want[k]->adjustMerge) << c.method << " kernel " << k;
            EXPECT_EQ(set->ops[k].mergeFn, want[k]->merge) << c.method << " kernel " << k;
            // With several kernels the result is complete only after the last one, so the store
            // belongs to the set and no kernel has its own.
            EXPECT_EQ(set->ops[k].storeFn, nullptr);
        }
        EXPECT_EQ(set->finishRow, c.finish) << c.method;
        EXPECT_EQ(set->storeRow, ownStoreRow8u) << c.method;
    }
    // One kernel: the store is the kernel's; a shift replaces the method.
    const struct {
        // With one kernel there is nothing to combine. Method 2 needs only the absolute value,
        // since the root of one square is just that, and an unknown method such as 7 installs no
        // merge at all.
        int method, shift;
        ZofAdjustFn adjustMerge;
        ZofMergeFn merge;
    } single[] = {{1, 0, nullptr, ownSquareRow}, {2, 0, nullptr, ownAbsRow}, {7, 0, nullptr, nullptr},
                  {1, 1, ownRoundShiftRow, ownSquareRow}, {0, 4, ownRoundShiftRow, nullptr}};
    for (const auto &c : single) {
        Prepared p(false);
        p.kernels.add(3, 3, 1, 1, weights(9, 0, 0), c.shift);
        ZofKernelSet *set = p.setUp(c.method, 1, false);
        EXPECT_EQ(set->ops[0].storeFn, ownStoreRow8u);
        EXPECT_EQ(set->ops[0].adjustMergeFn, c.adjustMerge) << c.method << "," << c.shift;
        EXPECT_EQ(set->ops[0].mergeFn, c.merge) << c.method << "," << c.shift;
    }
}

// Turns floats into their bit patterns so that -0.0 and +0.0 differ and a NaN can equal itself,
// neither of which float comparison allows.
std::vector<uint32_t> bitsOf(const std::vector<float> &v)
{
    std::vector<uint32_t> b(v.size());
    memcpy(b.data(), v.data(), v.size() * 4);
    return b;
}

TEST(ConvRows, MaximumAndMinimumTakeTheResponseWhenItCompares)
{
    // acc = t where t >= acc (t <= acc): an equal response replaces the
    // combined one (-0.0 over +0.0), a NaN response never does, and a NaN
    // combined value stays, since nothing compares with it.
    const float nan = NAN;
    const std::vector<float> acc0 = {0.0f, -0.0f, 1.0f, nan, 2.0f, -3.0f};
    const std::vector<float> t = {-0.0f, 0.0f, nan, 1.0f, 5.0f, -4.0f};
    std::vector<float> acc = acc0;
    ownMaxRow(acc.data(), t.data(), 6);
    EXPECT_EQ(bitsOf(acc), bitsOf({-0.0f, 0.0f, 1.0f, nan, 5.0f, -3.0f}));
    // The first routine worked in place, so the minimum needs the original values again.
    acc = acc0;
    ownMinRow(acc.data(), t.data(), 6);
    EXPECT_EQ(bitsOf(acc), bitsOf({-0.0f, 0.0f, 1.0f, nan, 2.0f, -4.0f}));
}

// ---- accumulation routines ----------------------------------------------

ZofKernelOps opsOf(const std::vector<float> &f, const std::vector<int> &i)
{
    // The record borrows both arrays, so the vectors passed in must outlive it and must not be
    // temporaries. The cast only fits the type of the field.
    ZofKernelOps op = {};
    op.floatWeights = const_cast<float *>(f.data());
    op.intWeights = i.data();
    return op;
}

TEST(ConvRows, SparseAndUnitRoutinesSkipZerosAndRoundEachStep)
{
    const std::vector<float> f = {1.0f, 0.0f, -1.0f};
    const std::vector<int> iw = {1, 0, -1};
    const ZofKernelOps op = opsOf(f, iw);
    const float x[] = {10, 20, 30, 40, 50};
    // The routines add to what res holds, so it has to be cleared first.
    float res[3] = {0, 0, 0};
    // One row of three weights makes each result x[i] - x[i + 2], which is -20 everywhere. Three
    // results need five samples, and the row step of 0 does not matter with a single row.
    ownAccumSparse(x, 1, &op, 1, 3, res, 3, 0);
    EXPECT_EQ(std::vector<float>(res, res + 3), (std::vector<float>{-20, -20, -20}));

    // 1, -1, 2: 0 + x0, minus x1, plus 2 x2, each rounded to single: the
    // huge sample swallows the small ones one at a time.
    const std::vector<float> g = {1.0f, -1.0f, 2.0f};
    const std::vector<int> gi = {1, -1, 2};
    const ZofKernelOps unit = opsOf(g, gi);
    const float y[] = {1.0e8f, 3.0f, 1.0f};
    float r[1] = {0};
    ownAccumUnit(y, 1, &unit, 1, 3, r, 1, 0);
    // Near 1.0e8 neighbouring floats are 8 apart. 99999997 rounds back to 1.0e8, and adding 2 to
    // that rounds back again.
    const float want = static_cast<float>(static_cast<float>(1.0e8f - 3.0) + 2.0);
    EXPECT_EQ(r[0], want);
}

TEST(ConvRows, DenseRoutinePairsRowsAndKeepsZeros)
{
    // Three rows: rows 0 and 1 summed as one pair in double, row 2 alone.
    const std::vector<float> w = {1.0f, 1.0f, 0.0f};
    const std::vector<int> wi = {1, 1, 0};
    const ZofKernelOps op = opsOf(w, wi);
    // The infinite sample sits under the zero weight. A routine that skipped zeros would return a
    // finite sum here, whereas multiplying gives 0 x Inf, a NaN.
    const float rows[3][1] = {{1.0e8f}, {1.0f}, {INFINITY}};
    float res[1] = {0};
    ownAccumDense(rows[0], 1, &op, 3, 1, res, 1, static_cast<int>(sizeof rows[0]));
    EXPECT_TRUE(isnan(res[0])); // 0 x Inf is kept
    const float finite[3][1] = {{1.0e8f}, {3.0f}, {3.0f}};
    const std::vector<float> w2 = {1.0f, 1.0f, 1.0f};
    const ZofKernelOps op2 = opsOf(w2, wi);
    // Without this the NaN of the first part would carry into the second sum.
    res[0] = 0;
    ownAccumDense(finite[0], 1, &op2, 3, 1, res, 1, static_cast<int>(sizeof finite[0]));
    // The pair gives 100000003, which rounds to 100000000, and adding row 2 rounds to 100000000
    // again. Summing all three rows in double would give 100000006, which rounds to 100000008
    // instead.
    EXPECT_EQ(res[0], static_cast<float>(static_cast<float>(1.0e8 + 3.0) + 3.0));
}

TEST(ConvRows, WindowRoutinesKeepChannelsApartAndSkipMaskedOutSamples)
{
    // Rows of three pixels of (R, G, B) plus margin; weights all 1.
    std::vector<float> w(9, 1.0f);
    std::vector<int> wi(9, 1);
    ZofKernelOps op = opsOf(w, wi);
    float rows[3][15];
    // Each channel has a magnitude of its own, so a window of nine ones gives 9, 900 or 90000, and
    // a sample taken from the wrong channel shows at once. Nine results with a reach of two pixels
    // to the right need 9 + 2 x 3 = 15 samples per row.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 15; ++i)
            rows[r][i] = static_cast<float>(i % 3 == 0 ? 1 : i % 3 == 1 ? 100 : 10000);
    float res[9];
    ownConv3x3C3(rows[0], static_cast<int>(sizeof rows[0]), res, 9, &op);
    EXPECT_EQ(std::vector<float>(res, res + 3), (std::vector<float>{9, 900, 90000}));
    // The mask has one byte per sample, not per pixel, so letting the middle pixel through takes
    // three set bytes.
    const unsigned char mask[9] = {0, 0, 0, 255, 255, 255, 0, 0, 0};
    op.maskRow = mask;
    // The -1 markers show that masked-out results are left alone and not set to zero.
    float kept[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    ownConv3x3C3Mask(rows[0], static_cast<int>(sizeof rows[0]), kept, 9, &op);
    EXPECT_EQ(std::vector<float>(kept, kept + 9), (std::vector<float>{-1, -1, -1, 9, 900, 90000, -1, -1, -1}));
    const unsigned char none[5] = {};
    op.maskRow = none;
    float left[5] = {7, 7, 7, 7, 7};
    std::vector<float> w5(25, 1.0f);
    std::vector<int> wi5(25, 1);
    ZofKernelOps op5 = opsOf(w5, wi5);
    op5.maskRow = none;
    // Five results from a window five wide read 5 + 4 = 9 samples per row.
    float big[5][9] = {};
    ownConv5x5Mask(big[0], static_cast<int>(sizeof big[0]), left, 5, &op5);
    EXPECT_EQ(std::vector<float>(left, left + 5), (std::vector<float>(5, 7.0f)));
}

// ---- small helpers of the driver ---------------------------------------

TEST(ConvRows, ExtentUsesStoredAnchors)
{
    KernelList k;
    // Given anchors (0, 0) and (1, 2): stored (2, 0) and (0, 0).
    k.add(3, 1, 0, 0, {1, 2, 3}).add(2, 3, 1, 2, {1, 1, 1, 1, 1, 1});
    ZofKernelExtent e;
    // The first kernel reaches 3 - 2 = 1 to the right and 1 down, the second 2 and 3. Each maximum
    // is taken separately, so the total width 2 + 2 = 4 exceeds that of either kernel.
    ownGetKernelSetExtent(k.data(), 2, &e);
    EXPECT_EQ(e.maxAnchorX, 2);
    EXPECT_EQ(e.maxAnchorY, 0);
    EXPECT_EQ(e.maxRight, 2);
    EXPECT_EQ(e.maxBottom, 3);
    EXPECT_EQ(e.totalWidth, 4);
    EXPECT_EQ(e.totalHeight, 3);
}

TEST(ConvRows, RectangleHelpers)
{
    int c0, r0, c1, r1;
    // Both ends of the tile range are inclusive. Columns 8 to 15 lie in tile 1 alone, so a
    // rectangle ending on a tile edge must not claim the next tile.
    const ZofROI rect = {0, 8, 0, 8, 1};
    ownGetTileIndexRange(&rect, 8, 8, &c0, &r0, &c1, &r1);
    EXPECT_EQ((std::vector<int>{c0, r0, c1, r1}), (std::vector<int>{1, 0, 1, 0}));
    const ZofROI wide = {0, 5, 9, 20, 16};
    ownGetTileIndexRange(&wide, 8, 16, &c0, &r0, &c1, &r1);
    EXPECT_EQ((std::vector<int>{c0, r0, c1, r1}), (std::vector<int>{0, 0, 3, 1}));

    // The channel of interest is preset to 7 to show that an intersection fills in the rectangle
    // and leaves this field alone.
    ZofROI out = {7, 0, 0, 0, 0};
    EXPECT_EQ(ownIntersectRect(&wide, -3, 10, 10, 100, &out), 1);
    EXPECT_EQ((std::vector<int>{out.coi, out.offsetX, out.offsetY, out.width, out.height}),
              (std::vector<int>{7, 5, 10, 2, 15}));
    // Column 30 lies past the last column of wide, 24, so nothing is shared: the result is 0 and
    // the width is emptied.
    EXPECT_EQ(ownIntersectRect(&wide, 30, 0, 5, 5, &out), 0);
    EXPECT_EQ(out.width, 0);
    // Each dimension takes the smaller value on its own, the width from a and the height from b,
    // and both rectangles are changed.
    ZofROI a = {0, 0, 0, 5, 9}, b = {0, 1, 1, 7, 3};
    EXPECT_EQ(ownCommonRectSize(&a, &b), 1);
    EXPECT_EQ((std::vector<int>{a.width, a.height, b.width, b.height}), (std::vector<int>{5, 3, 5, 3}));

    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_16S, 3, 10, 6));
    EXPECT_EQ(ownRectOutsideImage(image.get(), 0, 0, 10, 6), 0);
    EXPECT_EQ(ownRectOutsideImage(image.get(), -1, 0, 3, 3), 1);
    EXPECT_EQ(ownRectOutsideImage(image.get(), 8, 4, 3, 2), 1);
    // Interleaved 16-bit samples: one row down, then two pixels of three samples plus one channel,
    // at two bytes each.
    EXPECT_EQ(ownConvPixelPtr(image.get(), 2, 1, 1), image->imageData + image->widthStep + (2 * 3 + 1) * 2);
    // Planes lie one after another, so plane 2 starts 2 x 6 rows in, and a column advances by one
    // sample and not by three.
    EXPECT_EQ(ownConvPlanePtr(image.get(), 2, 1, 2), image->imageData + (1 + 2 * 6) * image->widthStep + 2 * 2);
    EXPECT_EQ(ownCreateMarginImage(image.get(), 1, 1, 1, 1), nullptr); // no ROI

    int first;
    setRoi(image.get(), 2, 0, 0, 1, 1);
    EXPECT_EQ(ownChannelsToProcess(image.get(), &first), 1);
    EXPECT_EQ(first, 2);
    // The ROI is removed and the pointer cleared, because a channel of interest would otherwise
    // still decide the answer in the alpha case below.
    zofDeleteROI(image->roi);
    image->roi = nullptr;
    // Channels count from 1. With alpha as channel 3 only the first two are processed.
    image->alphaChannel = 3;
    EXPECT_EQ(ownChannelsToProcess(image.get(), &first), 2);
    EXPECT_EQ(first, 1);
}

TEST(ConvRows, BorderConstantsSaturateToTheDepth)
{
    // For one bit, positive values become 1 and negative ones 0, so 2 gives 1 and -3 gives 0. At
    // 32 bits, integer or float, the constants pass through unchanged.
    struct Case {
        unsigned depth;
        int in[4], want[4];
    } cases[] = {
        {ZOF_DEPTH_1U, {2, 0, -3, 1}, {1, 0, 0, 1}},
        {ZOF_DEPTH_8U, {300, -1, 255, 7}, {255, 0, 255, 7}},
        {ZOF_DEPTH_8S, {300, -300, -128, 127}, {127, -128, -128, 127}},
        {ZOF_DEPTH_16U, {70000, -5, 1, 65535}, {65535, 0, 1, 65535}},
        {ZOF_DEPTH_16S, {40000, -40000, 5, -5}, {32767, -32768, 5, -5}},
        {ZOF_DEPTH_32S, {INT_MAX, INT_MIN, 5, -5}, {INT_MAX, INT_MIN, 5, -5}},
        {ZOF_DEPTH_32F, {INT_MAX, INT_MIN, 5, -5}, {INT_MAX, INT_MIN, 5, -5}},
    };
    for (const Case &c : cases) {
        // A bare header is enough, with no pixels behind it: the test sets only the depth and the
        // four constants.
        ZofImage image = {};
        image.depth = c.depth;
        memcpy(image.borderConsts, c.in, sizeof c.in);
        ownClampBorderConst(&image);
        EXPECT_EQ(std::vector<int>(image.borderConsts, image.borderConsts + 4), std::vector<int>(c.want, c.want + 4))
            << (c.depth & 0xFF);
    }
}

} // namespace
