#include "app/core/ApplicationLook.h"
#include "app/core/CadUI.h"
#include "app/core/MainFrameLayout.h"
#include "app/core/OutputLines.h"
#include "app/core/WindowPlacement.h"
#include "foundation/events/CEventManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CTestPage : public CSelectedObject {
public:
    explicit CTestPage(std::atomic<std::int64_t>* stamp) : m_stamp(stamp) {}
    std::atomic<std::int64_t>* GetDocumentChangeStamp() override { return m_stamp; }
    bool OnSelectedRowChanged(CPropertyItem*, CPropertyItem*) override { return rowAnswer; }
    bool PreTranslateKeyDown(std::int32_t key, std::uint32_t) override { return key == 'X'; }
    bool rowAnswer = false;

private:
    std::atomic<std::int64_t>* m_stamp;
};

class CTestCadUI : public CCadUI {
public:
    CPropertiesWnd* GetPropertiesWnd() override { return nullptr; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    std::vector<std::int32_t> updates;

protected:
    void UpdateAllDocumentViews(std::int32_t hint) override { updates.push_back(hint); }
};

TEST(CadUI, PropertyEditStampsTheDocumentAndUpdatesOnlyForANonZeroHint)
{
    CTestCadUI ui;
    ui.OnDocumentDataChanged(128); // no page: nothing
    EXPECT_TRUE(ui.updates.empty());

    std::atomic<std::int64_t> stamp{0};
    ui.SetSelectedObject(std::make_unique<CTestPage>(&stamp));
    ui.OnDocumentDataChanged(0);
    EXPECT_GT(stamp.load(), 0);
    EXPECT_TRUE(ui.updates.empty());
    ui.OnDocumentDataChanged(128);
    EXPECT_EQ(ui.updates, std::vector<std::int32_t>{128});

    // A page of the global settings stamps nothing but still updates.
    ui.SetSelectedObject(std::make_unique<CTestPage>(nullptr));
    ui.OnDocumentDataChanged(512);
    EXPECT_EQ(ui.updates, (std::vector<std::int32_t>{128, 512}));
}

TEST(CadUI, SelectionSendsTheEventAndRowChangesAskThePage)
{
    CTestCadUI ui;
    std::vector<CSelectedObject*> seen;
    CEventHandlerToken token(CEventManager::AddHandler<CSelectionEvent>(
        [&seen](CSelectionEvent* e) { seen.push_back(e->m_pCurrent); }));
    auto page = std::make_unique<CTestPage>(nullptr);
    CTestPage* raw = page.get();
    ui.SetSelectedObject(std::move(page));
    ui.SetSelectedObject(nullptr);
    EXPECT_EQ(seen, (std::vector<CSelectedObject*>{raw, nullptr}));

    auto* rows = reinterpret_cast<CPropertyItem*>(&seen);
    ui.SetSelectedObject(std::make_unique<CTestPage>(nullptr));
    ui.OnPropertySelectionChanged(rows, nullptr);
    EXPECT_TRUE(ui.updates.empty()); // the page answered false
    static_cast<CTestPage*>(ui.GetSelectedObject())->rowAnswer = true;
    ui.OnPropertySelectionChanged(rows, rows); // the same row: not asked
    EXPECT_TRUE(ui.updates.empty());
    ui.OnPropertySelectionChanged(rows, nullptr);
    EXPECT_EQ(ui.updates, std::vector<std::int32_t>{128});

    EXPECT_TRUE(ui.PreTranslateKeyDown('X', 0));
    EXPECT_FALSE(ui.PreTranslateKeyDown('Y', 0));
    ui.SetSelectedObject(nullptr);
    EXPECT_FALSE(ui.PreTranslateKeyDown('X', 0));
}

TEST(FrameModel, StoredLooksOutsideTheMenuBecomeTheDefault)
{
    for (std::int32_t look : {0, 20599, 20611, -20605})
        EXPECT_EQ(NormalizeApplicationLook(look), 20605) << look;
    for (std::int32_t look = 20600; look <= 20610; ++look) {
        EXPECT_EQ(NormalizeApplicationLook(look), look);
        EXPECT_EQ(GetApplicationLook(look).command, look);
    }
}

TEST(FrameModel, SizePresetsGiveTheSizesTheirLabelsSay)
{
    const std::vector<std::pair<std::int32_t, std::pair<int, int>>> expected = {
        {2921, {1024, 768}}, {2922, {1366, 768}}, {2923, {1920, 1080}}, {2924, {2560, 1440}}};
    ASSERT_EQ(WindowSizePresets().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(WindowSizePresets()[i].command, expected[i].first);
        EXPECT_EQ(WindowSizePresets()[i].width, expected[i].second.first);
        EXPECT_EQ(WindowSizePresets()[i].height, expected[i].second.second);
    }
}

TEST(FrameModel, OutputLinesCopyAllInOrder)
{
    COutputLines lines;
    EXPECT_EQ(lines.CopyText(), "");
    EXPECT_EQ(lines.Add(u"Stra\u00dfe"), 0u);
    EXPECT_EQ(lines.Add(u"\u4e2d"), 1u);
    EXPECT_EQ(lines.CopyText(), "Stra\xC3\x9F" "e\n\xE4\xB8\xAD\n");
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0u);
}

TEST(FrameModel, StoredPlacementIsUsedOnlyWhenItIsSoundAndReachable)
{
    EXPECT_FALSE(ParseWindowPlacement(""));
    EXPECT_FALSE(ParseWindowPlacement("10 10 800"));
    EXPECT_FALSE(ParseWindowPlacement("10 10 800 600 2"));
    EXPECT_FALSE(ParseWindowPlacement("10 10 80 600 0"));
    EXPECT_FALSE(ParseWindowPlacement("10 10 800 600 0 x"));
    EXPECT_FALSE(ParseWindowPlacement("10 10 99999999999 600 0"));
    const auto placement = ParseWindowPlacement(FormatWindowPlacement({{-5, 20, 800, 600}, true}));
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->rect.x, -5);
    EXPECT_EQ(placement->rect.height, 600);
    EXPECT_TRUE(placement->maximized);

    const SWindowRect displays[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    EXPECT_TRUE(IsPlacementReachable({100, 100, 800, 600}, displays));
    EXPECT_TRUE(IsPlacementReachable({2500, 900, 800, 600}, displays)); // on the second display
    EXPECT_FALSE(IsPlacementReachable({3300, 100, 800, 600}, displays)); // right of both
    EXPECT_FALSE(IsPlacementReachable({100, -500, 800, 400}, displays)); // title bar above
    EXPECT_FALSE(IsPlacementReachable({-760, 100, 800, 600}, displays)); // only 40 pixels show
}

} // namespace
