// Kernels of the fixed filters and the fixed-filter worker's tables.
//
// A kernel computes width x height output pixels from the bordered source in
// memory: the window of output (i, j) is source rows i .. i + 2 (5x5: i + 4)
// and pixel columns j .. j + 2 (j + 4) from src.  src points at the first
// window's top-left sample (Coi: its channel-of-interest sample), dst at the
// first output sample (Coi: the channel of interest); steps are bytes.
// scratch is the caller's block of 32-bit words, of the size the worker's
// scratch table gives.  Kernels allocate nothing.
#ifndef ZOF_FILTERS_ZOFNLF_KERNELS_H
#define ZOF_FILTERS_ZOFNLF_KERNELS_H

#include <stdint.h>

// ---- kernel forms ---------------------------------------------------------

// Cn and Coi: pixel order with nChannels > 1 (all channels, or the channel of
// interest: Coi writes only every nChannels-th sample).
typedef void (*ZofFixedKernelCn)(const void *src, void *dst, int srcStep, int dstStep, int width, int height,
                                 int nChannels, void *scratch);
// C1: one plane, or one channel of a one-channel pixel-order image.
typedef void (*ZofFixedKernelC1)(const void *src, void *dst, int srcStep, int dstStep, int width, int height,
                                 void *scratch);
// 1U: src and dst are the bytes that hold the first pixel's bit, srcBit and
// dstBit that bit's mask (0x80 >> (x & 7)), the same for every row.  Mask rows
// and bits as ownGetMaskBit gives them for the first output pixel; an output
// bit is written only where every given mask has its bit set.
typedef void (*ZofFixedKernel1u)(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                                 int height, void *scratch, int srcBit, int dstBit);
typedef void (*ZofFixedKernel1uMask)(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep,
                                     int width, int height, void *scratch, int srcBit, int dstBit,
                                     const unsigned char *maskRow, int maskStep, unsigned char maskBit);
typedef void (*ZofFixedKernel1uMask2)(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep,
                                      int width, int height, void *scratch, int srcBit, int dstBit,
                                      const unsigned char *srcMaskRow, const unsigned char *dstMaskRow,
                                      int srcMaskStep, int dstMaskStep, unsigned char srcMaskBit,
                                      unsigned char dstMaskBit);

// ---- drivers ----------------------------------------------------------------
// (src, dst, srcStep, dstStep, rowLength, height, scratch, channelStep,
// storeStep, ...): rowLength samples an output row, channelStep samples from
// one pixel to the next, storeStep 1 or nChannels (the channel of interest
// alone).  Cn: width x nChannels, nChannels, 1; Coi: width x nChannels,
// nChannels, nChannels; C1: width, 1, 1.

// variant: the integer depth index (8U 0, 8S 1, 16U 2, 16S 3), plus 4 for the
// family's second weighting (Sobel; sharpen).
typedef void (*ZofIntDriver)(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                             void *scratch, int channelStep, int storeStep, int variant);
void ownDerivX3x3_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int variant);
void ownDerivY3x3_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int variant);
void ownGauss3x3_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep, int variant);
void ownLaplace3x3_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep, int variant);
// The same four through the work rows everywhere, without the vector rows
// that the drivers above take where they apply: the same bytes, kept for
// comparison.
void ownDerivX3x3_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                           void *scratch, int channelStep, int storeStep, int variant);
void ownDerivY3x3_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                           void *scratch, int channelStep, int storeStep, int variant);
void ownGauss3x3_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                          void *scratch, int channelStep, int storeStep, int variant);
void ownLaplace3x3_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                            void *scratch, int channelStep, int storeStep, int variant);

// Float rows: weighting 0 (Prewitt; Laplacian and high-pass) or 1 (Sobel;
// sharpen); the Laplacian drivers take the centre factor (9 or 17).
void ownDerivX3x3_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int weighting);
void ownDerivX3x3_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int weighting);
void ownDerivY3x3_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int weighting);
void ownDerivY3x3_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int weighting);
void ownGauss3x3_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep);
void ownGauss3x3_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep);
void ownLaplace3x3_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep, int weighting, float factor);
void ownLaplace3x3_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep, int weighting, float factor);

// 5x5: the integer drivers take the integer depth index.
void ownHipass5x5_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep, int depthIndex);
void ownLaplace5x5_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep, int depthIndex);
// The same two through the work rows everywhere, without the vector rows
// that the drivers above take where they apply: kept for comparison.
void ownHipass5x5_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                           void *scratch, int channelStep, int storeStep, int depthIndex);
void ownLaplace5x5_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                            void *scratch, int channelStep, int storeStep, int depthIndex);
void ownHipass5x5_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep);
void ownHipass5x5_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                      void *scratch, int channelStep, int storeStep);
void ownLaplace5x5_32s(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep);
void ownLaplace5x5_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                       void *scratch, int channelStep, int storeStep);
void ownGauss5x5_32f(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep);
// 8U to 32S through float rows: bits and the conversion flags in and out.
void ownGauss5x5_Int(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                     void *scratch, int channelStep, int storeStep, int bits, int inFlags, int outFlags);
// The same through the float rows everywhere, kept for comparison.
void ownGauss5x5_IntPlain(const void *src, void *dst, int srcStep, int dstStep, int rowLength, int height,
                          void *scratch, int channelStep, int storeStep, int bits, int inFlags, int outFlags);

