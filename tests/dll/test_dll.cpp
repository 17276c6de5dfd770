// The runtime library as a host sees it: its exports under plain names and
// its per-thread error state.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"
#include "support/box_answer.h"

namespace {

// Every export built so far.
const std::vector<std::string> kExports = {
    "zofAllocateImage",
    "zofAllocateImageFP",
    "zofBlur",
    "zofCreateConvKernel",
    "zofCreateConvKernelChar",
    "zofCreateConvKernelFP",
    "zofDeleteConvKernel",
    "zofDeleteConvKernelFP",
    "zofConvolve2D",
    "zofConvolve2DFP",
    "zofCloneImage",
    "zofClose",
    "zofCopy",
    "zofCreateImageHeader",
    "zofCreateROI",
    "zofDeallocate",
    "zofFixedFilter",
    "zofDeleteROI",
    "zofDilate",
    "zofErode",
    "zofOpen",
    "zofSetBorderMode",
    "zofSetFP",
    "zofShear",
    "zofRotate",
    "zofGetRotateShift",
    "zofResize",
    "zofGuiBoxReport",
    "zofRedirectError",
    "zofRemap",
    "zofSetErrMode",
    "zofSetErrStatus",
    "zofRGB2HLS",
    "zofHLS2RGB",
    "zofTranslateDIB",
};

// The exports as the loaded library gives them, typed by their declarations.
struct Api {
    // The operand of decltype isn't evaluated, so naming an export here gives its signature
    // without linking to it. The lookups are default member initialisers, so constructing an Api
    // does them in this order. The tests assert the pointers before calling through them.
    decltype(&zofSetErrStatus) setErrStatus = dllFunction<decltype(setErrStatus)>("zofSetErrStatus");
    decltype(&zofSetErrMode) setErrMode = dllFunction<decltype(setErrMode)>("zofSetErrMode");
    decltype(&zofRedirectError) redirectError = dllFunction<decltype(redirectError)>("zofRedirectError");
    decltype(&zofGuiBoxReport) guiBoxReport = dllFunction<decltype(guiBoxReport)>("zofGuiBoxReport");
    decltype(&zofCreateImageHeader) create = dllFunction<decltype(create)>("zofCreateImageHeader");
    decltype(&zofAllocateImage) allocate = dllFunction<decltype(allocate)>("zofAllocateImage");
    decltype(&zofAllocateImageFP) allocateFP = dllFunction<decltype(allocateFP)>("zofAllocateImageFP");
    decltype(&zofDeallocate) release = dllFunction<decltype(release)>("zofDeallocate");
    decltype(&zofCreateROI) createRoi = dllFunction<decltype(createRoi)>("zofCreateROI");
    decltype(&zofCloneImage) clone = dllFunction<decltype(clone)>("zofCloneImage");
    decltype(&zofSetBorderMode) border = dllFunction<decltype(border)>("zofSetBorderMode");
    decltype(&zofCopy) copy = dllFunction<decltype(copy)>("zofCopy");
    decltype(&zofSetFP) setFP = dllFunction<decltype(setFP)>("zofSetFP");
    decltype(&zofBlur) blur = dllFunction<decltype(blur)>("zofBlur");
};

// Needs a process in which nothing has loaded the library yet: ctest runs
// this suite alone in a process of its own, and the other suites without it.
TEST(DllFirstUse, AThreadStartedBeforeTheLoadGetsAFreshStateOnFirstUse)
{
    std::mutex lock;
    std::condition_variable loaded;
    bool ready = false;
    ZofErrorHandler seen = nullptr, defaultHandler = nullptr;
    // This thread exists before the library is loaded, so the library can get no notice of its
    // start. Its error state has to come up on its first call, which is the redirectError below.
    std::thread early([&] {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers both a spurious wake-up and a notification sent before this thread
        // began to wait.
        loaded.wait(guard, [&] { return ready; });
        // This Api is built only after the wait, so this thread makes no lookup before the main
        // thread has loaded the library.
        seen = Api().redirectError(nullptr);
    });
    Api api; // loads the library
    ASSERT_NE(api.redirectError, nullptr);
    // redirectError returns the handler it replaces, so passing null on a fresh state reads the
    // default one.
    defaultHandler = api.redirectError(nullptr);
    // Set before the other thread is released, so its first query runs while this thread has its
    // own handler. State shared between threads would hand that handler over.
    api.redirectError(api.guiBoxReport);
    {
        // The flag changes under the mutex the waiter holds while testing it, so the change can't
        // fall between its test and its sleep.
        std::lock_guard<std::mutex> guard(lock);
        ready = true;
    }
    loaded.notify_one();
    // The join orders the write of seen before the read below; without it the comparison would be
    // a data race.
    early.join();
    EXPECT_EQ(seen, defaultHandler);
    api.redirectError(nullptr);
}

TEST(Dll, ExportsExactlyThePlainNames)
{
    ASSERT_NE(dllHandle(), nullptr);
    // The sort works on a copy, as kExports is not in alphabetical order. Comparing whole vectors
    // fails on an extra export as well as on a missing one, and needs dllExportNames to give its
    // names sorted.
    std::vector<std::string> expected = kExports;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dllExportNames(), expected);
    // The list comparison covers names only; this checks that each of them also resolves to an
    // address.
    for (const std::string &name : kExports)
        EXPECT_NE(dllSymbol(name.c_str()), nullptr) << name;
}

