/*
 * Checks that progress reports go to the installed callbacks and nowhere else. Without a callback
 * a value report returns 0; with one, it returns what the callback returns.
 */
#include "foundation/Progress.h"

#include <gtest/gtest.h>

TEST(Progress, ReportsReachTheInstalledCallbacksOnly)
{
    EXPECT_EQ(ReportProgress(PROGRESS_SET_POS, 5), 0); // none installed: nothing happens
    ReportProgressText(PROGRESS_TEXT_MAIN, CString("ignored"));

    std::vector<std::pair<int, int>> values;
    std::vector<std::string> texts;
    // The answer 42 is unlike the 0 given without a callback, so the check below proves that it is
    // passed through.
    SetProgressValueCallback([&](ProgressMsg m, int v) {
        values.emplace_back(m, v);
        return 42;
    });
    SetProgressTextCallback([&](ProgressMsg, const CString& t) { texts.push_back(t.ToUtf8()); });
    EXPECT_EQ(ReportProgress(PROGRESS_OPEN_CAD_LOAD, 100), 42);
    ReportProgressText(PROGRESS_TEXT_DETAIL, CString("1/2 bytes"));
    // Both callbacks refer to local vectors and must be gone before the test ends.
    SetProgressValueCallback(nullptr);
    SetProgressTextCallback(nullptr);
    EXPECT_EQ(ReportProgress(PROGRESS_CLOSE, 0), 0);

    // Only the report made while the callback was installed is recorded; those before and after it
    // are absent.
    EXPECT_EQ(values, (std::vector<std::pair<int, int>>{{13, 100}}));
    EXPECT_EQ(texts, std::vector<std::string>{"1/2 bytes"});
}