// 1U drivers (kernel arguments, then the weighting or the threshold before
// any mask arguments).
void ownDerivX3x3_1u(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width, int height,
                     void *scratch, int srcBit, int dstBit, int weighting);
void ownDerivY3x3_1u(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width, int height,
                     void *scratch, int srcBit, int dstBit, int weighting);
void ownDerivX3x3_1uMask(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                         int height, void *scratch, int srcBit, int dstBit, int weighting,
                         const unsigned char *maskRow, int maskStep, unsigned char maskBit);
void ownDerivY3x3_1uMask(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                         int height, void *scratch, int srcBit, int dstBit, int weighting,
                         const unsigned char *maskRow, int maskStep, unsigned char maskBit);
void ownDerivX3x3_1uMask2(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                          int height, void *scratch, int srcBit, int dstBit, int weighting,
                          const unsigned char *srcMaskRow, const unsigned char *dstMaskRow, int srcMaskStep,
                          int dstMaskStep, unsigned char srcMaskBit, unsigned char dstMaskBit);
void ownDerivY3x3_1uMask2(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                          int height, void *scratch, int srcBit, int dstBit, int weighting,
                          const unsigned char *srcMaskRow, const unsigned char *dstMaskRow, int srcMaskStep,
                          int dstMaskStep, unsigned char srcMaskBit, unsigned char dstMaskBit);
void ownWeighted5x5_1u(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                       int height, void *scratch, int srcBit, int dstBit, int threshold);
void ownWeighted5x5_1uMask(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                           int height, void *scratch, int srcBit, int dstBit, int threshold,
                           const unsigned char *maskRow, int maskStep, unsigned char maskBit);
void ownWeighted5x5_1uMask2(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,
                            int height, void *scratch, int srcBit, int dstBit, int threshold,
                            const unsigned char *srcMaskRow, const unsigned char *dstMaskRow, int srcMaskStep,
                            int dstMaskStep, unsigned char srcMaskBit, unsigned char dstMaskBit);

// ---- the named kernels -------------------------------------------------------
// own + filter + size + depth + form.  Types 4 and 8 share the Laplace ones.

#define ZOF_FIXED_FORMS(filter, depth)                                                                                 \
    void own##filter##_##depth##Cn(const void *src, void *dst, int srcStep, int dstStep, int width, int height,         \
                                   int nChannels, void *scratch);                                                      \
    void own##filter##_##depth##Coi(const void *src, void *dst, int srcStep, int dstStep, int width, int height,        \
                                    int nChannels, void *scratch);                                                     \
    void own##filter##_##depth##C1(const void *src, void *dst, int srcStep, int dstStep, int width, int height,         \
                                   void *scratch);
#define ZOF_FIXED_DEPTHS(filter)                                                                                       \
    ZOF_FIXED_FORMS(filter, 8u)                                                                                        \
    ZOF_FIXED_FORMS(filter, 8s)                                                                                        \
    ZOF_FIXED_FORMS(filter, 16u)                                                                                       \
    ZOF_FIXED_FORMS(filter, 16s)                                                                                       \
    ZOF_FIXED_FORMS(filter, 32s)                                                                                       \
    ZOF_FIXED_FORMS(filter, 32f)
ZOF_FIXED_DEPTHS(PrewittX3x3)
ZOF_FIXED_DEPTHS(SobelX3x3)
ZOF_FIXED_DEPTHS(PrewittY3x3)
ZOF_FIXED_DEPTHS(SobelY3x3)
ZOF_FIXED_DEPTHS(Gauss3x3)
ZOF_FIXED_DEPTHS(Laplace3x3)
ZOF_FIXED_DEPTHS(Sharpen3x3)
ZOF_FIXED_DEPTHS(Hipass5x5)
ZOF_FIXED_DEPTHS(Laplace5x5)
ZOF_FIXED_DEPTHS(Gauss5x5)
#undef ZOF_FIXED_DEPTHS
#undef ZOF_FIXED_FORMS

#define ZOF_FIXED_1U(filter)                                                                                           \
    void own##filter##_1u(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,            \
                          int height, void *scratch, int srcBit, int dstBit);                                          \
    void own##filter##_1uMask(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,        \
                              int height, void *scratch, int srcBit, int dstBit, const unsigned char *maskRow,         \
                              int maskStep, unsigned char maskBit);                                                    \
    void own##filter##_1uMask2(const unsigned char *src, unsigned char *dst, int srcStep, int dstStep, int width,       \
                               int height, void *scratch, int srcBit, int dstBit, const unsigned char *srcMaskRow,     \
                               const unsigned char *dstMaskRow, int srcMaskStep, int dstMaskStep,                      \
                               unsigned char srcMaskBit, unsigned char dstMaskBit);
