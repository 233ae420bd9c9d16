/*
 * Checks the model behind the progress window: how ReportProgress and ReportProgressText change
 * its state, and when a view gets to see that state. The fixture installs the model as receiver of
 * the reports and attaches a view that records each state it is given. Reports from the UI thread
 * are applied to the view at once, while those from a worker wait for RunIdleProcessing and arrive
 * as one update. The return value says whether a message was handled, 1 or 0.
 */
#include "foundation/ProgressModel.h"
#include "foundation/OutputRouting.h"
#include "foundation/events/IdleProcessing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct SRecordingView : IProgressView {
    std::vector<SProgressState> shown;
    void ApplyProgress(const SProgressState& state) override { shown.push_back(state); }
};

class ProgressModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThread();
        // Runs tasks left by earlier tests before the view is attached, so they cannot add to its
        // record.
        RunIdleProcessing();
        m_model->SetView(&m_view);
        CProgressModel::Install(m_model);
    }
    void TearDown() override
    {
        // The order matters: first no new report can reach the model, then the view is detached,
        // and only then are waiting tasks run, which therefore find no view to call.
        CProgressModel::Uninstall();
        m_model->SetView(nullptr);
        RunIdleProcessing();
    }
    std::shared_ptr<CProgressModel> m_model = std::make_shared<CProgressModel>();
    SRecordingView m_view;
};

TEST_F(ProgressModel, ValueMessagesFollowTheWindowRules)
{
    // The end while no window exists: handled, nothing created.
    EXPECT_EQ(ReportProgress(PROGRESS_END, 0), 1);
    EXPECT_FALSE(m_model->State().exists);
    EXPECT_TRUE(m_view.shown.empty());

    // Any other message creates the window first: hidden, "Main" / "Desc", 0-100.
    EXPECT_EQ(ReportProgress(PROGRESS_SET_POS, 7), 1);
    SProgressState s = m_model->State();
    EXPECT_TRUE(s.exists);
    EXPECT_FALSE(s.visible);
    EXPECT_FALSE(s.cancelEnabled);
    EXPECT_EQ(s.title, CString(u"Main"));
    EXPECT_EQ(s.description, CString(u"Desc"));
    EXPECT_EQ(s.upper, 100);
    EXPECT_EQ(s.position, 7);

    EXPECT_EQ(ReportProgress(PROGRESS_SET_UPPER, 40), 1);
    // PROGRESS_SET_UPPER sets only one end of the range, and the next message moves the position
    // to that new end, 40.
    EXPECT_EQ(m_model->State().lower, 0); // the lower bound stays
    EXPECT_EQ(m_model->State().upper, 40);
    EXPECT_EQ(ReportProgress(PROGRESS_POS_TO_UPPER, 0), 1);
    EXPECT_EQ(m_model->State().position, 40);
    EXPECT_EQ(ReportProgress(PROGRESS_SHOW, 0), 1);
    EXPECT_TRUE(m_model->State().visible);
    EXPECT_EQ(ReportProgress(PROGRESS_HIDE, 0), 1);
    EXPECT_FALSE(m_model->State().visible);

    // Unknown messages are not handled (11 included).
    EXPECT_EQ(ReportProgress(static_cast<ProgressMsg>(11), 0), 0);
    EXPECT_EQ(ReportProgress(static_cast<ProgressMsg>(16), 0), 0);

    EXPECT_EQ(ReportProgress(PROGRESS_END, 0), 1);
    EXPECT_FALSE(m_model->State().exists);
    // Reports on the UI thread reach the window at once.
    ASSERT_FALSE(m_view.shown.empty());
    // The last state shown says that the window no longer exists, so the view learns of the end as
    // well.
    EXPECT_FALSE(m_view.shown.back().exists);
}

