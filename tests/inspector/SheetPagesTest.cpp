/*
 * Runs the drawing layout page and the title block page against a real document and follows an
 * edit all the way: a row is typed or chosen, the stored layout changes, the document gains an
 * undo step and sends plan hints, and the rows show the result. SetLayout changes the same layout
 * without going through a page, which gives a test its starting state. The document has a rebuild
 * thread of its own, so teardown has to stop that thread as well as remove the page.
 */
#include "SettingsPagesFixture.h"

#include "document/TolmirDoc.h"
#include "inspector/SelectedTemplateLayout.h"
#include "inspector/SelectedTitleblock.h"
#include "rolling/ChangeHint.h"

#include <thread>

namespace {

// A project that records the change hints sent on the window's thread: those are the pages'.
// The rebuild thread sends its own (the tools it built) whenever a pass ends, which may fall
// inside a test's edit; they are left out. The rebuild thread is stopped before the members go.
class CHintDoc : public CTolmirDoc {
public:
    ~CHintDoc() override { StopUpdateThread(); }
    void OnPlanChanged(CPChangeHint hint, int pass, int position) override
    {
        // Since other threads skip the push, hints is touched by one thread and needs no lock.
        if (std::this_thread::get_id() == m_window)
            hints.push_back(hint);
        // The base gets the hint from either thread; the filter applies to the recording alone.
        CTolmirDoc::OnPlanChanged(hint, pass, position);
    }
    std::vector<CPChangeHint> hints;

private:
    // Taken at construction, so the document must be created on the thread that runs the test.
    const std::thread::id m_window = std::this_thread::get_id();
};

class SheetPages : public SettingsPagesTest {
protected:
    void SetUp() override
    {
        SettingsPagesTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // document that did not open.
        ASSERT_TRUE(doc.OnNewDocument());
        Idle();
    }
    void TearDown() override
    {
        // The page points at the document, so it leaves before the document's thread is stopped
        // and before the base resets the settings.
        frame.SetSelectedObject(nullptr);
        doc.StopUpdateThread();
        SettingsPagesTest::TearDown();
    }
    template <class Page>
    void Show()
    {
        // The page is made through its runtime class, so Page must be creatable that way. The
        // static_cast below is unchecked: Page has to derive from CSelectedObject.
        std::unique_ptr<CObject> made(Page::GetThisClass()->CreateObject());
        frame.SetSelectedObject(std::unique_ptr<CSelectedObject>(static_cast<CSelectedObject*>(made.release())), &doc);
    }
    // Refers to the container's own layout, so a test that needs an earlier state must copy it.
    const STemplateLayout& Layout() { return doc.GetSheetContainer()->GetLayout(); }
    void SetLayout(const std::function<void(STemplateLayout&)>& change)
    {
        // The change is made on a copy and reaches the document through ApplyLayout, not by
        // writing into the stored layout.
        STemplateLayout layout = Layout();
        change(layout);
        doc.GetSheetContainer()->ApplyLayout(layout);
    }

