// The runtime library as a host sees it: its exports under plain names and
// its per-thread error state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"
#include "support/box_answer.h"

namespace {

// Every export built so far.
const std::vector<std::string> kExports = {
    "zofDeleteROI",
    "zofGuiBoxReport",
    "zofRedirectError",
    "zofSetErrMode",
    "zofSetErrStatus",
};

using SetErrStatusFn = void(ZOF_STDCALL *)(int);
using SetErrModeFn = void(ZOF_STDCALL *)(int);
using RedirectErrorFn = ZofErrorHandler(ZOF_STDCALL *)(ZofErrorHandler);
using GuiBoxReportFn = int(ZOF_STDCALL *)(int, const char *, const char *, const char *, int);

struct Api {
    SetErrStatusFn setErrStatus = dllFunction<SetErrStatusFn>("zofSetErrStatus");
    SetErrModeFn setErrMode = dllFunction<SetErrModeFn>("zofSetErrMode");
    RedirectErrorFn redirectError = dllFunction<RedirectErrorFn>("zofRedirectError");
    GuiBoxReportFn guiBoxReport = dllFunction<GuiBoxReportFn>("zofGuiBoxReport");
};

TEST(Dll, ExportsExactlyThePlainNames)
{
    ASSERT_NE(dllHandle(), nullptr);
    std::vector<std::string> expected = kExports;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dllExportNames(), expected);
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
    api.redirectError(api.guiBoxReport);
    api.setErrMode(ZOF_ErrorModeQuiet);
    ZofErrorHandler seenByOther = nullptr;
    std::thread other([&] { seenByOther = api.redirectError(nullptr); });
    other.join();
    EXPECT_EQ(seenByOther, defaultHandler);
    EXPECT_EQ(api.redirectError(nullptr), api.guiBoxReport);
    api.setErrMode(ZOF_ErrorModeLeaf);
}

TEST(Dll, GuiBoxIsShownAndAnsweredOnTheCallingThread)
{
    Api api;
    if (!dllHasRealMessageBox())
        GTEST_SKIP() << "the shared object's box reads standard input";
    BoxAnswerer answerer({kIdNo});
    api.setErrMode(ZOF_ErrorModeLeaf);
    EXPECT_EQ(api.guiBoxReport(-9, "zofCopy", "Incorrect Image", "zofsce", 61), -9);
    auto shown = answerer.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "ZOF 2.5 Release");
    EXPECT_EQ(shown[0].buttons, 4u);
    EXPECT_NE(shown[0].text.find("In function zofCopy(): [file zofsce, line 61]"), std::string::npos);
    // A thread in quiet mode sees nothing, whatever this thread's mode is.
    std::thread quiet([&] {
        api.setErrMode(ZOF_ErrorModeQuiet);
        EXPECT_EQ(api.guiBoxReport(-5, "f", "m", "x", 1), -5);
    });
    quiet.join();
    EXPECT_EQ(answerer.shown().size(), 1u);
}

} // namespace
