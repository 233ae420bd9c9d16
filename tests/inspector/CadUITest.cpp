#include "foundation/events/CEventManager.h"
#include "inspector/CadUI.h"
#include "inspector/PropertiesPane.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Records what the switch does to the page, in order.
class CRecordingPage : public CSelectedObject {
public:
    // A null stamp makes GetDocumentChangeStamp return null, which is the case of a page whose
    // edits belong to no document.
    CRecordingPage(Log& log, std::string name, std::uint32_t toolbar = 0, std::atomic<std::int64_t>* stamp = nullptr)
        : m_log(log), m_name(std::move(name)), m_toolbar(toolbar), m_stamp(stamp)
    {
    }
    ~CRecordingPage() override { m_log.push_back(m_name + ".destroyed"); }

    void SetObject(void* object) override
    {
        // The base stores the object; nothing in this class sets m_pObject, which the first test
        // reads back.
        CSelectedObject::SetObject(object);
        m_log.push_back(m_name + ".SetObject");
    }
    void GetName(CString& caption) override
    {
        m_log.push_back(m_name + ".GetName");
        // The switch passes a preset caption in. A page with an empty m_caption leaves it alone,
        // so "Properties" survives for page B, while "Curve 1" replaces it for page A. Had the
        // caption come in empty, the name would not be set and the comparison would fail.
        if (!caption.IsEmpty() && !m_caption.empty())
            caption = CString(m_caption);
    }
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override
    {
        m_log.push_back(m_name + ".Changed:" + std::to_string(row->GetData()));
        return hint;
    }
    void FillPropertyGrid() override
    {
        // The suffix turns a missing m_pCadUI or m_pGrid into a different log entry, so comparing
        // the log also proves that both were set before the fill.
        m_log.push_back(m_name + ".Fill" + (m_pCadUI && m_pGrid ? "" : " without back references"));
        // One group at the top level with one number row in it. The row carries 7 as its data, by
        // which the tests find it, and GetPropertyCount gives 1 because the group alone is
        // counted.
        CPropertyGrid::AddNumberWithUnit(0, 0, 1.0, 0, 7, m_pGrid->AddProperty(CPropertyGrid::AddGroup(0, nullptr)),
                                         -10, 10, 0);
    }
    void OnActivate() override { m_log.push_back(m_name + ".Activate"); }
    void OnDeactivate(CSelectedObject* next) override
    {
        // A dynamic_cast of a null pointer yields null, so clearing the selection logs "null". The
        // next page must still be alive here, since its name is read.
        const auto* page = dynamic_cast<CRecordingPage*>(next);
        m_log.push_back(m_name + ".Deactivate:" + (page ? page->m_name : "null"));
    }
    std::uint32_t GetToolbarID() override { return m_toolbar; }
    std::int64_t OnCommand(std::uint32_t id) override
    {
        m_log.push_back(m_name + ".Command:" + std::to_string(id));
        // 20250 alone yields a hint; another id such as 20252 is logged but answers 0, which leads
        // to no view update.
        return id == 20250 ? 128 : 0;
    }
    void OnUpdateCommandUI(SCommandState& state) override { state.enabled = state.id != 20251; }
    bool OnSelectedRowChanged(CPropertyItem*, CPropertyItem*) override { return rowAnswer; }
    bool PreTranslateKeyDown(std::int32_t key, std::uint32_t) override { return key == 'X'; }
    std::atomic<std::int64_t>* GetDocumentChangeStamp() override { return m_stamp; }

    std::uint32_t hint = 0;
    bool rowAnswer = false;
    std::string m_caption;

private:
    Log& m_log;
    std::string m_name;
    std::uint32_t m_toolbar;
    std::atomic<std::int64_t>* m_stamp;
};

// The grid's mirror: an open edit that the switch commits writes the row and notifies.
class CRecordingMirror : public IPropertyGridListener {
public:
    explicit CRecordingMirror(Log& log) : m_log(log) {}
    void OnRowAdded(CPropertyItem&) override {}
    void OnRowRemoving(CPropertyItem&) override {}
    void OnRowChanged(CPropertyItem&) override {}
    void OnRedraw(bool on) override { m_log.push_back(on ? "redraw on" : "redraw off"); }
    // Plays the open edit: writes 5 into the row and notifies through the row's own grid, so the
    // current page hears of it. The pointer is dropped afterwards because the switch empties the
    // grid, and a later commit would otherwise touch a row that is gone.
    void CommitPendingEdit(bool update) override
    {
        if (update && pending) {
            pending->OnUpdateValue(CString(u"5"));
            pending->GetGrid()->OnPropertyChanged(pending);
            pending = nullptr;
        }
    }
    CPropertyItem* pending = nullptr;

private:
    Log& m_log;
};

class CRecordingPane : public CPropertiesPane {
public:
    CRecordingPane(CCadUI& ui, Log& log) : CPropertiesPane(ui), m_log(log) {}
    void SetCaption(const CString& caption) override
    {
        CPropertiesPane::SetCaption(caption);
        m_log.push_back("caption " + caption.ToUtf8());
    }
    // Logs the toolbar id known at this moment, so "layout 469" proves that the id was set before
    // the layout ran.
    void AdjustLayout() override { m_log.push_back("layout " + std::to_string(GetToolbarID())); }

private:
    Log& m_log;
};

