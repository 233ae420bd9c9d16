#include "inspector/CadUI.h"
#include "foundation/events/CEventManager.h"

#include <gtest/gtest.h>

#include <memory>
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

} // namespace
