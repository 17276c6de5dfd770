// The per-thread error state and the reporter.
#include <gtest/gtest.h>

#include <thread>

#include "support/common/report_log.h"
#include "zoferr.h"

namespace {

// Records the reports that one thread's error handler receives and checks them against the status,
// mode and handler each thread keeps. In the fixture's tests ownReportError hands its arguments to
// countingHandler, which appends them to t_calls and returns t_answer, so a test sets t_answer
// first and then compares both the result and the record. The thread's state outlives a test, so
// SetUp and TearDown put it back on either side.
struct Call {
    int status;
    std::string func, message, module;
    int line;
};
// The handler runs on the thread that reports, so per-thread storage keeps the record free of
// locks and of other threads' calls.
thread_local std::vector<Call> t_calls;
thread_local int t_answer = 0;

int ZOF_STDCALL countingHandler(int status, const char *func, const char *message,
                                const char *module, int line)
{
    // The texts are copied into strings, so the record doesn't depend on the caller's pointers; a
    // null text would be undefined behaviour here.
    t_calls.push_back({status, func, message, module, line});
    return t_answer;
}

class ErrorState : public ::testing::Test {
protected:
    void SetUp() override
    {
        t_calls.clear();
        t_answer = 0;
        zofSetErrMode(ZOF_ErrorModeParent);
        zofRedirectError(countingHandler);
        zofSetErrStatus(0);
    }
    void TearDown() override
    {
        zofRedirectError(nullptr);
        zofSetErrMode(ZOF_ErrorModeLeaf);
        zofSetErrStatus(0);
    }
};

TEST_F(ErrorState, ZeroStatusIsStoredWithoutCallingTheHandler)
{
    // A nonzero start makes the 0 read back below proof of a store.
    zofSetErrStatus(-5);
    EXPECT_EQ(ownReportError(0, "f", "m", "mod", 1), 0);
    EXPECT_EQ(ownGetErrStatus(), 0);
    EXPECT_TRUE(t_calls.empty());
}

TEST_F(ErrorState, BacktraceAndAutotraceReachTheHandlerButKeepTheStatus)
{
    for (int status : {-1, -8}) {
        t_calls.clear();
        // Put back on each round, so that a stored -1 or -8 would show up against -5.
        zofSetErrStatus(-5);
        t_answer = 42;
        EXPECT_EQ(ownReportError(status, "zofCopy", "", "zofsce", 99), 42);
        EXPECT_EQ(ownGetErrStatus(), -5);
        ASSERT_EQ(t_calls.size(), 1u);
        EXPECT_EQ(t_calls[0].status, status);
        EXPECT_EQ(t_calls[0].func, "zofCopy");
        EXPECT_EQ(t_calls[0].module, "zofsce");
        EXPECT_EQ(t_calls[0].line, 99);
    }
}

TEST_F(ErrorState, OtherStatusesAreStoredThenPassedOnWithTheHandlersResult)
{
    for (int status : {-5, -125, 3, -1000}) {
        t_calls.clear();
        t_answer = -77;
        EXPECT_EQ(ownReportError(status, "fn", "msg", "file", 12), -77);
        EXPECT_EQ(ownGetErrStatus(), status);
        ASSERT_EQ(t_calls.size(), 1u);
        EXPECT_EQ(t_calls[0].status, status);
        EXPECT_EQ(t_calls[0].message, "msg");
    }
}

TEST_F(ErrorState, RedirectReturnsThePreviousHandlerAndNullMeansTheDefault)
{
    // The first call takes out countingHandler; the second then shows that null was turned into
    // ownDefaultReport and not kept as null.
    ZofErrorHandler previous = zofRedirectError(nullptr);
    EXPECT_EQ(previous, &countingHandler);
    EXPECT_EQ(zofRedirectError(nullptr), &ownDefaultReport);
    EXPECT_EQ(zofRedirectError(countingHandler), &ownDefaultReport);
}

TEST_F(ErrorState, ModeIsStoredUncheckedAndTheDefaultHandlerThenReturnsTheStatus)
{
    zofRedirectError(nullptr);
    zofSetErrMode(7);
    EXPECT_EQ(ownGetErrMode(), 7);
    EXPECT_EQ(ownReportError(-5, "fn", "msg", "file", 1), -5);
    EXPECT_EQ(ownGetErrStatus(), -5);
    zofSetErrMode(ZOF_ErrorModeQuiet);
    EXPECT_EQ(ownReportError(-9, "fn", "msg", "file", 1), -9);
}

TEST(ErrorStateDeath, DefaultHandlerInLeafModeEndsTheProcessWithCodeOne)
{
    // This style runs the test binary afresh for the child, so the statement sets its own handler
    // and mode.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zofRedirectError(nullptr);
            zofSetErrMode(ZOF_ErrorModeLeaf);
            ownReportError(-5, "fn", "msg", "file", 1);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(ErrorState, EachThreadHasItsOwnFreshState)
{
    zofSetErrStatus(-5);
    zofSetErrMode(ZOF_ErrorModeQuiet);
    // These start unlike the expected results, so values the thread failed to write would be
    // noticed.
    int status = 1, mode = 1;
    ZofErrorHandler handler = nullptr;
    std::thread other([&] {
        status = ownGetErrStatus();
        mode = ownGetErrMode();
        handler = zofRedirectError(nullptr);
        zofSetErrStatus(-9);
    });
    // The join orders the thread's writes before the reads below.
    other.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mode, ZOF_ErrorModeLeaf);
    EXPECT_EQ(handler, &ownDefaultReport);
    EXPECT_EQ(ownGetErrStatus(), -5);
    EXPECT_EQ(ownGetErrMode(), ZOF_ErrorModeQuiet);
}

TEST(ThreadContext, InitLeavesANullContextAlone)
{
    EXPECT_EQ(ownInitThreadContext(nullptr), nullptr);
    ZofThreadContext context{-3, 9, nullptr};
    EXPECT_EQ(ownInitThreadContext(&context), &context);
    EXPECT_EQ(context.errStatus, 0);
    EXPECT_EQ(context.errMode, ZOF_ErrorModeLeaf);
    EXPECT_EQ(context.errHandler, &ownDefaultReport);
}

} // namespace