class CTestCadUI : public CCadUI {
public:
    explicit CTestCadUI(Log& log, bool withPane = true)
    {
        if (withPane)
            pane = std::make_unique<CRecordingPane>(*this, log);
    }
    // The page is dropped here and not left to the base destructor: by then the pane would be
    // destroyed and virtual calls would no longer reach the overrides of this class.
    ~CTestCadUI() override { SetSelectedObject(nullptr); }
    CPropertiesPane* GetPropertiesWnd() override { return pane.get(); }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    std::vector<std::int32_t> updates;
    std::unique_ptr<CRecordingPane> pane;

protected:
    void UpdateAllDocumentViews(std::int32_t hint) override { updates.push_back(hint); }
};

// The order of the members matters. The token is declared last and so destroyed before the list
// and the log that its handler writes to, and the log is declared first because the page destroyed
// along with ui still writes to it.
struct CadUIFixture : ::testing::Test {
    CadUIFixture() { ui.pane->GetGrid().SetListener(&mirror); }
    // Detached before ui is destroyed, so the final clearing of the page no longer reaches the
    // mirror.
    ~CadUIFixture() override { ui.pane->GetGrid().SetListener(nullptr); }
    Log log;
    CRecordingMirror mirror{log};
    CTestCadUI ui{log};
    std::vector<std::pair<CSelectedObject*, CSelectedObject*>> events;
    CEventHandlerToken token{CEventManager::AddHandler<CSelectionEvent>([this](CSelectionEvent* e) {
        events.emplace_back(e->m_pCurrent, e->m_pSelected);
        log.push_back("event");
    })};
};

TEST_F(CadUIFixture, SwitchRunsItsStepsInOrder)
{
    int domain = 0;
    auto first = std::make_unique<CRecordingPage>(log, "A", 469);
    first->m_caption = "Curve 1";
    CSelectedObject* a = first.get();
    ui.SetSelectedObject(std::move(first), &domain);
    // The page gets its object and is activated before it is asked for a name and rows. The
    // filling lies between the two redraw entries, and the event comes last, when caption and
    // layout are done.
    EXPECT_EQ(log, (Log{"redraw off", "A.SetObject", "A.Activate", "A.GetName", "A.Fill", "redraw on",
                        "caption Curve 1", "layout 469", "event"}));
    EXPECT_EQ(a->m_pObject, &domain);
    EXPECT_EQ(a->m_pCadUI, &ui);
    EXPECT_EQ(a->m_pGrid, &ui.pane->GetGrid());
    ASSERT_NE(ui.pane->GetGrid().FindItemByData(7), nullptr);

    // A page without a name of its own keeps the preset caption.
    log.clear();
    std::unique_ptr<CSelectedObject> holder = std::make_unique<CRecordingPage>(log, "B");
    CSelectedObject* b = holder.get();
    ui.SetSelectedObject(holder);
    EXPECT_EQ(holder, nullptr); // taken out of the holder
    // The old page is told first and destroyed last, after the event, so it stays alive throughout
    // the switch.
    EXPECT_EQ(log, (Log{"A.Deactivate:B", "redraw off", "B.SetObject", "B.Activate", "B.GetName", "B.Fill",
                        "redraw on", "caption Properties", "layout 0", "event", "A.destroyed"}));
    EXPECT_EQ(ui.pane->GetToolbarID(), 0u);
    // Just the addresses are compared; page A no longer exists at this point.
    EXPECT_EQ(events, (std::vector<std::pair<CSelectedObject*, CSelectedObject*>>{{a, a}, {b, b}}));
}

TEST_F(CadUIFixture, ClearingKeepsToolbarAndLayoutAndSendsTwoNulls)
{
    ui.SetSelectedObject(std::make_unique<CRecordingPage>(log, "A", 470));
    log.clear();
    events.clear();
    ui.SetSelectedObject(nullptr);
    // With no new page there is no "layout" entry, which goes with the toolbar id staying at 470.
    EXPECT_EQ(log,
              (Log{"A.Deactivate:null", "redraw off", "redraw on", "caption Properties", "event", "A.destroyed"}));
    EXPECT_EQ(ui.pane->GetToolbarID(), 470u);
    EXPECT_EQ(ui.pane->GetGrid().GetPropertyCount(), 0);
    EXPECT_EQ(events, (std::vector<std::pair<CSelectedObject*, CSelectedObject*>>{{nullptr, nullptr}}));
}