TEST(Dll, ErrorStateIsPerThread)
{
    Api api;
    ASSERT_NE(api.redirectError, nullptr);
    // The handler a fresh thread starts with is the default one, whatever
    // this thread has installed.
    ZofErrorHandler defaultHandler = api.redirectError(nullptr);
    // Both handler and mode are changed before the second thread starts, so anything it inherited
    // from this thread would show in what it reads.
    api.redirectError(api.guiBoxReport);
    api.setErrMode(ZOF_ErrorModeQuiet);
    ZofErrorHandler seenByOther = nullptr;
    std::thread other([&] { seenByOther = api.redirectError(nullptr); });
    other.join();
    EXPECT_EQ(seenByOther, defaultHandler);
    // The other thread's redirectError(nullptr) must have replaced its own handler only. This call
    // checks that and takes guiBoxReport off this thread again.
    EXPECT_EQ(api.redirectError(nullptr), api.guiBoxReport);
    // Later tests of the same process run on this thread, so the quiet mode must not stay behind.
    api.setErrMode(ZOF_ErrorModeLeaf);
}

TEST(Dll, GuiBoxIsShownAndAnsweredOnTheCallingThread)
{
    Api api;
    if (!dllHasRealMessageBox())
        GTEST_SKIP() << "the shared object's box reads standard input";
    // Set up before the report, because a message box holds its calling thread until somebody
    // answers it.
    BoxAnswerer answerer({kIdNo});
    api.setErrMode(ZOF_ErrorModeLeaf);
    // The status passed in comes back as the result, here -9 and in the quiet thread -5, whether
    // or not a box was shown.
    EXPECT_EQ(api.guiBoxReport(-9, "zofCopy", "Incorrect Image", "zofsce", 61), -9);
    auto shown = answerer.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "ZOF 2.5 Release");
    EXPECT_EQ(shown[0].buttons, 4u);
    EXPECT_NE(shown[0].text.find("In function zofCopy(): [file zofsce, line 61]"), std::string::npos);
    // A thread in quiet mode sees nothing, whatever this thread's mode is.
    std::thread quiet([&] {
        // The mode is set inside the new thread because it counts for the calling thread; this
        // thread stays in leaf mode.
        api.setErrMode(ZOF_ErrorModeQuiet);
        EXPECT_EQ(api.guiBoxReport(-5, "f", "m", "x", 1), -5);
    });
    quiet.join();
    // Still the one box from the first report, so the quiet call added none.
    EXPECT_EQ(answerer.shown().size(), 1u);
}

