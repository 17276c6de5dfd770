// zofFixedFilter as a host sees it through the library's export.
#include <gtest/gtest.h>

#include <fenv.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"

namespace {

// Fetches the library's functions by name, runs the fixed filter on small one-channel images and
// compares chosen output samples with values worked out by hand. Each pointer takes its type from
// the header's declaration, so signature and calling convention follow the header. The first test
// installs recordReport and reads back what it stored in g_reports; the second changes the
// floating-point rounding mode around one filter call. Both change state that outlives a test, and
// put it back before they end.
struct Api {
    decltype(&zofCreateImageHeader) create = dllFunction<decltype(create)>("zofCreateImageHeader");
    decltype(&zofAllocateImage) allocate = dllFunction<decltype(allocate)>("zofAllocateImage");
    decltype(&zofDeallocate) release = dllFunction<decltype(release)>("zofDeallocate");
    decltype(&zofSetBorderMode) border = dllFunction<decltype(border)>("zofSetBorderMode");
    decltype(&zofRedirectError) redirectError = dllFunction<decltype(redirectError)>("zofRedirectError");
    decltype(&zofSetErrMode) setErrMode = dllFunction<decltype(setErrMode)>("zofSetErrMode");
    decltype(&zofSetErrStatus) setErrStatus = dllFunction<decltype(setErrStatus)>("zofSetErrStatus");
    decltype(&zofFixedFilter) fixedFilter = dllFunction<decltype(fixedFilter)>("zofFixedFilter");
};

std::vector<std::string> g_reports;

// ZOF_STDCALL has to agree with the convention the library uses to call its handler. The three
// texts are appended to a std::string, so none of them may be null.
int ZOF_STDCALL recordReport(int status, const char *func, const char *message, const char *module, int line)
{
    g_reports.push_back(std::to_string(status) + " " + func + " " + message + " " + module + " " +
                        std::to_string(line));
    return status;
}

TEST(DllFixed, FiltersAndReportsThroughTheExport)
{
    const Api api;
    ASSERT_TRUE(api.create && api.allocate && api.release && api.border && api.redirectError && api.fixedFilter);
    ZofImage *src = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 9, 7, nullptr, nullptr, 0, nullptr);
    ZofImage *dst = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 9, 7, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(src && dst);
    api.allocate(src, 1, 0);
    api.allocate(dst, 1, 0);
    // A single 255 on zeros: 255 x 4 / 16 = 63.75, rounded to 64.
    src->imageData[3 * src->widthStep + 4] = static_cast<char>(255);
    EXPECT_EQ(api.fixedFilter(src, dst, ZOF_FIXED_GAUSS_3X3), 0);
    EXPECT_EQ(static_cast<unsigned char>(dst->imageData[3 * dst->widthStep + 4]), 64);
    // The diagonal neighbour has weight 1: 255 / 16 = 15.94, rounded to 16.
    EXPECT_EQ(static_cast<unsigned char>(dst->imageData[2 * dst->widthStep + 3]), 16);

    // A refused type reaches the host's handler and returns its status.
    g_reports.clear();
    api.redirectError(recordReport);
    api.setErrMode(ZOF_ErrorModeParent);
    EXPECT_EQ(api.fixedFilter(src, dst, 11), ZOF_STS_BAD_ARGUMENT);
    // Comparing the whole vector also checks that one refused call gives exactly one report.
    // Wording and line number must match to the letter.
    EXPECT_EQ(g_reports, std::vector<std::string>{"-5 zofFixedFilter Unknow filter. zofnlf 7043"});
    // Status, handler and mode belong to the loaded library, so they would carry over into later
    // tests if left changed.
    api.setErrStatus(0);
    api.redirectError(nullptr);
    api.setErrMode(ZOF_ErrorModeLeaf);
    api.release(src, ZOF_FREE_ALL);
    api.release(dst, ZOF_FREE_ALL);
}

TEST(DllFixed, TheHostsRoundingModeIsKept)
{
    const Api api;
    ASSERT_TRUE(api.create && api.allocate && api.fixedFilter);
    ZofImage *src = api.create(1, 0, static_cast<int>(ZOF_DEPTH_32S), "GRAY", "G", 0, 0, 4, 8, 6, nullptr, nullptr,
                               0, nullptr);
    ZofImage *dst = api.create(1, 0, static_cast<int>(ZOF_DEPTH_32S), "GRAY", "G", 0, 0, 4, 8, 6, nullptr, nullptr,
                               0, nullptr);
    ASSERT_TRUE(src && dst);
    api.allocate(src, 1, 0);
    api.allocate(dst, 1, 0);
    // A single 6: 1.5 rounds to 2 even when the host truncates.
    const int32_t six = 6;
    // The offset counts bytes: row 2, then three 4-byte samples.
    memcpy(src->imageData + 2 * src->widthStep + 3 * 4, &six, 4);
    const int entry = fegetround();
    ASSERT_EQ(fesetround(FE_TOWARDZERO), 0);
    EXPECT_EQ(api.fixedFilter(src, dst, ZOF_FIXED_GAUSS_3X3), 0);
    // The filter may round as it likes inside, but must hand the caller's mode back.
    EXPECT_EQ(fegetround(), FE_TOWARDZERO);
    // The checks above are EXPECTs, so a failure there still reaches this restore.
    fesetround(entry);
    int32_t centre;
    memcpy(&centre, dst->imageData + 2 * dst->widthStep + 3 * 4, 4);
    // Truncation would give 1 here.
    EXPECT_EQ(centre, 2);
    api.release(src, ZOF_FREE_ALL);
    api.release(dst, ZOF_FREE_ALL);
}

} // namespace
