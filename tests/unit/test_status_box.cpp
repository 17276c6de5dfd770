// Status texts and the message-box handler.
#include <gtest/gtest.h>

#include <map>

#include "support/box_answer.h"
#include "support/common/report_log.h"
#include "zoferr.h"

namespace {

// Pins down what a user sees when an error is reported: the text for each status code, the version
// strings, and the message box with its caption, buttons and wording. The table holds the expected
// texts, and a code absent from it must give the unknown-code text. The box tests queue answers in
// a BoxAnswerer, set the error mode, call the handler directly or through the reporter, and then
// compare the boxes recorded. The mode, the installed handler and the stored status are shared by
// the whole process, so tests put them back.
const std::map<int, std::string> kTexts = {
    {0, "No Error"},
    {-1, "Backtrace"},
    {-3, "Internal error (bad state)"},
    {-4, "Insufficient memory"},
    {-5, "Bad argument"},
    {-6, "Unsupported function"},
    {-7, "Iteration convergence failed"},
    {-8, "Autotrace call"},
    {-9, "Null pointer to an image header"},
    {-10, "Incorrect image size"},
    {-11, "Incorrect offset of ROI of the image"},
    {-12, "Image must be tiled or must have nonzero data pointer"},
    {-13, "Incorrect widthStep of the image"},
    {-14, "Incorrect Color model or channel sequence of the image"},
    {-15, "Incorrect number of channels in the image"},
    {-16, "Number of channels for 1U depth image must be one"},
    {-17, "Incorrect depth value in the image header"},
    {-18, "Incorrect alpha channel number in the image header"},
    {-19, "Incorrect data order value in the image header"},
    {-20, "Incorrect data origin value in the image header"},
    {-21, "Incorrect data alignment value in the image header"},
    {-22, "Null pointer to callback function"},
    {-23, "Incorrect size of the tile"},
    {-24, "Incorrect COI of the image"},
    {-25, "Incorrect size of ROI in the image header"},
    {-26, "Mask image is taled"},
    {-27, "Null pointer"},
    {-28, "Incorrect vector length"},
    {-29, "Incorrect filter structure content"},
    {-30, "Incorrect transform kernel content"},
    {-31, "Incorrect filter ofset value"},
    {-110, "Mask. Incorrect image size"},
    {-111, "Mask. Incorrect offset of ROI of the image"},
    {-112, "Mask. Image must be tiled or must have nonzero data pointer"},
    {-113, "Mask. Incorrect widthStep of the image"},
    {-114, "Mask. Incorrect Color model or channel sequence of the image"},
    {-115, "Mask. Incorrect number of channels in the image"},
    {-116, "Mask. Number of channels for 1U depth image must be one"},
    {-117, "Mask. Incorrect depth value in the image header"},
    {-118, "Mask. Incorrect alpha channel number in the image header"},
    {-119, "Mask. Incorrect data order value in the image header"},
    {-120, "Mask. Incorrect data origin value in the image header"},
    {-121, "Mask. Incorrect data alignment value in the image header"},
    {-124, "Mask. Incorrect COI of the image"},
    {-125, "Mask. Incorrect size of ROI in the image header"},
};

TEST(StatusText, EveryCodeFromMinus130To5)
{
    // The range runs past both ends of the table and over its gaps, so codes such as -2, -32, -122
    // and 5 are checked for the fallback text too.
    for (int code = -130; code <= 5; ++code) {
        auto it = kTexts.find(code);
        const std::string expected = it == kTexts.end() ? "Unknown error or status code" : it->second;
        EXPECT_EQ(ownStatusText(code), expected) << "code " << code;
    }
    // The smallest int, written as a subtraction because 2147483648 does not fit in an int.
    EXPECT_STREQ(ownStatusText(-2147483647 - 1), "Unknown error or status code");
}

TEST(LibVersion, CaptionText)
{
    const ZofLibVersion *v = ownGetLibVersion();
    EXPECT_EQ(v->major, 2);
    EXPECT_EQ(v->minor, 5);
    EXPECT_EQ(v->build, 2);
    // The box caption expected further down, "ZOF 2.5 Release", contains this text, so a version
    // change must update both.
    EXPECT_STREQ(v->versionText, "2.5 Release");
    EXPECT_STREQ(v->versionDetail, "[2.5.2.82, 09/05/2000]");
    EXPECT_STREQ(v->buildDateText, "Sep  7 2000");
}

class GuiBox : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a mode set by one test does not reach the next.
    void TearDown() override { zofSetErrMode(ZOF_ErrorModeLeaf); }
};

