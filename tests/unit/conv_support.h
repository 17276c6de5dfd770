// Helpers of the convolution tests: kernel lists made through the exports,
// samples that exercise the arithmetic, and a comparison against the model.
#ifndef ZOF_TESTS_CONV_SUPPORT_H
#define ZOF_TESTS_CONV_SUPPORT_H

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <random>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/conv_model.h"
#include "support/common/images.h"
#include "support/common/pixels.h"

// Kernel records made by the constructors and deleted at the end.
class KernelList {
public:
    explicit KernelList(bool isFP = false) : isFP_(isFP) {}
    ~KernelList()
    {
        for (void *k : records_) {
            if (isFP_)
                zofDeleteConvKernelFP(static_cast<ZofConvKernelFP *>(k));
            else
                zofDeleteConvKernel(static_cast<ZofConvKernel *>(k));
        }
    }
    KernelList(const KernelList &) = delete;
    KernelList &operator=(const KernelList &) = delete;

    // Weights as the host gives them: row by row, anchor in the caller's
    // orientation.
    KernelList &add(int nCols, int nRows, int anchorX, int anchorY, const std::vector<int> &values,
                    int shiftRight = 0)
    {
        if (isFP_) {
            std::vector<float> f(values.begin(), values.end());
            records_.push_back(zofCreateConvKernelFP(nCols, nRows, anchorX, anchorY, f.data()));
        } else {
            records_.push_back(zofCreateConvKernel(nCols, nRows, anchorX, anchorY, values.data(), shiftRight));
        }
        return *this;
    }
    KernelList &addFloat(int nCols, int nRows, int anchorX, int anchorY, const std::vector<float> &values)
    {
        records_.push_back(zofCreateConvKernelFP(nCols, nRows, anchorX, anchorY, values.data()));
        return *this;
    }

    bool isFP() const { return isFP_; }
    int size() const { return static_cast<int>(records_.size()); }
    void **data() { return records_.data(); }
    ZofConvKernel **ints() { return reinterpret_cast<ZofConvKernel **>(records_.data()); }
    ZofConvKernelFP **floats() { return reinterpret_cast<ZofConvKernelFP **>(records_.data()); }

private:
    bool isFP_;
    std::vector<void *> records_;
};

inline void convolve(ZofImage *src, ZofImage *dst, KernelList &k, int method)
{
    if (k.isFP())
        zofConvolve2DFP(src, dst, k.floats(), k.size(), method);
    else
        zofConvolve2D(src, dst, k.ints(), k.size(), method);
}

// Random samples; 32F ones spread over several binades with full
// mantissas, so that the order of the sums shows in the last bits.
inline void fillConvSamples(ZofImage *image, unsigned seed)
{
    if (image->depth != ZOF_DEPTH_32F) {
        fillRandom(image, seed);
        return;
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perRow = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perRow; ++c) {
                    const float f = value(rng);
                    uint32_t bits;
                    memcpy(&bits, &f, 4);
                    setSample(image, x, y, p + c, bits);
                }
}

inline ImagePtr cloneOf(const ZofImage *image) { return ImagePtr(zofCloneImage(const_cast<ZofImage *>(image))); }

// Every sample of every pixel the same (and the first difference named).
inline ::testing::AssertionResult samePixels(const ZofImage *got, const ZofImage *want)
{
    const int planes = got->dataOrder == ZOF_ORDER_PLANAR ? got->nChannels : 1;
    const int perRow = got->dataOrder == ZOF_ORDER_PLANAR ? 1 : got->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < got->height; ++y)
            for (int x = 0; x < got->width; ++x)
                for (int c = 0; c < perRow; ++c) {
                    const uint32_t g = getSample(got, x, y, p + c), w = getSample(want, x, y, p + c);
                    if (g != w)
                        return ::testing::AssertionFailure()
                               << "pixel (" << x << ", " << y << ") channel " << p + c << ": got "
                               << g << ", want " << w;
                }
    return ::testing::AssertionSuccess();
}

// The bytes of a header and of its ROI, to show that a call leaves the
// caller's records as they were.
struct HeaderBytes {
    std::vector<unsigned char> header, roi;
    explicit HeaderBytes(const ZofImage *image)
        : header(reinterpret_cast<const unsigned char *>(image),
                 reinterpret_cast<const unsigned char *>(image) + sizeof *image)
    {
        if (image->roi)
            roi.assign(reinterpret_cast<const unsigned char *>(image->roi),
                       reinterpret_cast<const unsigned char *>(image->roi) + sizeof *image->roi);
    }
    bool operator==(const HeaderBytes &o) const { return header == o.header && roi == o.roi; }
};

// The expected destination of a convolution of `src` into `dst` (their
// pixels as they are now).
inline ImagePtr expectedResult(const ZofImage *src, const ZofImage *dst, KernelList &k, int method,
                               std::function<bool(int, int)> written = {}, int limitWidth = 1 << 30,
                               int limitHeight = 1 << 30)
{
    ImagePtr before = cloneOf(src);
    ImagePtr expected = cloneOf(dst);
    ConvModelCall call;
    call.src = before.get();
    call.kernels = k.data();
    call.nKernels = k.size();
    call.isFP = k.isFP();
    call.method = method;
    call.written = std::move(written);
    convModel(call, expected.get(), limitWidth, limitHeight);
    return expected;
}

#endif