    CHintDoc doc;
};

TEST_F(SheetPages, PaperRowsFindTheTableEntryByExactSides)
{
    SetLayout([](STemplateLayout& l) { l.SetPaperRow(4); l.landscape = 1; }); // A1 landscape
    Show<CSelectedTemplateLayout>();
    EXPECT_EQ(frame.pane.GetCaption(), "Drawing layout");
    EXPECT_EQ(Shown(CSelectedTemplateLayout::ID_PAPER), "DIN A1 594 x 841 mm");
    // The layout stores the short side as paperWidth and the long side as paperHeight. Landscape
    // swaps them for display, so 594 x 841 shows a width of 841.
    EXPECT_EQ(Number(CSelectedTemplateLayout::ID_WIDTH), 841.0);
    EXPECT_EQ(Number(CSelectedTemplateLayout::ID_HEIGHT), 594.0);
    EXPECT_EQ(Shown(CSelectedTemplateLayout::ID_ORIENTATION), "Landscape");

    struct Case {
        const char16_t* width;
        const char16_t* height;
        std::int32_t paperId;
        double shortSide;
        double longSide;
        std::uint8_t landscape;
        const char* shown;
    };
    // The cases run in sequence on one layout, each starting from the paper the previous one left.
    // 297 by 210 is stored sorted, as 210 and 297 with landscape 1; equal sides count as portrait.
    const Case cases[] = {
        {u"297", u"210", 30862, 210, 297, 1, "DIN A4 210 x 297 mm"},
        {u"500", u"500", kUserDefinedPaperId, 500, 500, 0, "User defined"},
        {u"100", u"100", kUserDefinedPaperId, 100, 100, 0, "User defined"}, // table entry 0
        {u"215.9", u"279.4", 30887, 215.9, 279.4, 0, "Inch 8.5 x 11 - Letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.width).ToUtf8() + " x " + CString(c.height).ToUtf8());
        ASSERT_TRUE(Type(CSelectedTemplateLayout::ID_WIDTH, c.width));
        ASSERT_TRUE(Type(CSelectedTemplateLayout::ID_HEIGHT, c.height));
        EXPECT_EQ(Layout().paperId, c.paperId);
        // Compared without tolerance, because the paper entry is found by exact sides: a slightly
        // different 215.9 would show as user defined.
        EXPECT_EQ(Layout().paperWidth, c.shortSide);
        EXPECT_EQ(Layout().paperHeight, c.longSide);
        EXPECT_EQ(Layout().landscape, c.landscape);
        EXPECT_EQ(Shown(CSelectedTemplateLayout::ID_PAPER), c.shown);
    }

    // "User defined" keeps the sides; another entry takes its sides and keeps the orientation.
    Choose(CSelectedTemplateLayout::ID_PAPER, u"User defined");
    EXPECT_EQ(Layout().paperWidth, 215.9);
    EXPECT_EQ(Layout().paperId, kUserDefinedPaperId);
    // The last case left the sheet in portrait. Turning it first makes the kept orientation
    // visible: A3 must then show a width of 420, not 297.
    Choose(CSelectedTemplateLayout::ID_ORIENTATION, u"Landscape");
    Choose(CSelectedTemplateLayout::ID_PAPER, u"DIN A3 297 x 420 mm");
    EXPECT_EQ(Layout().paperId, 30861);
    EXPECT_EQ(Layout().landscape, 1);
    EXPECT_EQ(Number(CSelectedTemplateLayout::ID_WIDTH), 420.0);
}

TEST_F(SheetPages, EachCommitIsOneUndoStepThatTheRowsFollow)
{
    Show<CSelectedTemplateLayout>();
    // Counted relative to this number, so steps recorded before the edit do not matter.
    const std::size_t steps = doc.GetUndoList().size();
    // A copy, because the layout behind the reference changes with the edit and again with the
    // undo.
    const STemplateLayout before = Layout();
    Choose(CSelectedTemplateLayout::ID_PAPER, u"DIN A3 297 x 420 mm");
    EXPECT_EQ(frame.hints.back(), HINT_REPAINT);
    ASSERT_EQ(doc.GetUndoList().size(), steps + 1);
    const auto* change = dynamic_cast<const CTPChange*>(doc.GetUndoList().back().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetDescription(), "Template layout: Paper size changed");
    EXPECT_TRUE(doc.GetRedoList().empty());

    // The stored value again: nothing recorded, hint 0.
    frame.hints.clear();
    // The %g format keeps six significant digits. The text has to read back as exactly the stored
    // height, or this would count as a real edit.
    ASSERT_TRUE(Type(243, CString::Format("%g", Layout().textHeight)));
    EXPECT_EQ(doc.GetUndoList().size(), steps + 1);
    EXPECT_TRUE(frame.hints.empty());

    // Undo puts the old paper back and the page shows it (through the template event).
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Layout().paperId, before.paperId);
    // There is no Idle in between, so the row must be up to date by the time Undo returns.
    EXPECT_EQ(Shown(CSelectedTemplateLayout::ID_PAPER), "DIN A1 594 x 841 mm");

    // One row changes one field.
    const double annotation = Layout().annotationLineWidth;
    // Both line widths live in the same layout, so writing row 240 must not carry a changed value
    // into the one that row 242 shows.
    ASSERT_TRUE(Type(240, u"0.6"));
    EXPECT_EQ(Layout().helpLineWidth, 0.6);
    EXPECT_EQ(Layout().annotationLineWidth, annotation);
    EXPECT_EQ(Number(242), annotation);
}

TEST_F(SheetPages, DimensionStyleChangesTellThePlanToScaleTheDrawingsAgain)
{
    Show<CSelectedTemplateLayout>();
    struct Case {
        std::uint64_t row;
        std::vector<CPChangeHint> hints;
    };
    // Vectors compare in order and length: CP_DRAWING_SCALES has to come before CP_SHEET_LAYOUT,
    // and an extra hint fails the case too.
    const Case cases[] = {
        {243, {CP_DRAWING_SCALES, CP_SHEET_LAYOUT}}, // text height
        {245, {CP_DRAWING_SCALES, CP_SHEET_LAYOUT}}, // arc centres
        {229, {CP_SHEET_LAYOUT}},                    // title block shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Removes the hints of the previous case, so that what remains belongs to this edit.
        doc.hints.clear();
        if (c.row == 243)
            ASSERT_TRUE(Type(243, u"5"));
        else
            Click(c.row);
        EXPECT_EQ(doc.hints, c.hints);
    }
}

TEST_F(SheetPages, TitleBlockFieldsLanguageAndToday)
{
    Show<CSelectedTitleblock>();
    EXPECT_EQ(frame.pane.GetCaption(), "Titleblock");
    // These rows stay disabled until the description fields are switched on.
    for (std::uint64_t id = 272; id <= 279; ++id)
        EXPECT_FALSE(Enabled(id)) << id;
    Click(CSelectedTitleblock::ID_DESCRIPTION_FIELDS);
    EXPECT_TRUE(Enabled(272));
    EXPECT_TRUE(Enabled(279));

    auto* language = RowAs<CComboBoxExProp>(259);
    ASSERT_NE(language, nullptr);
    std::vector<std::uint64_t> keys;
    // The keys do not follow the list order: French stands at position 2 but has key 4, and the
    // key is what the layout stores.
    for (std::int32_t i = 0; i < language->GetOptionCount(); ++i)
        keys.push_back(language->GetKey(i));
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{2, 1, 4, 7}));
    Choose(259, u"French");
    EXPECT_EQ(Layout().titleLanguage, 4);
    Click(261);
    EXPECT_EQ(Layout().titleCellSize, 1);
    ASSERT_TRUE(Type(279, u"D-17"));
    EXPECT_EQ(Layout().titleTexts[17], "D-17");

    // "Today" commits at once, with its own undo step.
    SetLayout([](STemplateLayout& l) { l.titleTexts[STemplateLayout::kDateText] = u"long ago"; });
    Idle();
    // Taken after SetLayout and Idle, so that neither the preparation nor its events count towards
    // the button's step and hint.
    const std::size_t steps = doc.GetUndoList().size();
    frame.hints.clear();
    RowAs<CSingleButtonProperty>(CSelectedTitleblock::ID_DATE)->OnClickButton(SGridPoint{});
    EXPECT_EQ(frame.hints, (std::vector<std::int32_t>{HINT_REPAINT}));
    EXPECT_EQ(Layout().titleTexts[STemplateLayout::kDateText], CSelectedTitleblock::Today());
    ASSERT_EQ(doc.GetUndoList().size(), steps + 1);
    EXPECT_EQ(doc.GetUndoList().back()->GetDescription(), "Titleblock: Date of creation changed");
}

} // namespace