TEST_F(GuiBox, QuietModeAndUnknownModesShowNothing)
{
    BoxAnswerer answerer({kIdNo});
    // 5 stands for a mode the handler does not know. In both modes the status must still come back
    // unchanged, although no box appears.
    for (int mode : {ZOF_ErrorModeQuiet, 5}) {
        zofSetErrMode(mode);
        EXPECT_EQ(zofGuiBoxReport(-9, "zofCopy", "Incorrect Image", "zofsce", 61), -9);
    }
    EXPECT_TRUE(answerer.shown().empty());
}

TEST_F(GuiBox, LeafModeAsksYesNoAndNoGoesOn)
{
    BoxAnswerer answerer({kIdNo});
    zofSetErrMode(ZOF_ErrorModeLeaf);
    EXPECT_EQ(zofGuiBoxReport(-9, "zofCopy", "Incorrect Image", "zofsce", 61), -9);
    auto shown = answerer.shown();
    // An ASSERT, because indexing shown[0] is undefined when no box was recorded.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "ZOF 2.5 Release");
    EXPECT_EQ(shown[0].buttons, 4u);
    // The question decides which answer goes on: here it is "Terminate the application?", so No
    // lets the call return, while in parent mode it is "Continue?" and OK does.
    EXPECT_EQ(shown[0].text, "In function zofCopy(): [file zofsce, line 61]\nIncorrect Image\n\n"
                             "Null pointer to an image header\n(status: -9)\n\n"
                             "ErrMode=ZOF_ErrorModeLeaf\n\nTerminate the application?");
}

TEST_F(GuiBox, ParentModeBacktraceShowsCalledFromWithOkCancel)
{
    BoxAnswerer answerer({kIdOk});
    zofSetErrMode(ZOF_ErrorModeParent);
    EXPECT_EQ(zofGuiBoxReport(-1, "zofCopy", "", "zofsce", 120), -1);
    auto shown = answerer.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].buttons, 1u);
    // The message is empty but its line stays, which is why three newlines stand before the status
    // text.
    EXPECT_EQ(shown[0].text, "Called from zofCopy(): [file zofsce, line 120]\n\n\nBacktrace\n"
                             "(status: -1)\n\nErrMode=ZOF_ErrorModeParent\n\nContinue?");
}

TEST_F(GuiBox, MissingArgumentsAreSubstituted)
{
    BoxAnswerer answerer({kIdOk});
    zofSetErrMode(ZOF_ErrorModeParent);
    EXPECT_EQ(zofGuiBoxReport(-8, nullptr, nullptr, nullptr, -4), -8);
    auto shown = answerer.shown();
    ASSERT_EQ(shown.size(), 1u);
    // The null function name becomes <unknown>, the null message and file name become empty text,
    // and the negative line -4 is shown as 0.
    EXPECT_EQ(shown[0].text, "Called from <unknown>(): [file , line 0]\n\n\nAutotrace call\n"
                             "(status: -8)\n\nErrMode=ZOF_ErrorModeParent\n\nContinue?");
}

TEST_F(GuiBox, ThroughTheReporterTheStatusIsStored)
{
    BoxAnswerer answerer({kIdNo});
    // Installs the box as the handler, so that the report below reaches it through ownReportError
    // instead of a direct call.
    zofRedirectError(zofGuiBoxReport);
    zofSetErrMode(ZOF_ErrorModeLeaf);
    EXPECT_EQ(ownReportError(-5, "zofBlur", "nCols <= 0", "zofBlur", 383), -5);
    EXPECT_EQ(ownGetErrStatus(), -5);
    // Put back by hand, since TearDown resets only the mode. The status has to be read before it
    // is set to 0 here.
    zofRedirectError(nullptr);
    zofSetErrStatus(0);
    EXPECT_EQ(answerer.shown().size(), 1u);
}

TEST(GuiBoxDeath, TheTerminatingAnswersEndTheProcess)
{
    // In this style the child process runs the test binary afresh up to the death statement,
    // instead of carrying on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The answerer is created inside the statement, so it lives in the child that shows the box.
    // Yes agrees to terminate, and the process must exit with code 1; if the handler returned
    // instead, the check would fail.
    EXPECT_EXIT(
        {
            BoxAnswerer answerer({kIdYes, kIdOk});
            zofSetErrMode(ZOF_ErrorModeLeaf);
            zofGuiBoxReport(-5, "f", "m", "x", 1);
        },
        ::testing::ExitedWithCode(1), "");
    // The same ending from the opposite question: Cancel declines "Continue?". The mode set here
    // changes only the child, so the parent has nothing to restore.
    EXPECT_EXIT(
        {
            BoxAnswerer answerer({kIdCancel, kIdOk});
            zofSetErrMode(ZOF_ErrorModeParent);
            zofGuiBoxReport(-5, "f", "m", "x", 1);
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