TEST_F(CadUIFixture, OwnHolderRefreshesWithoutDestroying)
{
    ui.SetSelectedObject(std::make_unique<CRecordingPage>(log, "A"));
    CSelectedObject* a = ui.GetSelectedObject();
    log.clear();
    // The frame's own holder makes the same page both the outgoing and the incoming one. It is
    // deactivated and activated in full, but no "A.destroyed" may appear.
    ui.SetSelectedObject(ui.GetSelectedObjectHolder());
    EXPECT_EQ(ui.GetSelectedObject(), a);
    EXPECT_EQ(log, (Log{"A.Deactivate:A", "redraw off", "A.SetObject", "A.Activate", "A.GetName", "A.Fill",
                        "redraw on", "caption Properties", "layout 0", "event"}));
    EXPECT_EQ(ui.pane->GetGrid().GetPropertyCount(), 1); // filled once, not twice
}

TEST_F(CadUIFixture, PendingEditReachesTheOldPageBeforeItIsDeactivated)
{
    std::atomic<std::int64_t> stamp{0};
    ui.SetSelectedObject(std::make_unique<CRecordingPage>(log, "A", 0, &stamp));
    // The row belongs to page A, so the edit has to be committed while A is still the current page
    // and its rows still exist.
    mirror.pending = ui.pane->GetGrid().FindItemByData(7);
    log.clear();
    ui.SetSelectedObject(std::make_unique<CRecordingPage>(log, "B"));
    // Guards the two indexed reads below.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "A.Changed:7");
    EXPECT_EQ(log[1], "A.Deactivate:B");
    EXPECT_GT(stamp.load(), 0); // the old page's document was stamped
}

TEST_F(CadUIFixture, EditsCommandsAndRowSelectionReachTheCurrentPage)
{
    // Nothing without a page.
    ui.pane->OnPageCommand(20250);
    // 20251 is the id the recording page would disable, so a state that stays enabled shows that
    // no page was asked.
    SCommandState idle{20251, true, std::nullopt};
    ui.pane->OnUpdatePageCommand(idle);
    EXPECT_TRUE(idle.enabled);
    EXPECT_TRUE(ui.updates.empty());

    auto page = std::make_unique<CRecordingPage>(log, "A");
    CRecordingPage* a = page.get();
    ui.SetSelectedObject(std::move(page));
    CPropertyGrid& grid = ui.pane->GetGrid();
    auto* number = static_cast<CNumberWithUnitProp*>(grid.FindItemByData(7));
    log.clear();

    // A spin step is an edit: the page hears it and its hint goes to the frame, 0 included.
    ASSERT_TRUE(number->Step(true));
    a->hint = 128;
    ASSERT_TRUE(number->Step(true));
    EXPECT_EQ(log, (Log{"A.Changed:7", "A.Changed:7"}));
    // Two steps but one update: the first ran with hint 0, and a zero hint does not lead to
    // UpdateAllDocumentViews.
    EXPECT_EQ(ui.updates, std::vector<std::int32_t>{128});

    ui.pane->OnPageCommand(20250);
    ui.pane->OnPageCommand(20252);
    ui.pane->OnPageCommand(70000); // outside the routed range
    // Three commands add a single 128: 20250 answers with it, 20252 answers 0, and 70000 never
    // gets to the page.
    EXPECT_EQ(ui.updates, (std::vector<std::int32_t>{128, 128}));
    SCommandState state{20251, true, std::nullopt};
    ui.pane->OnUpdatePageCommand(state);
    EXPECT_FALSE(state.enabled);

    // Row selection reaches the frame only when the row changes.
    CPropertyItem* group = grid.GetProperty(0);
    a->rowAnswer = true;
    ui.updates.clear();
    grid.SetCurSel(number);
    grid.SetCurSel(number);
    grid.SetCurSel(group);
    // Three calls give two updates, because the second one selects the row that is already
    // current.
    EXPECT_EQ(ui.updates, (std::vector<std::int32_t>{128, 128}));

    EXPECT_TRUE(ui.PreTranslateKeyDown('X', 0));
    EXPECT_FALSE(ui.PreTranslateKeyDown('Y', 0));
}

TEST(CadUI, PropertyEditStampsTheDocumentAndUpdatesOnlyForANonZeroHint)
{
    Log log;
    CTestCadUI ui(log, false); // a frame without a pane still switches pages
    ui.OnDocumentDataChanged(128); // no page: nothing
    EXPECT_TRUE(ui.updates.empty());

    std::atomic<std::int64_t> stamp{0};
    ui.SetSelectedObject(std::make_unique<CRecordingPage>(log, "A", 0, &stamp));
    ui.OnDocumentDataChanged(0);
    EXPECT_GT(stamp.load(), 0);
    EXPECT_TRUE(ui.updates.empty());
    ui.OnDocumentDataChanged(128);
    EXPECT_EQ(ui.updates, std::vector<std::int32_t>{128});

    // A page of the global settings stamps nothing but still updates.
    ui.SetSelectedObject(std::make_unique<CRecordingPage>(log, "B"));
    // This page has a null stamp, so the hint must pass through without the stamp being touched.
    ui.OnDocumentDataChanged(512);
    EXPECT_EQ(ui.updates, (std::vector<std::int32_t>{128, 512}));
    ui.SetSelectedObject(nullptr);
    // 'X' is the key the recording page accepts, so false here means that no page was left to ask.
    EXPECT_FALSE(ui.PreTranslateKeyDown('X', 0));
}

} // namespace