ZOF_FIXED_1U(PrewittX3x3)
ZOF_FIXED_1U(SobelX3x3)
ZOF_FIXED_1U(PrewittY3x3)
ZOF_FIXED_1U(SobelY3x3)
ZOF_FIXED_1U(Gauss3x3)
ZOF_FIXED_1U(Laplace3x3)
ZOF_FIXED_1U(Laplace5x5)
ZOF_FIXED_1U(Gauss5x5)
ZOF_FIXED_1U(Hipass5x5)
#undef ZOF_FIXED_1U

// ---- the worker's kernel tables -------------------------------------------------
// Cn, Coi, C1: filterType x 6 + depth code (8U 0 .. 32F 5); 1U: filterType
// 0 to 9 (type 10 on 1U is a copy).
extern const ZofFixedKernelCn ownFixedKernelsCn[66];
extern const ZofFixedKernelCn ownFixedKernelsCoi[66];
extern const ZofFixedKernelC1 ownFixedKernelsC1[66];
extern const ZofFixedKernel1u ownFixedKernels1u[10];
extern const ZofFixedKernel1uMask ownFixedKernels1uMask[10];
extern const ZofFixedKernel1uMask2 ownFixedKernels1uMask2[10];

// ---- masked row copies ------------------------------------------------------
// From the temporary row of a kernel's output into a destination row, a
// pixel's element (Coi, C1) or elements (Cn) where its mask bit (both bits)
// is set; bit patterns are copied.  Coi: element j x nChannels, dstRow at the
// channel of interest.

typedef void (*ZofRowCopyN)(const void *tempRow, void *dstRow, int width, int nChannels,
                            const unsigned char *maskRow, unsigned char maskBit);
typedef void (*ZofRowCopyNMask2)(const void *tempRow, void *dstRow, int width, int nChannels,
                                 const unsigned char *srcMaskRow, unsigned char srcMaskBit,
                                 const unsigned char *dstMaskRow, unsigned char dstMaskBit);
typedef void (*ZofRowCopy1)(const void *tempRow, void *dstRow, int width, const unsigned char *maskRow,
                            unsigned char maskBit);
typedef void (*ZofRowCopy1Mask2)(const void *tempRow, void *dstRow, int width, const unsigned char *srcMaskRow,
                                 unsigned char srcMaskBit, const unsigned char *dstMaskRow,
                                 unsigned char dstMaskBit);

#define ZOF_ROW_COPIES(bits)                                                                                           \
    void ownMaskedRowCopy##bits##Coi(const void *tempRow, void *dstRow, int width, int nChannels,                      \
                                     const unsigned char *maskRow, unsigned char maskBit);                             \
    void ownMaskedRowCopy##bits##CoiMask2(const void *tempRow, void *dstRow, int width, int nChannels,                 \
                                          const unsigned char *srcMaskRow, unsigned char srcMaskBit,                   \
                                          const unsigned char *dstMaskRow, unsigned char dstMaskBit);                  \
    void ownMaskedRowCopy##bits##Cn(const void *tempRow, void *dstRow, int width, int nChannels,                       \
                                    const unsigned char *maskRow, unsigned char maskBit);                              \
    void ownMaskedRowCopy##bits##CnMask2(const void *tempRow, void *dstRow, int width, int nChannels,                  \
                                         const unsigned char *srcMaskRow, unsigned char srcMaskBit,                    \
                                         const unsigned char *dstMaskRow, unsigned char dstMaskBit);                   \
    void ownMaskedRowCopy##bits##C1(const void *tempRow, void *dstRow, int width, const unsigned char *maskRow,        \
                                    unsigned char maskBit);                                                            \
    void ownMaskedRowCopy##bits##C1Mask2(const void *tempRow, void *dstRow, int width,                                 \
                                         const unsigned char *srcMaskRow, unsigned char srcMaskBit,                    \
                                         const unsigned char *dstMaskRow, unsigned char dstMaskBit);
ZOF_ROW_COPIES(8)
ZOF_ROW_COPIES(16)
ZOF_ROW_COPIES(32)
#undef ZOF_ROW_COPIES

// By element size index: 8-bit 0, 16-bit 1, 32-bit 2.
extern const ZofRowCopyN ownFixedRowCopyCn[3];
extern const ZofRowCopyNMask2 ownFixedRowCopyCnMask2[3];
extern const ZofRowCopyN ownFixedRowCopyCoi[3];
extern const ZofRowCopyNMask2 ownFixedRowCopyCoiMask2[3];
extern const ZofRowCopy1 ownFixedRowCopyC1[3];
extern const ZofRowCopy1Mask2 ownFixedRowCopyC1Mask2[3];

// ---- scratch ------------------------------------------------------------------
// 32-bit words of scratch for one piece w pixels wide, ch = nChannels for Cn
// and Coi, 1 for C1 (64-bit: a size that cannot be had is refused, never
// wrapped).
long long ownFixedScratchWords(int filterType, long long w, long long ch);
long long ownFixedScratchWords1u(int filterType, long long w);

#endif