TEST(Dll, BlurThroughTheExport)
{
    const Api api;
    ASSERT_TRUE(api.create && api.allocate && api.release && api.border && api.blur);

    // All 255 with clamped borders: 25 x 255 x (1/25 in single precision)
    // truncates to 254.
    ZofImage *src = api.create(3, 0, ZOF_DEPTH_8U, "RGB", "BGR", 0, 0, 4, 6, 5, nullptr, nullptr, 0, nullptr);
    ZofImage *dst = api.create(3, 0, ZOF_DEPTH_8U, "RGB", "BGR", 0, 0, 4, 6, 5, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(src && dst);
    api.allocate(src, 1, 255);
    // The destination starts at 0, so a 254 can come only from the blur.
    api.allocate(dst, 1, 0);
    api.border(src, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
    // With a 5 x 5 window anchored at its centre, only pixels (2, 2) and (3, 2) of the 6 x 5 image
    // have their whole window inside it. The others read border samples, so this needs the clamp
    // mode set above.
    api.blur(src, dst, 5, 5, 2, 2);
    // A row holds 6 pixels x 3 channels = 18 samples; rows are reached through widthStep, and
    // padding after the samples is not compared.
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(static_cast<unsigned char>(dst->imageData[y * dst->widthStep + i]), 254) << i << "," << y;
    api.release(src, ZOF_FREE_ALL);
    api.release(dst, ZOF_FREE_ALL);
}

TEST(Dll, ImagesAreCreatedClonedAndReleasedThroughTheExports)
{
    const Api api;
    ASSERT_TRUE(api.create && api.allocate && api.allocateFP && api.release && api.createRoi && api.clone && api.border);

    ZofImage *image = api.create(3, 0, ZOF_DEPTH_8U, "RGB", "BGR", 0, 0, 4, 3, 2,
                             api.createRoi(2, 1, 0, 2, 2), nullptr, 0, nullptr);
    ASSERT_NE(image, nullptr);
    // 4 pixels x 3 channels of one byte give 12, already a multiple of 4, so the row has no
    // padding.
    EXPECT_EQ(image->widthStep, 12);
    // An 8-bit fill keeps the low byte of the value: 0x1234 becomes 0x34.
    api.allocate(image, 1, 0x1234);
    ASSERT_NE(image->imageData, nullptr);
    EXPECT_EQ(static_cast<unsigned char>(image->imageData[5]), 0x34);
    // A border constant is clamped, unlike the fill value: 300 becomes 255, where its low byte
    // would be 44.
    api.border(image, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_TOP, 300);
    EXPECT_EQ(image->borderConsts[0], 255);
    ZofImage *copy = api.clone(image);
    ASSERT_NE(copy, nullptr);
    // Byte 11 is the last of row 0, in pixel 3, while the ROI spans columns 1 and 2. The clone
    // therefore holds pixels outside the ROI too.
    EXPECT_EQ(static_cast<unsigned char>(copy->imageData[11]), 0x34);
    EXPECT_EQ(copy->roi->coi, 2);
    // Both images are released in full, so the clone must own its pixels and its ROI apart from
    // the original's.
    api.release(copy, ZOF_FREE_ALL);
    api.release(image, ZOF_FREE_ALL);

    ZofImage *f = api.create(1, 0, ZOF_DEPTH_32F, "GRAY", "G", 0, 0, 4, 2, 2, nullptr, nullptr, 0,
                         nullptr);
    api.allocateFP(f, 1, 0.25f);
    // Sample 3 is the last of the first row of four, so the fill reached the row's end.
    EXPECT_EQ(reinterpret_cast<float *>(f->imageData)[3], 0.25f);
    api.release(f, ZOF_FREE_ALL);
}

TEST(Dll, CopyAndFillThroughTheExports)
{
    const Api api;
    ASSERT_TRUE(api.create && api.allocateFP && api.release && api.createRoi && api.copy && api.setFP);

    // Fill a 2 x 1 ROI of the source, then copy the whole source into a
    // destination whose ROI starts one pixel in.
    ZofImage *src = api.create(1, 0, ZOF_DEPTH_32F, "GRAY", "G", 0, 0, 4, 3, 2,
                           api.createRoi(0, 1, 1, 2, 1), nullptr, 0, nullptr);
    ZofImage *dst = api.create(1, 0, ZOF_DEPTH_32F, "GRAY", "G", 0, 0, 4, 4, 2,
                           api.createRoi(0, 1, 0, 3, 2), nullptr, 0, nullptr);
    ASSERT_TRUE(src && dst);
    // allocateFP fills the whole image in spite of the ROI, while setFP below writes inside it:
    // s[0] stays 0.5 and the sample at column 1 of row 1 becomes 2.25.
    api.allocateFP(src, 1, 0.5f);
    api.allocateFP(dst, 1, -1.0f);
    api.setFP(src, 2.25f);
    const float *s = reinterpret_cast<const float *>(src->imageData);
    EXPECT_EQ(s[0], 0.5f);
    // widthStep counts bytes, so it is divided by the 4 bytes of a float before indexing.
    EXPECT_EQ(s[src->widthStep / 4 + 1], 2.25f);
    EXPECT_EQ(src->depth, ZOF_DEPTH_32F);
    // Drops the ROI and keeps the pixels, so the copy takes the full 3 x 2 source, the same size
    // as the destination's ROI.
    api.release(src, ZOF_FREE_ROI);
    api.copy(src, dst);
    const float *d = reinterpret_cast<const float *>(dst->imageData);
    const int row = dst->widthStep / 4;
    // Column 0 lies outside the destination's ROI and keeps its -1. Source row 1, which is 0.5,
    // 2.25, 2.25, lands one column to the right.
    const float want[2][4] = {{-1.0f, 0.5f, 0.5f, 0.5f}, {-1.0f, 0.5f, 2.25f, 2.25f}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(d[y * row + x], want[y][x]) << x << "," << y;
    api.release(src, ZOF_FREE_ALL);
    api.release(dst, ZOF_FREE_ALL);
}

} // namespace
