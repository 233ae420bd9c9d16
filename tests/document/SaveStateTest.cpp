// A save holds one state of the project: the records the user edited last and the curves the
// rebuild derives from them, never the records of one state beside the curves of the one
// before; and a project opened and saved again keeps its bytes.

#include "DocFixtures.h"

#include "massdist/Massenverteilung.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"

#include <algorithm>
#include <thread>

using namespace doctest;

namespace {

struct SState {
    double stockSize = 0.0;
    std::vector<CPoint2D> finished; // the finished product's curve
    std::size_t curves = 0;
};

SState StateOf(CTolmirDoc& doc)
{
    CCPOwnerLock lock(&doc);
    SState s;
    s.stockSize = lock.GetPlan()->GetStock()->GetData().size;
    const CMasListArray& curves = doc.GetMassenverteilung()->Curves();
    s.curves = std::size_t(curves.GetSize());
    for (std::int64_t i = 0; i < curves.GetSize(); ++i)
        if (curves[i].GetProperties().nType == MDTYPE_FINISHED)
            s.finished = curves[i].GetPoints().Points();
    return s;
}

// What a file holds, read without a rebuild thread (nothing is derived after the read).
SState ReadState(const std::filesystem::path& path)
{
    CTestDoc reader;
    reader.SetBuildOnRead(false);
    CArchive ar(path, CArchive::load);
    reader.Serialize(ar);
    return StateOf(reader);
}

// Waits for the rebuild thread to take up the change (bounded by its pass, not by a time).
void WaitForRebuild(CTolmirDoc& doc)
{
    for (;;) {
        {
            CCPOwnerLock lock(&doc);
            if (lock.GetPlan()->GetDirty() == 0)
                return;
        }
        std::this_thread::yield();
    }
}

// The raw-material page's "+" on the diameter: the stock's size a step larger, under the lock.
void GrowStock(CTolmirDoc& doc, double step)
{
    {
        CCPOwnerLock lock(&doc);
        CAusgangsmaterial& stock = *lock.GetPlan()->GetStock();
        SRMData d = stock.GetData();
        d.size += step;
        ASSERT_EQ(stock.SetData(d), 1);
    }
    doc.Touch();
}

struct SaveState : ::testing::Test {
    SShellScope shell;
    STempFolder folder;
    void TearDown() override { Idle(); }
    std::filesystem::path Path(const char* name) const { return folder.path / name; }
};

} // namespace

TEST_F(SaveState, ASaveRightAfterAnEditHoldsTheCurvesOfTheEditedRecords)
{
    CTestDoc doc;
    doc.planCurves = true; // the plan's curves, derived by the rebuild (no 3D builds)
    ASSERT_TRUE(doc.OnNewDocument());
    WaitForRebuild(doc);
    const SState before = StateOf(doc);
    ASSERT_GE(before.finished.size(), 2u);

    GrowStock(doc, 0.1);
    ASSERT_TRUE(doc.OnSaveDocument(Path("edited.prj"))) << doc.GetLastError().ToUtf8(); // at once
    const SState saved = ReadState(Path("edited.prj"));
    WaitForRebuild(doc);
    const SState shown = StateOf(doc);

    EXPECT_DOUBLE_EQ(saved.stockSize, before.stockSize + 0.1);
    ASSERT_NE(shown.finished, before.finished) << "the edit changes the finished product's curve";
    EXPECT_EQ(saved.finished, shown.finished) << "the file holds the curve the window shows";
    EXPECT_EQ(saved.curves, shown.curves);
    // The larger stock gives the larger curve, about by the ratio of the areas (0.4 % here; the
    // lofted sides add a little).
    const double ratio = (before.stockSize + 0.1) * (before.stockSize + 0.1) / (before.stockSize * before.stockSize);
    EXPECT_NEAR(saved.finished.front().y / before.finished.front().y, ratio, 1e-4);
}

TEST_F(SaveState, OpenSaveOpenSaveKeepsTheBytesButTheSaveTime)
{
    {
        CTestDoc doc;
        doc.planCurves = true;
        ASSERT_TRUE(doc.OnNewDocument());
        WaitForRebuild(doc);
        GrowStock(doc, 0.1);
        ASSERT_TRUE(doc.OnSaveDocument(Path("a.prj")));
        doc.OnCloseDocument();
    }
    const auto reopenAndSave = [this](const char* from, const char* to) {
        CTestDoc doc;
        doc.planCurves = true;
        doc.SetBuildOnRead(false);
        ASSERT_TRUE(doc.OnOpenDocument(Path(from))) << doc.GetLastError().ToUtf8();
        ASSERT_TRUE(doc.OnSaveDocument(Path(to))) << doc.GetLastError().ToUtf8();
        // Save As too, once the rebuild thread has taken its look.
        WaitForRebuild(doc);
        ASSERT_TRUE(doc.OnSaveDocument(Path("as.prj")));
        EXPECT_EQ(WithoutSaveTime(Bytes(Path("as.prj"))), WithoutSaveTime(Bytes(Path(to)))) << to;
        doc.OnCloseDocument();
    };
    reopenAndSave("a.prj", "b.prj");
    reopenAndSave("b.prj", "c.prj");
    const std::vector<std::uint8_t> a = WithoutSaveTime(Bytes(Path("a.prj")));
    EXPECT_EQ(WithoutSaveTime(Bytes(Path("b.prj"))), a);
    EXPECT_EQ(WithoutSaveTime(Bytes(Path("c.prj"))), a);
}
