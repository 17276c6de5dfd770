// Times the library as a host sees it: every operation through the exports
// of the shared library (on Windows the DLL itself), on 2048 x 2048 images,
// each beside a memcpy of the same bytes measured in the same run.  Built for
// both targets, so the DLL's figures (under wine or on Windows) stand beside
// the native ones; ZOF_CPU=baseline before the start keeps the SSE2 kernels.
//
//   zof_dll_bench [filter]   one line per operation whose name contains filter
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "TovakZofHU.h"

namespace {

const int kSide = 2048;

struct Format {
    const char *name;
    unsigned depth;
    int channels;
};
const Format k8u1{"8U 1 channel", ZOF_DEPTH_8U, 1};
const Format k8u3{"8U 3 channels", ZOF_DEPTH_8U, 3};
const Format k32f1{"32F 1 channel", ZOF_DEPTH_32F, 1};

// Returns null when no header could be made, which main turns into exit code 1. The colour labels
// follow the channel count, because the RGB to HLS conversion refuses a source whose colorModel is
// not RGB.
ZofImage *image(const Format &f, int width, int height, int seed)
{
    ZofImage *im = zofCreateImageHeader(f.channels, 0, static_cast<int>(f.depth), f.channels == 3 ? "RGB" : "GRAY",
                                        f.channels == 3 ? "BGR" : "GRAY", 0, 0, 32, width, height, nullptr,
                                        nullptr, 0, nullptr);
    if (!im)
        return nullptr;
    if (f.depth == ZOF_DEPTH_32F) {
        zofAllocateImageFP(im, 0, 0.0f);
        float *p = reinterpret_cast<float *>(im->imageData);
        for (int i = 0; i < im->imageSize / 4; ++i)
            p[i] = static_cast<float>((i * 37 + seed) % 1000) / 8.0f;
    } else {
        zofAllocateImage(im, 0, 0);
        for (int i = 0; i < im->imageSize; ++i)
            im->imageData[i] = static_cast<char>((i * 37 + seed) % 251);
    }
    zofSetBorderMode(im, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
    return im;
}

double seconds(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Median time of one call over five batches of at least 0.05 s each.
double timeOf(const std::function<void()> &f)
{
    f(); // warm up: pages, caches
    int reps = 1;
    // Doubles the batch until it lasts long enough for the clock: a call of 3 ms gives 3, 6, 12,
    // 24 and 48 ms, then stops at 32 calls and 96 ms. A call that takes 0.05 s or more by itself
    // stays at one per batch.
    while (seconds([&] {
               for (int i = 0; i < reps; ++i)
                   f();
           }) < 0.05)
        reps *= 2;
    std::vector<double> per;
    for (int b = 0; b < 5; ++b)
        per.push_back(seconds([&] {
                          for (int i = 0; i < reps; ++i)
                              f();
                      }) /
                      reps);
    std::sort(per.begin(), per.end());
    // After the sort a batch slowed by other work sits at the end, so the middle of the five is
    // not moved by one or two such batches.
    return per[2];
}

// One row of the table before it is measured. format points at one of the namespace constants,
// which outlive the list, and dstScale must agree with the factor that run applies, since main
// sizes the destination from dstScale alone.
struct Op {
    std::string name;
    const Format *format;
    double dstScale; // destination side over source side
    std::function<void(ZofImage *src, ZofImage *dst)> run;
};

std::vector<Op> operations()
{
    // The integer weights sum to 16 and the float ones are the same weights over 16, so both
    // tables describe one filter. The kernels below are static because the lambdas that use them
    // run after this function has returned.
    static const int gauss[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    static const float gaussF[9] = {1 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 4 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 1 / 16.f};
    static ZofConvKernel *conv = zofCreateConvKernel(3, 3, 1, 1, gauss, 4);
    static ZofConvKernelFP *convF = zofCreateConvKernelFP(3, 3, 1, 1, gaussF);
    // n / 2 puts the anchor on the centre cell: 1 for a side of 3, 2 for a side of 5.
    auto blur = [](int n) { return [n](ZofImage *s, ZofImage *d) { zofBlur(s, d, n, n, n / 2, n / 2); }; };
    auto fixed = [](int type) { return [type](ZofImage *s, ZofImage *d) { zofFixedFilter(s, d, type); }; };
    // The shift is worked out inside the timed call, so its small cost is part of the rotation's
    // figure.
    auto rotate = [](ZofImage *s, ZofImage *d) {
        double xs = 0, ys = 0;
        zofGetRotateShift(kSide / 2.0, kSide / 2.0, 30.0, &xs, &ys);
        zofRotate(s, d, 30.0, xs, ys, ZOF_INTER_LINEAR);
    };
    // The inner lambda copies num, den and method, since these parameters are gone by the time it
    // is called.
    auto resize = [](int num, int den, int method) {
        return [=](ZofImage *s, ZofImage *d) { zofResize(s, d, num, den, num, den, method); };
    };
    std::vector<Op> ops;
    for (const Format *f : {&k8u1, &k8u3, &k32f1}) {
        const bool f32 = f->depth == ZOF_DEPTH_32F;
        ops.push_back({"blur 3x3", f, 1, blur(3)});
        ops.push_back({"blur 5x5", f, 1, blur(5)});
        if (f32)
            ops.push_back({"convolution 3x3", f, 1, [](ZofImage *s, ZofImage *d) { zofConvolve2DFP(s, d, &convF, 1, 0); }});
        else
            ops.push_back({"convolution 3x3", f, 1, [](ZofImage *s, ZofImage *d) { zofConvolve2D(s, d, &conv, 1, 0); }});
        ops.push_back({"Gauss 3x3", f, 1, fixed(ZOF_FIXED_GAUSS_3X3)});
        ops.push_back({"Sobel x", f, 1, fixed(ZOF_FIXED_SOBEL_X)});
        if (!f32)
            ops.push_back({"erode 3x3", f, 1, [](ZofImage *s, ZofImage *d) { zofErode(s, d, 1); }});
        ops.push_back({"rotate 30 linear", f, 1, rotate});
        ops.push_back({"resize x2 linear", f, 2, resize(2, 1, ZOF_INTER_LINEAR)});
        ops.push_back({"resize 0.5 linear", f, 0.5, resize(1, 2, ZOF_INTER_LINEAR)});
        ops.push_back({"super-sampling 0.5", f, 0.5, resize(1, 2, ZOF_INTER_SUPER)});
        // The conversion requires a three-channel destination and has no kernel for 32F, so just
        // one format gets this row. It relabels the destination as HLS, yet repeated calls still
        // pass because only the source's colour model is checked.
        if (f->channels == 3 && !f32)
            ops.push_back({"RGB to HLS", f, 1, [](ZofImage *s, ZofImage *d) { zofRGB2HLS(s, d); }});
    }
    return ops;
}

} // namespace

int main(int argc, char **argv)
{
    const char *filter = argc > 1 ? argv[1] : "";
    // Read here just to fill the kernels column.
    const char *forced = getenv("ZOF_CPU");
    zofSetErrMode(ZOF_ErrorModeQuiet);
    printf("| operation | image | kernels | ms | memcpy ms | vs memcpy |\n|---|---|---|---|---|---|\n");
    for (const Op &op : operations()) {
        // The filter is tried on the image name as well as the operation's: "blur" selects two
        // sizes on three formats, six rows, while "3 channels" selects every operation on that
        // format.
        if (!strstr(op.name.c_str(), filter) && !strstr(op.format->name, filter))
            continue;
        // A scale of 2 gives a side of 4096 and 0.5 gives 1024. The source keeps a side of 2048
        // throughout.
        const int side = static_cast<int>(kSide * op.dstScale);
        ZofImage *src = image(*op.format, kSide, kSide, 1);
        ZofImage *dst = image(*op.format, side, side, 2);
        if (!src || !dst)
            return 1;
        // The same bytes: the larger of the two images, copied once a call.
        const size_t bytes = static_cast<size_t>(std::max(src->imageSize, dst->imageSize));
        std::vector<char> from(bytes, 1), to(bytes);
        zofSetErrStatus(0);
        const double t = timeOf([&] { op.run(src, dst); });
        const double m = timeOf([&] { memcpy(to.data(), from.data(), bytes); });
        // The last column is memcpy time over operation time, so higher is faster: 4 ms beside a
        // memcpy of 1 ms prints 0.250.
        printf("| %s | %s | %s | %.3f | %.3f | %.3f |\n", op.name.c_str(), op.format->name,
               forced && *forced ? forced : "dispatched", t * 1e3, m * 1e3, m / t);
        // Pushes each row out as soon as it is measured, even when the output goes to a pipe or a
        // file and would otherwise wait in the buffer.
        fflush(stdout);
        zofDeallocate(src, ZOF_FREE_ALL);
        zofDeallocate(dst, ZOF_FREE_ALL);
    }
    return 0;
}
