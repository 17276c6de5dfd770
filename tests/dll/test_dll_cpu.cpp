// The library's kernels through its exports, in a copy loaded with the
// baseline forced (ZOF_CPU=baseline) and in the copy that uses what the
// processor has: the same bytes for every call.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"

namespace {

// The exports a call needs, from one copy of the library.
struct Copy {
    // Looks every export up in one copy of the library, so calls made through one object stay
    // within that copy. A lookup may give null; ok() has to be asked before the pointers are used.
    explicit Copy(bool baseline)
    {
        auto get = [&](const char *name) { return baseline ? dllBaselineSymbol(name) : dllSymbol(name); };
        create = reinterpret_cast<decltype(create)>(get("zofCreateImageHeader"));
        allocate = reinterpret_cast<decltype(allocate)>(get("zofAllocateImage"));
        allocateFP = reinterpret_cast<decltype(allocateFP)>(get("zofAllocateImageFP"));
        release = reinterpret_cast<decltype(release)>(get("zofDeallocate"));
        border = reinterpret_cast<decltype(border)>(get("zofSetBorderMode"));
        blur = reinterpret_cast<decltype(blur)>(get("zofBlur"));
        erode = reinterpret_cast<decltype(erode)>(get("zofErode"));
        dilate = reinterpret_cast<decltype(dilate)>(get("zofDilate"));
        open = reinterpret_cast<decltype(open)>(get("zofOpen"));
        close = reinterpret_cast<decltype(close)>(get("zofClose"));
        resize = reinterpret_cast<decltype(resize)>(get("zofResize"));
        toHls = reinterpret_cast<decltype(toHls)>(get("zofRGB2HLS"));
        toRgb = reinterpret_cast<decltype(toRgb)>(get("zofHLS2RGB"));
        kernel = reinterpret_cast<decltype(kernel)>(get("zofCreateConvKernel"));
        dropKernel = reinterpret_cast<decltype(dropKernel)>(get("zofDeleteConvKernel"));
        convolve = reinterpret_cast<decltype(convolve)>(get("zofConvolve2D"));
        fixed = reinterpret_cast<decltype(fixed)>(get("zofFixedFilter"));
    }
    // True only if each lookup in the constructor succeeded. A new member needs an entry here as
    // well, or its null would show up as a crash in the middle of a call.
    bool ok() const
    {
        return create && allocate && allocateFP && release && border && blur && erode && dilate && open && close &&
               resize && toHls && toRgb && kernel && dropKernel && convolve && fixed;
    }
    decltype(&zofCreateImageHeader) create;
    decltype(&zofAllocateImage) allocate;
    decltype(&zofAllocateImageFP) allocateFP;
    decltype(&zofDeallocate) release;
    decltype(&zofSetBorderMode) border;
    decltype(&zofBlur) blur;
    decltype(&zofErode) erode;
    decltype(&zofDilate) dilate;
    decltype(&zofOpen) open;
    decltype(&zofClose) close;
    decltype(&zofResize) resize;
    decltype(&zofRGB2HLS) toHls;
    decltype(&zofHLS2RGB) toRgb;
    decltype(&zofCreateConvKernel) kernel;
    decltype(&zofDeleteConvKernel) dropKernel;
    decltype(&zofConvolve2D) convolve;
    decltype(&zofFixedFilter) fixed;
};

// The size, format and labels of a test image. Shapes are written as brace lists, so the order of
// the fields matters: the first four are given, and the rest may be left to their defaults.
struct Shape {
    // Unsigned because signed depths carry the ZOF_DEPTH_SIGN bit; it is cast to int where the
    // image is created.
    unsigned depth;
    int channels, width, height;
    int order = ZOF_ORDER_INTERLEAVED;
    const char *model = "GRAY", *sequence = "GRAY";
};

// A random image of the library's copy, with mirrored borders; 32F samples
// are numbers (NaN payloads need not survive every evaluation order).
ZofImage *randomImage(const Copy &lib, const Shape &s, unsigned seed)
{
    ZofImage *image = lib.create(s.channels, 0, static_cast<int>(s.depth), s.model, s.sequence, s.order, 0, 4,
                                 s.width, s.height, nullptr, nullptr, 0, nullptr);
    if (!image)
        return nullptr;
    if (s.depth == ZOF_DEPTH_32F)
        lib.allocateFP(image, 1, 0.0f);
    else
        lib.allocate(image, 1, 0);
    // mt19937 gives the same sequence for the same seed, so both copies of the library get
    // identical input.
    std::mt19937 rng(seed);
    // Fills imageSize bytes, row padding included, so the padding takes part in the later
    // comparison with known contents.
    for (int i = 0; i < image->imageSize; ++i)
        image->imageData[i] = static_cast<char>(rng());
    if (s.depth == ZOF_DEPTH_32F) {
        std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
        // Replaces the random bytes, which could form NaNs or infinities, with finite floats; the
        // bound keeps the last write within the buffer.
        for (int i = 0; i + 4 <= image->imageSize; i += 4) {
            const float f = value(rng);
            // Copied as bytes because the buffer is a char array, which must not be written
            // through a float pointer.
            memcpy(image->imageData + i, &f, 4);
        }
    }
    lib.border(image, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    return image;
}

std::vector<unsigned char> bytesOf(const ZofImage *image)
{
    // Takes the whole buffer, padding included, so a stray write past a row's last sample differs
    // just as a wrong pixel does.
    const auto *p = reinterpret_cast<const unsigned char *>(image->imageData);
    return std::vector<unsigned char>(p, p + image->imageSize);
}

using Op = std::function<void(const Copy &, ZofImage *, ZofImage *)>;
// The destination's shape from the source's.
using DstShape = std::function<Shape(const Shape &)>;

// The destination's bytes after op(src, dst) in one copy of the library.
std::vector<unsigned char> run(const Copy &lib, const Shape &shape, const Shape &dstShape, unsigned seed, const Op &op)
{
    // The destination is random too, from the next seed. Bytes an operation leaves alone then
    // match between the copies, and a write that just one of them makes shows up.
    ZofImage *src = randomImage(lib, shape, seed);
    ZofImage *dst = randomImage(lib, dstShape, seed + 1);
    if (!src || !dst)
        return {};
    op(lib, src, dst);
    std::vector<unsigned char> out = bytesOf(dst);
    // The images go back to the copy that made them, and only after the bytes have been taken out.
    lib.release(src, ZOF_FREE_ALL);
    lib.release(dst, ZOF_FREE_ALL);
    return out;
}

// One operation with the source shapes it runs on. The operation is handed the library copy as an
// argument, so the same Call serves both copies.
struct Call {
    std::string name;
    std::vector<Shape> shapes;
    Op op;
    DstShape dstShape = nullptr; // null: the source's
};

// A zoom by num / den on both axes.
Call resizeCall(const std::string &name, const std::vector<Shape> &shapes, int num, int den, int interpolate)
{
    // The lambdas capture by value because they are stored in the Call and run after this function
    // has returned.
    return Call{name, shapes,
                [=](const Copy &l, ZofImage *s, ZofImage *d) { l.resize(s, d, num, den, num, den, interpolate); },
                [=](const Shape &s) {
                    Shape d = s;
                    // Multiplied before dividing, since num / den alone would be 0 for a
                    // reduction. The result is cut down: 67 x 3 / 7 gives 28.
                    d.width = s.width * num / den;
                    d.height = s.height * num / den;
                    return d;
                }};
}

// Changes the labels in a copy and leaves size, depth and order as they are. The strings are kept
// as pointers, so they must outlive the shape; the callers pass literals.
Shape relabelled(const Shape &s, const char *model, const char *sequence)
{
    Shape d = s;
    d.model = model;
    d.sequence = sequence;
    return d;
}

// Builds a kernel row by row, each row being the row vector times one column entry. {1, 2, 1} with
// {-1, 0, 1} gives -1 0 1, -2 0 2, -1 0 1.
std::vector<int> outerProduct(const std::vector<int> &column, const std::vector<int> &row)
{
    std::vector<int> w;
    for (int c : column)
        for (int r : row)
            w.push_back(c * r);
    return w;
}

// zofConvolve2D with one kernel record of the copy's own.
Call convCall(const std::string &name, const std::vector<Shape> &shapes, int size, std::vector<int> w, int shift,
              int method)
{
    return {name, shapes, [=](const Copy &l, ZofImage *s, ZofImage *d) {
                // The anchor is the middle cell, 1 for size 3 and 2 for size 5. The record is
                // made, used and dropped through the same library copy, as the images are.
                ZofConvKernel *k = l.kernel(size, size, size / 2, size / 2, w.data(), shift);
                // A failed ASSERT returns from this lambda only: run still takes the bytes and
                // releases the images, and the test is marked as failed.
                ASSERT_NE(k, nullptr);
                l.convolve(s, d, &k, 1, method);
                l.dropKernel(k);
            }};
}

TEST(DllKernelLevels, EveryCallGivesTheBaselinesBytes)
{
    const Copy fast(false), baseline(true);
    ASSERT_TRUE(fast.ok());
    ASSERT_TRUE(baseline.ok()) << "the baseline copy of the library cannot be loaded";
    const std::vector<Shape> bytes = {{ZOF_DEPTH_8U, 1, 67, 40}, {ZOF_DEPTH_8U, 3, 45, 33},
                                      {ZOF_DEPTH_8U, 4, 17, 70}, {ZOF_DEPTH_8U, 1, 2048, 64}};
    // Odd widths and, at 2048, rows long enough for the loops' full steps.
    const std::vector<Shape> morph = {{ZOF_DEPTH_8U, 1, 67, 40},  {ZOF_DEPTH_8U, 3, 45, 33},
                                      {ZOF_DEPTH_16U, 1, 37, 21}, {ZOF_DEPTH_16U, 3, 23, 19},
                                      {ZOF_DEPTH_8U, 1, 2048, 24}, {ZOF_DEPTH_16U, 3, 683, 12}};
    // Signed and unsigned depths of 8 and 16 bits for the fixed filters, each with one and three
    // channels and one long row length.
    std::vector<Shape> integers;
    for (const unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_8S, ZOF_DEPTH_16U, ZOF_DEPTH_16S}) {
        integers.push_back({depth, 1, 67, 21});
        integers.push_back({depth, 3, 45, 17});
        integers.push_back({depth, 1, 1023, 9});
    }
    std::vector<Call> calls = {
        {"blur 3x3", bytes, [](const Copy &l, ZofImage *s, ZofImage *d) { l.blur(s, d, 3, 3, 1, 1); }},
        {"blur 5x5", bytes, [](const Copy &l, ZofImage *s, ZofImage *d) { l.blur(s, d, 5, 5, 2, 2); }},
        {"blur 8x2", bytes, [](const Copy &l, ZofImage *s, ZofImage *d) { l.blur(s, d, 8, 2, 0, 1); }},
    };
    // The lambdas below capture n by value, as they run after this loop has ended.
    for (const int n : {1, 2, 7}) {
        const std::string window = " n " + std::to_string(n);
        calls.push_back({"erode" + window, morph, [n](const Copy &l, ZofImage *s, ZofImage *d) { l.erode(s, d, n); }});
        calls.push_back(
            {"dilate" + window, morph, [n](const Copy &l, ZofImage *s, ZofImage *d) { l.dilate(s, d, n); }});
        calls.push_back({"open" + window, morph, [n](const Copy &l, ZofImage *s, ZofImage *d) { l.open(s, d, n); }});
        calls.push_back({"close" + window, morph, [n](const Copy &l, ZofImage *s, ZofImage *d) { l.close(s, d, n); }});
    }
    const std::vector<Shape> zooms = {{ZOF_DEPTH_8U, 1, 67, 40},  {ZOF_DEPTH_8U, 3, 45, 33},
                                      {ZOF_DEPTH_8U, 1, 2048, 24}, {ZOF_DEPTH_8U, 3, 37, 21, ZOF_ORDER_PLANAR},
                                      {ZOF_DEPTH_16U, 1, 61, 30},  {ZOF_DEPTH_16U, 3, 29, 19},
                                      {ZOF_DEPTH_32F, 1, 59, 31},  {ZOF_DEPTH_32F, 3, 31, 23}};
    // The two numbers are the zoom's numerator and denominator: 2, 1 doubles the size and 1, 2
    // halves it. The destination's shape follows from the same pair, so the two can't disagree.
    calls.push_back(resizeCall("resize x2 linear", zooms, 2, 1, ZOF_INTER_LINEAR));
    calls.push_back(resizeCall("resize 0.5 linear", zooms, 1, 2, ZOF_INTER_LINEAR));
    calls.push_back(resizeCall("resize 3:7 linear", zooms, 3, 7, ZOF_INTER_LINEAR));
    calls.push_back(resizeCall("resize x2 cubic", zooms, 2, 1, ZOF_INTER_CUBIC));
    std::vector<Shape> colours;
    for (const unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32S})
        for (const int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            colours.push_back(Shape{depth, 3, 45, 17, order});
    colours.push_back(Shape{ZOF_DEPTH_8U, 3, 2048, 8});
    std::vector<Shape> rgb, hls;
    for (const Shape &s : colours) {
        // The odd widths take the BGR sequence and the 2048-wide shape RGB, so both channel orders
        // are converted.
        rgb.push_back(relabelled(s, "RGB", s.width % 2 ? "BGR" : "RGB"));
        hls.push_back(relabelled(s, "HLS", "HLS"));
    }
    // The destination is labelled RGB before the conversion, since the conversion itself sets the
    // HLS label.
    calls.push_back(Call{"RGB to HLS", rgb, [](const Copy &l, ZofImage *s, ZofImage *d) { l.toHls(s, d); },
                         [](const Shape &s) { return relabelled(s, "RGB", "RGB"); }});
    calls.push_back(Call{"HLS to RGB", hls, [](const Copy &l, ZofImage *s, ZofImage *d) { l.toRgb(s, d); },
                         [](const Shape &s) { return relabelled(s, "RGB", "BGR"); }});
    // Super-sampling: 2 x 2 cells (vector rows, 8U and 16U), 3 x 3 (whole
    // cells; 32F through the float passes) and 2:5 (the float passes).
    const std::vector<Shape> reduced = {{ZOF_DEPTH_8U, 1, 67, 41},  {ZOF_DEPTH_8U, 3, 45, 33},
                                        {ZOF_DEPTH_8U, 4, 17, 70},  {ZOF_DEPTH_16U, 1, 37, 21},
                                        {ZOF_DEPTH_16U, 3, 23, 19}, {ZOF_DEPTH_32F, 1, 29, 19},
                                        {ZOF_DEPTH_8U, 3, 683, 12}};
    for (const auto &ratio : {std::pair<int, int>{1, 2}, {1, 3}, {2, 5}})
        calls.push_back(resizeCall("super " + std::to_string(ratio.first) + ":" + std::to_string(ratio.second),
                                   reduced, ratio.first, ratio.second, ZOF_INTER_SUPER));
    const std::vector<Shape> conv = {{ZOF_DEPTH_8U, 1, 67, 40},  {ZOF_DEPTH_8U, 3, 45, 33},
                                     {ZOF_DEPTH_8U, 1, 33, 9},   {ZOF_DEPTH_8U, 3, 21, 12},
                                     {ZOF_DEPTH_8U, 1, 2047, 24}, {ZOF_DEPTH_8U, 3, 1001, 17}};
    // Binomial weights add up to a power of two, which the shift divides out again: 4 x 4 = 16 is
    // a shift of 4, and 16 x 16 = 256 a shift of 8.
    const std::vector<int> b3 = {1, 2, 1}, b5 = {1, 4, 6, 4, 1}, d3 = {-1, 0, 1};
    // The first vector is the column and the second the row, so b3 with d3 differentiates along x
    // and d3 with b3 along y. The kernel called "no product" has rows that are not multiples of
    // one another, so it can't be split into a column and a row.
    const std::vector<Call> convCalls = {
        convCall("convolution 3x3 binomial", conv, 3, outerProduct(b3, b3), 4, ZOF_COMBINE_SUM),
        convCall("convolution 5x5 binomial", conv, 5, outerProduct(b5, b5), 8, ZOF_COMBINE_SUM),
        convCall("convolution Sobel x", conv, 3, outerProduct(b3, d3), 0, ZOF_COMBINE_SUM),
        convCall("convolution Sobel y magnitude", conv, 3, outerProduct(d3, b3), 0, ZOF_COMBINE_ROOT_SUM_SQUARES),
        convCall("convolution sharpen", conv, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 0, ZOF_COMBINE_SUM),
        convCall("convolution 5x5 no product", conv, 5,
                 {1, 0, -2, 0, 1, 3, 1, 0, -1, 2, 0, 4, -6, 4, 0, 2, -1, 0, 1, 3, 1, 0, -2, 0, 1}, 2,
                 ZOF_COMBINE_SUM),
    };
    calls.insert(calls.end(), convCalls.begin(), convCalls.end());
    // Walks the filter constants as consecutive integers, both ends included. The status is
    // checked inside the operation, because a filter refused in both copies would leave equal
    // bytes behind.
    for (int type = ZOF_FIXED_PREWITT_X; type <= ZOF_FIXED_SHARPEN_3X3; ++type)
        calls.push_back({"fixed filter " + std::to_string(type), integers,
                         [type](const Copy &l, ZofImage *s, ZofImage *d) { EXPECT_EQ(l.fixed(s, d, type), 0); }});
    unsigned seed = 1;
    for (const Call &call : calls)
        for (const Shape &shape : call.shapes) {
            // The sign bit is masked off the printed number and shown as the letter S instead;
            // other depths get F or U.
            const std::string depth = std::to_string(shape.depth & ~ZOF_DEPTH_SIGN) +
                                      ((shape.depth & ZOF_DEPTH_SIGN) ? "S" : shape.depth == ZOF_DEPTH_32F ? "F" : "U");
            // Attached to failures until the end of this iteration, including those raised inside
            // the operation's lambda.
            SCOPED_TRACE(call.name + ", " + depth + ", " + std::to_string(shape.channels) + " channels" +
                         (shape.order == ZOF_ORDER_PLANAR ? " in planes, " : ", ") +
                         std::to_string(shape.width) + " x " + std::to_string(shape.height));
            // An empty std::function tests as false, and the destination then takes the source's
            // shape.
            const Shape dstShape = call.dstShape ? call.dstShape(shape) : shape;
            // Both copies get the same seed, so the library copy is the one thing that differs
            // between the two runs.
            const std::vector<unsigned char> want = run(baseline, shape, dstShape, seed, call.op);
            const std::vector<unsigned char> got = run(fast, shape, dstShape, seed, call.op);
            // Two empty vectors would compare equal, so a failed image creation has to be caught
            // before the comparison.
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(got, want);
            // run uses seed and seed + 1, so a step of 2 keeps the next case from reusing this
            // one's data.
            seed += 2;
        }
}

} // namespace