TEST_F(ProgressModel, PresetsSetTheirTextsAndShowTheWindow)
{
    // The value that comes with a preset becomes the upper bound of the range, here 250.
    EXPECT_EQ(ReportProgress(PROGRESS_LOAD_CAD, 250), 1);
    SProgressState s = m_model->State();
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.title, CString(u"Loading CAD geometry ..."));
    EXPECT_EQ(s.description, CString(u"Analyzing file"));
    EXPECT_EQ(s.lower, 0);
    EXPECT_EQ(s.upper, 250);

    ReportProgress(PROGRESS_SET_POS, 90);
    EXPECT_EQ(ReportProgress(PROGRESS_SCAN_PROJECTS, 0), 1);
    EXPECT_EQ(m_model->State().position, 0); // value 0 resets the position
    // A preset with value 0 changes the texts and the position but keeps the bound of 250 from the
    // preset before it.
    EXPECT_EQ(m_model->State().upper, 250);
    EXPECT_EQ(m_model->State().title, CString(u"Scan existing Tolmir projects ..."));
}

TEST_F(ProgressModel, TextsAreHandledOnlyByAVisibleWindow)
{
    EXPECT_EQ(ReportProgressText(PROGRESS_TITLE, u"no window"), 0);
    ReportProgress(PROGRESS_SET_POS, 0); // created, hidden
    // Existing is not enough: the window was created hidden by the message above, so the text is
    // refused and the description stays as it was.
    EXPECT_EQ(ReportProgressText(PROGRESS_DESCRIPTION, u"hidden"), 0);
    EXPECT_EQ(m_model->State().description, CString(u"Desc"));
    ReportProgress(PROGRESS_SHOW, 0);
    EXPECT_EQ(ReportProgressText(PROGRESS_TITLE, u"T"), 1);
    EXPECT_EQ(ReportProgressText(PROGRESS_DESCRIPTION, u"D"), 1);
    EXPECT_EQ(ReportProgressText(PROGRESS_LABEL2, u"L"), 1);
    // A value message is not a text message, so it is refused although the window is visible.
    EXPECT_EQ(ReportProgressText(PROGRESS_SET_POS, u"x"), 0);
    const SProgressState s = m_model->State();
    EXPECT_EQ(s.title, CString(u"T"));
    EXPECT_EQ(s.description, CString(u"D"));
    EXPECT_EQ(s.label2, CString(u"L"));
}

TEST_F(ProgressModel, WorkerReportsReachTheViewOnTheUIThreadCoalesced)
{
    ReportProgress(PROGRESS_LOAD_CAD, 1000);
    // Forgets the state shown for the preset, which was reported on the UI thread, so that only
    // the worker's updates are counted.
    m_view.shown.clear();
    std::thread worker([] {
        for (int i = 1; i <= 1000; ++i)
            ReportProgress(PROGRESS_SET_POS, i);
        ReportProgressText(PROGRESS_LABEL2, u"done");
    });
    // After the join all 1001 reports have been made, which makes the single update below certain
    // to hold the last position and the text.
    worker.join();
    EXPECT_TRUE(m_view.shown.empty()); // nothing touched the window off the UI thread
    RunIdleProcessing();
    ASSERT_EQ(m_view.shown.size(), 1u); // one pending task for all reports
    EXPECT_EQ(m_view.shown[0].position, 1000);
    EXPECT_EQ(m_view.shown[0].label2, CString(u"done"));
}

TEST_F(ProgressModel, ShownPositionStaysInTheRange)
{
    SProgressState s;
    s.lower = 10;
    s.upper = 20;
    // The range is 10 to 20: 5 is raised to 10, 15 stays, and 25 is lowered to 20.
    for (auto [position, shown] : {std::pair{5, 10}, {15, 15}, {25, 20}}) {
        s.position = position;
        EXPECT_EQ(s.ShownPosition(), shown) << position;
    }
    // The position is still 25 from the loop. With the bounds crossed, 10 and 5, the lower bound
    // wins.
    s.upper = 5; // an upper bound below the lower one
    EXPECT_EQ(s.ShownPosition(), 10);
}

TEST(Progress, WithoutCallbacksNothingIsHandled)
{
    // Makes the test independent of what ran before it, since the callbacks are shared by the
    // process.
    CProgressModel::Uninstall();
    EXPECT_EQ(ReportProgress(PROGRESS_SHOW, 0), 0);
    EXPECT_EQ(ReportProgressText(PROGRESS_TITLE, u"x"), 0);
}

} // namespace
