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
        kernel = reinterpret_cast<decltype(kernel)>(get("zofCreateConvKernel"));
        dropKernel = reinterpret_cast<decltype(dropKernel)>(get("zofDeleteConvKernel"));
        convolve = reinterpret_cast<decltype(convolve)>(get("zofConvolve2D"));
        fixed = reinterpret_cast<decltype(fixed)>(get("zofFixedFilter"));
    }
    bool ok() const
    {
        return create && allocate && allocateFP && release && border && blur && erode && dilate && open && close &&
               resize && kernel && dropKernel && convolve && fixed;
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
    decltype(&zofCreateConvKernel) kernel;
    decltype(&zofDeleteConvKernel) dropKernel;
    decltype(&zofConvolve2D) convolve;
    decltype(&zofFixedFilter) fixed;
};

struct Shape {
    unsigned depth;
    int channels, width, height;
};

// A random image of the library's copy, with mirrored borders; 32F samples
// finite (a NaN's payload is not a sample the kernels compute).
ZofImage *randomImage(const Copy &lib, const Shape &s, unsigned seed)
{
    ZofImage *image = lib.create(s.channels, 0, static_cast<int>(s.depth), "GRAY", "GRAY", 0, 0, 4, s.width,
                                 s.height, nullptr, nullptr, 0, nullptr);
    if (!image)
        return nullptr;
    if (s.depth == ZOF_DEPTH_32F)
        lib.allocateFP(image, 1, 0.0f);
    else
        lib.allocate(image, 1, 0);
    std::mt19937 rng(seed);
    for (int i = 0; i < image->imageSize; ++i)
        image->imageData[i] = static_cast<char>(rng());
    if (s.depth == ZOF_DEPTH_32F)
        for (int i = 0; i + 4 <= image->imageSize; i += 4) {
            const float v = static_cast<float>(static_cast<int>(rng() % 200001) - 100000) / 37.0f;
            memcpy(image->imageData + i, &v, sizeof v);
        }
    lib.border(image, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    return image;
}

std::vector<unsigned char> bytesOf(const ZofImage *image)
{
    const auto *p = reinterpret_cast<const unsigned char *>(image->imageData);
    return std::vector<unsigned char>(p, p + image->imageSize);
}

// The destination's bytes after op(src, dst) in one copy of the library.
std::vector<unsigned char> run(const Copy &lib, const Shape &shape, const Shape &dstShape, unsigned seed,
                               const std::function<void(const Copy &, ZofImage *, ZofImage *)> &op)
{
    ZofImage *src = randomImage(lib, shape, seed);
    ZofImage *dst = randomImage(lib, dstShape, seed + 1);
    if (!src || !dst)
        return {};
    op(lib, src, dst);
    std::vector<unsigned char> out = bytesOf(dst);
    lib.release(src, ZOF_FREE_ALL);
    lib.release(dst, ZOF_FREE_ALL);
    return out;
}

struct Call {
    std::string name;
    std::vector<Shape> shapes;
    std::function<void(const Copy &, ZofImage *, ZofImage *)> op;
    // The destination's width and height: the source's times num / den.
    int num = 1, den = 1;
};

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
                ZofConvKernel *k = l.kernel(size, size, size / 2, size / 2, w.data(), shift);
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
    for (const int n : {1, 2, 7}) {
        const std::string window = " n " + std::to_string(n);
        calls.push_back({"erode" + window, morph, [n](const Copy &l, ZofImage *s, ZofImage *d) { l.erode(s, d, n); }});
        calls.push_back(
            {"dilate" + window, morph, [n](const Copy &l, ZofImage *s, ZofImage *d) { l.dilate(s, d, n); }});
        calls.push_back({"open" + window, morph, [n](const Copy &l, ZofImage *s, ZofImage *d) { l.open(s, d, n); }});
        calls.push_back({"close" + window, morph, [n](const Copy &l, ZofImage *s, ZofImage *d) { l.close(s, d, n); }});
    }
    // Super-sampling: 2 x 2 cells (vector rows, 8U and 16U), 3 x 3 (whole
    // cells; 32F through the float passes) and 2:5 (the float passes).
    const std::vector<Shape> reduced = {{ZOF_DEPTH_8U, 1, 67, 41},  {ZOF_DEPTH_8U, 3, 45, 33},
                                        {ZOF_DEPTH_8U, 4, 17, 70},  {ZOF_DEPTH_16U, 1, 37, 21},
                                        {ZOF_DEPTH_16U, 3, 23, 19}, {ZOF_DEPTH_32F, 1, 29, 19},
                                        {ZOF_DEPTH_8U, 3, 683, 12}};
    for (const auto &ratio : {std::pair<int, int>{1, 2}, {1, 3}, {2, 5}}) {
        const int a = ratio.first, b = ratio.second;
        calls.push_back({"super " + std::to_string(a) + ":" + std::to_string(b), reduced,
                         [a, b](const Copy &l, ZofImage *s, ZofImage *d) { l.resize(s, d, a, b, a, b, ZOF_INTER_SUPER); },
                         a, b});
    }
    const std::vector<Shape> conv = {{ZOF_DEPTH_8U, 1, 67, 40},  {ZOF_DEPTH_8U, 3, 45, 33},
                                     {ZOF_DEPTH_8U, 1, 33, 9},   {ZOF_DEPTH_8U, 3, 21, 12},
                                     {ZOF_DEPTH_8U, 1, 2047, 24}, {ZOF_DEPTH_8U, 3, 1001, 17}};
    const std::vector<int> b3 = {1, 2, 1}, b5 = {1, 4, 6, 4, 1}, d3 = {-1, 0, 1};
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
    for (int type = ZOF_FIXED_PREWITT_X; type <= ZOF_FIXED_SHARPEN_3X3; ++type)
        calls.push_back({"fixed filter " + std::to_string(type), integers,
                         [type](const Copy &l, ZofImage *s, ZofImage *d) { EXPECT_EQ(l.fixed(s, d, type), 0); }});
    unsigned seed = 1;
    for (const Call &call : calls)
        for (const Shape &shape : call.shapes) {
            const std::string depth = std::to_string(shape.depth & ~ZOF_DEPTH_SIGN) +
                                      ((shape.depth & ZOF_DEPTH_SIGN) ? "S" : shape.depth == ZOF_DEPTH_32F ? "F" : "U");
            SCOPED_TRACE(call.name + ", " + depth + ", " + std::to_string(shape.channels) + " channels, " +
                         std::to_string(shape.width) + " x " + std::to_string(shape.height));
            const Shape dstShape{shape.depth, shape.channels, shape.width * call.num / call.den,
                                 shape.height * call.num / call.den};
            const std::vector<unsigned char> want = run(baseline, shape, dstShape, seed, call.op);
            const std::vector<unsigned char> got = run(fast, shape, dstShape, seed, call.op);
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(got, want);
            seed += 2;
        }
}

} // namespace
