// The shell as a new user meets it: the explorer's clicks, pictures and labels, the buttons of the
// page toolbars and the pass-plan editor, the interface languages and the default layout.
#include "ExplorerClick.h"
#include "GuiFixture.h"
#include "WindowCapture.h"

#include <glib.h>
#include <clocale>

#include "app/core/ExplorerIcons.h"
#include "app/core/UILanguages.h"
#include "app/wx/DocumentTabs.h"
#include "app/wx/ProjectExplorer.h"
#include "app/wx/PropertiesWnd.h"
#include "app/wx/WxText.h"
#include "app/wx/OutputWnd.h"
#include "app/wx/PlanEditorWnd.h"
#include "document/TolmirDoc.h"
#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/GlobalSettings.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"
#include "inspector/PageToolbars.h"
#include "inspector/explorer/ExplorerPages.h"
#include "inspector/explorer/GeoEntry.h"

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/translation.h>
#include <wx/uiaction.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace {

// The pixels of a bitmap, to tell pictures apart.
std::vector<unsigned char> Pixels(const wxBitmap& bitmap)
{
    const wxImage image = bitmap.ConvertToImage();
    std::vector<unsigned char> pixels(image.GetData(), image.GetData() + image.GetWidth() * image.GetHeight() * 3);
    if (image.HasAlpha())
        pixels.insert(pixels.end(), image.GetAlpha(), image.GetAlpha() + image.GetWidth() * image.GetHeight());
    return pixels;
}

bool IsMissingImage(const wxBitmap& bitmap)
{
    return Pixels(bitmap) == Pixels(wxArtProvider::GetBitmap(wxART_MISSING_IMAGE, wxART_TOOLBAR, bitmap.GetSize()));
}

class FirstUseGui : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        explorer = dynamic_cast<CProjectExplorerWnd*>(Frame().Pane(ID_EXPLORER_PANE));
        ASSERT_NE(explorer, nullptr);
        tree = explorer->Tree();
        ASSERT_TRUE(PumpUntil([this] { return explorer->Explorer().GetRoots().size() >= 2; }));
    }
    void TearDown() override
    {
        Frame().SetSelectedObject(nullptr);
        UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 1; });
        GuiTest::TearDown();
    }
    CProjectExplorerEntry* FindText(const CString& text) const
    {
        for (CProjectExplorerEntry* entry : explorer->Explorer().GetAllEntries())
            if (entry->GetText() == text)
                return entry;
        return nullptr;
    }
    // A left click on the middle of the entry's label, through the display server.
    void Click(const CProjectExplorerEntry* entry) { ClickExplorerEntry(*tree, entry); }
    wxImage CaptureTree() const
    {
        return CaptureClientArea(*tree);
    }
    CProjectExplorerWnd* explorer = nullptr;
    CProjectExplorerTreeCtrl* tree = nullptr;
};

// --- explorer ---

TEST_F(FirstUseGui, ExplorerClickSelectsWithoutEditingAndOnlyF2OrASecondSlowClickEdits)
{
    tree->ExpandAll();
    Pump();
    CProjectExplorerEntry* printer = FindText(LoadResString(30917));
    ASSERT_NE(printer, nullptr);
    Click(printer);
    // Well past the control's own delay before it opens an edit.
    Pump(1200);
    EXPECT_NE(Frame().GetSelectedObject(), nullptr) << "the click opens the page";
    EXPECT_EQ(tree->GetEditControl(), nullptr) << "the click that selects opened an edit box";

    // A second, slow click on the entry that has the caret edits; no edit is kept.
    Click(printer);
    ASSERT_TRUE(PumpUntil([this] { return tree->GetEditControl() != nullptr; }, 2000));
    tree->GetEditControl()->SetValue("renamed");
    tree->EndEditLabel(wxTreeItemId(printer->GetTreeItem()), false);
    Pump(200);
    EXPECT_EQ(tree->GetItemText(wxTreeItemId(printer->GetTreeItem())), wxString(ToWx(LoadResString(30917))));

    // F2 edits the caret entry.
    tree->SetFocus();
    Pump(50);
    wxUIActionSimulator sim;
    sim.Char(WXK_F2);
    ASSERT_TRUE(PumpUntil([this] { return tree->GetEditControl() != nullptr; }, 2000));
    tree->EndEditLabel(wxTreeItemId(printer->GetTreeItem()), true);
    Pump(100);
}

TEST_F(FirstUseGui, EveryExplorerEntryKindHasItsOwnPictureAndLabelsStayReadableUnderTheBand)
{
    // Each drawing is a picture of its own: no two ids share one.
    std::map<std::vector<unsigned char>, std::int32_t> seen;
    for (const std::int32_t id : ExplorerIconIds()) {
        const wxBitmap picture = ExplorerIconBitmap(id);
        ASSERT_TRUE(picture.IsOk()) << id;
        EXPECT_EQ(picture.GetSize(), wxSize(25, 25)) << id;
        const auto [at, fresh] = seen.emplace(Pixels(picture), id);
        EXPECT_TRUE(fresh) << "icons " << id << " and " << at->second << " look the same";
    }

    // Every entry of a new project and of the settings roots shows a drawing of its own kind.
    CTolmirDoc* doc = Frame().Documents()->NewDocument();
    ASSERT_NE(doc, nullptr);
    auto group = std::make_unique<CGroupArray>(CString("parts"));
    auto point = std::make_unique<CGeoVertex>(CVertex(1, 2, 3));
    point->SetName(CString("a point named to reach into the band"));
    point->SetColor(0x0000C0);
    CGeo* named = point.get();
    group->Add(std::move(point));
    doc->SetGeometry(std::move(group));
    const auto entryOfPoint = [&]() -> CProjectExplorerEntry* {
        for (CProjectExplorerEntry* e : explorer->Explorer().GetAllEntries())
            if (auto* g = dynamic_cast<CProjectExplorerEntryGeo*>(e); g && g->GetGeoId() == named->GetId())
                return e;
        return nullptr;
    };
    CProjectExplorerEntry* pointEntry = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (pointEntry = entryOfPoint()) != nullptr; }));
    tree->ExpandAll();
    Pump();
    for (CProjectExplorerEntry* entry : explorer->Explorer().GetAllEntries()) {
        if (entry->GetIconId() == 0)
            continue;
        EXPECT_FALSE(ExplorerIconSvg(entry->GetIconId()).empty()) << entry->GetText().ToUtf8() << " " << entry->GetIconId();
        for (const std::int32_t state : entry->GetStateIcons())
            EXPECT_FALSE(ExplorerIconSvg(state).empty()) << entry->GetText().ToUtf8() << " state " << state;
    }

    // The coloured band never hides the label: the label's right end, deep in the band, still
    // has the dark pixels of its text.
    Frame().Manager().GetPane(explorer).BestSize(420, 600);
    Frame().Manager().Update();
    Click(FindText(LoadResString(30528))); // nothing of the point selected: window colours
    // The geometry's rows may have been built again since: look the row up afresh.
    tree->ExpandAll();
    Pump(200);
    pointEntry = entryOfPoint();
    ASSERT_NE(pointEntry, nullptr);
    // A label long enough to reach well into the band.
    pointEntry->SetText(CString("a point whose label reaches far into the coloured band"));
    Pump(200);
    tree->ScrollTo(wxTreeItemId(pointEntry->GetTreeItem()));
    tree->Scroll(0, -1); // the row's start in view, not its end
    tree->Refresh();
    Pump(300);
    wxRect label;
    int right = 0, bottom = 0;
    ASSERT_TRUE(tree->RowOf(pointEntry, label, right, bottom));
    const int bandStart = label.x + (right - label.x) / 2;
    const int textRight = label.x + tree->GetTextExtent(ToWx(pointEntry->GetText())).x;
    ASSERT_GT(textRight, bandStart + 20) << "the label does not reach into the band";
    const wxImage image = CaptureTree();
    // The far half of the band, where it is nearly opaque.
    const int end = std::min(textRight, image.GetWidth() - 1);
    int darkest = 255;
    for (int x = bandStart + (end - bandStart) / 2; x < end; ++x)
        for (int y = label.y; y < label.GetBottom() && y < image.GetHeight(); ++y)
            darkest = std::min(darkest, (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
    EXPECT_LT(darkest, 100) << "the label's end under the band is greyed out";

    Frame().Documents()->CloseDocument(*doc, false);
    Pump();
}

TEST_F(FirstUseGui, ExplorerRootFollowsSaveAsAndANewProjectAppearsAtOnce)
{
    const std::size_t before = explorer->Explorer().GetRoots().size();
    CTolmirDoc* doc = Frame().Documents()->NewDocument();
    ASSERT_NE(doc, nullptr);
    // The root comes with the next pass of the event loop, not seconds later.
    Pump(50);
    ASSERT_EQ(explorer->Explorer().GetRoots().size(), before + 1);
    EXPECT_EQ(explorer->Explorer().GetRoots().back()->GetText(), doc->GetTitle());

    const std::filesystem::path saved = m_folders->ConfigFolder() / "tour.prj";
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    Pump(100);
    EXPECT_EQ(explorer->Explorer().GetRoots().back()->GetText(), CString("tour.prj"));
    Frame().Documents()->CloseDocument(*doc, false);
    Pump();
}

// --- buttons ---

TEST_F(FirstUseGui, EveryPageAndEditorButtonHasARealPictureOfItsOwn)
{
    auto check = [](const std::vector<std::pair<int, wxBitmap>>& buttons, const std::string& where) {
        std::map<std::vector<unsigned char>, int> seen;
        for (const auto& [command, bitmap] : buttons) {
            ASSERT_TRUE(bitmap.IsOk()) << where << " " << command;
            EXPECT_FALSE(IsMissingImage(bitmap)) << where << ": command " << command << " has no picture";
            const auto [at, fresh] = seen.emplace(Pixels(bitmap), command);
            EXPECT_TRUE(fresh) << where << ": commands " << command << " and " << at->second << " share a picture";
        }
    };
    // The page toolbars, as the properties pane builds them.
    auto* pane = dynamic_cast<CPropertiesWnd*>(Frame().GetPropertiesWnd());
    ASSERT_NE(pane, nullptr);
    class CToolbarPage : public CSelectedObject {
    public:
        explicit CToolbarPage(std::uint32_t id) : m_id(id) {}
        void GetName(CString& caption) override { caption = CString("toolbar"); }
        std::uint32_t GetToolbarID() override { return m_id; }

    private:
        std::uint32_t m_id;
    };
    for (const std::uint32_t id : {469u, 470u, 471u, 472u, 473u, 474u}) {
        Frame().SetSelectedObject(std::make_unique<CToolbarPage>(id));
        Pump(50);
        wxToolBar* bar = pane->GetToolBar();
        ASSERT_NE(bar, nullptr);
        std::vector<std::pair<int, wxBitmap>> buttons;
        for (std::size_t i = 0; i < bar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
            if (!tool->IsSeparator())
                buttons.emplace_back(tool->GetId(), tool->GetNormalBitmapBundle().GetBitmap(wxSize(16, 16)));
        }
        EXPECT_FALSE(buttons.empty()) << id;
        check(buttons, "page toolbar " + std::to_string(id));
    }
    // The pass-plan editor's toolbar.
    auto* editor = dynamic_cast<CCPEditWnd*>(Frame().Pane(ID_EDITOR_PANE));
    ASSERT_NE(editor, nullptr);
    wxAuiToolBar* editorBar = editor->ToolBar();
    ASSERT_NE(editorBar, nullptr);
    std::vector<std::pair<int, wxBitmap>> buttons;
    for (int i = 0; i < static_cast<int>(editorBar->GetToolCount()); ++i) {
        const wxAuiToolBarItem* tool = editorBar->FindToolByIndex(i);
        if (tool->GetKind() != wxITEM_SEPARATOR)
            buttons.emplace_back(tool->GetId(), tool->GetBitmapBundle().GetBitmap(wxSize(16, 16)));
    }
    EXPECT_EQ(buttons.size(), 12u);
    check(buttons, "pass-plan editor");
}

// --- languages ---

// The texts of the menus (recursively), the pane and toolbar captions and the explorer's entries.
std::vector<wxString> ShownTexts(CMainFrame& frame, CProjectExplorerWnd& explorer)
{
    std::vector<wxString> texts;
    std::function<void(wxMenu*)> walk = [&](wxMenu* menu) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            texts.push_back(item->GetItemLabelText());
            if (item->GetSubMenu())
                walk(item->GetSubMenu());
        }
    };
    wxMenuBar* bar = frame.GetMenuBar();
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
        texts.push_back(wxMenuItem::GetLabelText(bar->GetMenuLabel(i)));
        walk(bar->GetMenu(i));
    }
    const wxAuiPaneInfoArray& panes = frame.Manager().GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i)
        texts.push_back(panes[i].caption);
    // The roots and their parts; deeper down are names the user and the plan give.
    for (CProjectExplorerEntry* entry : explorer.Explorer().GetAllEntries())
        if (!entry->GetParent() || !entry->GetParent()->GetParent())
            texts.push_back(ToWx(entry->GetText()));
    return texts;
}

TEST_F(FirstUseGui, GermanLeavesNoMenuPaneCaptionOrExplorerEntryInEnglishAndAnEmptyCatalogGivesEnglish)
{
    Frame().Documents()->NewDocument();
    Pump();
    tree->ExpandAll();
    const std::vector<wxString> english = ShownTexts(Frame(), *explorer);

    Close();
    UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 2; });
    ASSERT_TRUE(App().Start());
    Pump();
    explorer = dynamic_cast<CProjectExplorerWnd*>(Frame().Pane(ID_EXPLORER_PANE));
    ASSERT_TRUE(PumpUntil([this] { return explorer->Explorer().GetRoots().size() >= 2; }));
    Frame().Documents()->NewDocument();
    Pump();
    const std::vector<wxString> german = ShownTexts(Frame(), *explorer);
    // Words that German writes as English does.
    const std::set<wxString> same = {"Zoom", "Standard", "Studio", "Aqua", "Layout", "Position", "Oval", "Name"};
    ASSERT_EQ(german.size(), english.size());
    for (std::size_t i = 0; i < german.size(); ++i)
        if (!same.contains(english[i]) && !english[i].empty())
            EXPECT_NE(german[i], english[i]) << "still English under German: " << english[i];
    // The toolkit's own texts (stock buttons, its dialogs) come in German too.
    EXPECT_NE(wxGetTranslation("&Apply"), "&Apply");
    // GTK's own (message-box buttons, the print dialog) as well, while numbers keep the point.
    EXPECT_STREQ(g_dgettext("gtk30", "_Cancel"), "_Abbrechen");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");

    // What a CAD import writes to the output pane is German as well: a message with a string of
    // the table and one the reader makes up from a count and a name.
    const std::filesystem::path part = m_folders->Root() / "part.stp";
    std::ofstream(part) << "ISO-10303-21;";
    SetCadReaderOverride(FILETYPE_STEP, [](CCadJob& job) -> std::unique_ptr<CGeo> {
        SCadMessage unsupported;
        unsupported.file = CString("SWEPT_DISK_SOLID");
        unsupported.code = CADMSG_UNSUPPORTED;
        unsupported.count = 3;
        job.Log().Append(unsupported);
        job.Log().Append({CString("part.stp"), CADMSG_CANNOT_OPEN, -1});
        return nullptr;
    });
    Frame().Documents()->importDialog = [&part](SImportFileChoice& choice, bool) {
        choice = {CString(part.string()), FILETYPE_STEP, true};
        return 0;
    };
    const COutputLines& lines = Frame().OutputPane()->List(OUTPUT_PROJECT)->Lines();
    const std::size_t before = lines.Count();
    SendCommand(31447); // import CAD geometry
    Pump(50);
    SetCadReaderOverride(FILETYPE_STEP, {});
    std::vector<std::string> written;
    for (std::size_t i = before; i < lines.Count(); ++i)
        written.push_back(lines.Line(i).ToUtf8());
    EXPECT_THAT(written, ::testing::Contains("Der Entitätstyp SWEPT_DISK_SOLID wird nicht unterstützt (3 Instanzen)."));
    EXPECT_THAT(written, ::testing::Contains("Datei kann nicht geöffnet werden: part.stp"));
    EXPECT_THAT(written, ::testing::Contains("Datei öffnen: part.stp")) << "the import's own lines";

    // French has no catalog of texts yet: all English, the toolkit's texts included.
    EXPECT_EQ(CatalogTextCount((wxString(TOLMIR_CATALOG_FOLDER) + "/fr/LC_MESSAGES/tolmir.mo").utf8_string()), 0u);
    EXPECT_GT(CatalogTextCount((wxString(TOLMIR_CATALOG_FOLDER) + "/de/LC_MESSAGES/tolmir.mo").utf8_string()), 1000u);
    Close();
    UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 4; });
    ASSERT_TRUE(App().Start());
    Pump();
    EXPECT_EQ(Frame().GetMenuBar()->GetMenuLabel(0), "&File");
    EXPECT_EQ(wxGetTranslation("&Apply"), "&Apply");
    EXPECT_EQ(wxGetTranslation("Cancel"), "Cancel");
}

TEST_F(FirstUseGui, ChoosingALanguageKeepsTheOptionRowAnOptionRow)
{
    tree->ExpandAll();
    Pump();
    Click(FindText(LoadResString(30936)));
    auto* pane = dynamic_cast<CPropertiesWnd*>(Frame().GetPropertiesWnd());
    ASSERT_NE(pane, nullptr);
    wxPropertyGrid* pg = pane->GetGridCtrl()->GetGrid();
    wxPGProperty* german = nullptr;
    for (wxPropertyGridIterator it = pg->GetIterator(); !it.AtEnd(); ++it)
        if ((*it)->GetValueAsString() == ToWx(LoadResString(30833)))
            german = *it;
    if (!german) {
        for (wxPropertyGridIterator it = pg->GetIterator(); !it.AtEnd(); ++it)
            ADD_FAILURE() << "row: " << (*it)->GetLabel() << " = " << (*it)->GetValueAsString();
    }
    ASSERT_NE(german, nullptr);
    const wxRect value = pane->ValueRect(german);
    wxUIActionSimulator sim;
    sim.MouseMove(pg->ClientToScreen(pg->CalcScrolledPosition(wxPoint(value.x + 10, value.y + value.height / 2))));
    Pump(50);
    sim.MouseClick();
    Pump(300);
    EXPECT_EQ(GetGlobalSettings().language, 2);
    EXPECT_EQ(pg->GetEditorControl(), nullptr) << "the option row turned into a text field";
}

TEST_F(FirstUseGui, ChoosingExportProfileRowsBelowTheVisibleAreaKeepsTheToolkitQuiet)
{
    // The fixture fails the test on any critical message of the toolkit.
    auto* pane = dynamic_cast<CPropertiesWnd*>(Frame().GetPropertiesWnd());
    ASSERT_NE(pane, nullptr);
    // A short pane, so that the profile pages reach below it.
    Frame().Manager().GetPane(pane).BestSize(360, 260).MinSize(360, 260).MaxSize(360, 260);
    Frame().Manager().Update();
    tree->ExpandAll();
    Pump();
    wxPropertyGrid* pg = pane->GetGridCtrl()->GetGrid();
    int total = 0;
    for (const std::uint32_t list : {30935u, 30913u}) { // 3D-CAD export, 2D drawing export
        SCOPED_TRACE(list);
        CProjectExplorerEntry* entry = FindText(LoadResString(list));
        ASSERT_NE(entry, nullptr);
        ASSERT_FALSE(entry->GetChildren().empty());
        Click(entry->GetChildren().front().get());
        ASSERT_NE(pg->GetRoot()->GetChildCount(), 0u);
        // The editable rows that lie below the visible area while the page shows its top.
        pg->Scroll(0, 0);
        Pump(50);
        std::vector<wxString> below;
        for (wxPropertyGridIterator it = pg->GetIterator(wxPG_ITERATE_VISIBLE); !it.AtEnd(); ++it)
            if (!(*it)->IsCategory() && !(*it)->HasFlag(wxPG_PROP_READONLY) && (*it)->IsEnabled() &&
                pg->CalcScrolledPosition(wxPoint(0, (*it)->GetY())).y >= pg->GetClientSize().y)
                below.push_back((*it)->GetLabel());
        int edits = 0;
        for (const wxString& label : below) {
            // Every edit may rebuild the page: the row is looked up again by its label, and the
            // page shows its top again before the row is chosen, as after a click on the tree.
            wxPGProperty* p = pg->GetPropertyByLabel(label);
            if (!p)
                continue;
            pg->Scroll(0, 0);
            Pump(30);
            pg->SelectProperty(p, true);
            Pump(50);
            const int top = pg->CalcScrolledPosition(wxPoint(0, p->GetY())).y;
            EXPECT_TRUE(top >= 0 && top < pg->GetClientSize().y) << label << " was not scrolled into view";
            if (p->GetChoices().IsOk() && p->GetChoices().GetCount() > 1) {
                const int count = static_cast<int>(p->GetChoices().GetCount());
                const int chosen = (std::max(p->GetChoiceSelection(), 0) + 1) % count;
                pg->ChangePropertyValue(p, static_cast<long>(chosen));
                Pump(100);
                wxPGProperty* again = pg->GetPropertyByLabel(label);
                ASSERT_NE(again, nullptr);
                EXPECT_EQ(again->GetChoiceSelection(), chosen) << label;
            } else if (auto* text = dynamic_cast<wxTextCtrl*>(pg->GetEditorControl())) {
                EXPECT_TRUE(text->IsShownOnScreen()) << label;
                text->SetValue(text->GetValue());
                pg->CommitChangesFromEditor();
                Pump(100);
            }
            if (++edits == 6)
                break;
        }
        total += edits;
    }
    EXPECT_GT(total, 0) << "no page reaches below the pane";
}

// --- layout ---

TEST_F(FirstUseGui, DefaultPropertiesPaneShowsWholeLabelsAndANewPageStartsWithoutAnOldDescription)
{
    auto* pane = dynamic_cast<CPropertiesWnd*>(Frame().GetPropertiesWnd());
    ASSERT_NE(pane, nullptr);
    EXPECT_GE(pane->GetSize().x, 300);
    CTolmirDoc* doc = Frame().Documents()->NewDocument();
    ASSERT_NE(doc, nullptr);
    Pump();
    tree->ExpandAll();
    Pump();
    wxPropertyGrid* pg = pane->GetGridCtrl()->GetGrid();
    for (const std::uint32_t page : {30109u, 31331u, 30890u}) { // raw material, tool dimensions, process control
        CProjectExplorerEntry* entry = FindText(LoadResString(page));
        ASSERT_NE(entry, nullptr) << page;
        entry->OnSelect(false);
        Pump(100);
        const int splitter = pg->GetSplitterPosition();
        wxClientDC dc(pg);
        dc.SetFont(pg->GetFont());
        for (wxPropertyGridIterator it = pg->GetIterator(wxPG_ITERATE_VISIBLE); !it.AtEnd(); ++it) {
            wxPGProperty* p = *it;
            if (p->IsCategory())
                continue;
            const int indent = pg->GetMarginWidth() + static_cast<int>(p->GetDepth() - 1) * 10;
            EXPECT_LE(indent + dc.GetTextExtent(p->GetLabel()).x, splitter)
                << "cut label on page " << page << ": " << p->GetLabel();
        }
        EXPECT_GE(pg->GetClientSize().x - splitter, 60) << "no room for the values on page " << page;
    }
    // A row's description does not stay when the next page comes.
    wxPGProperty* first = *pg->GetIterator(wxPG_ITERATE_VISIBLE & ~wxPG_ITERATE_CATEGORIES);
    ASSERT_NE(first, nullptr);
    pg->SelectProperty(first, false);
    Pump(50);
    FindText(LoadResString(30109))->OnSelect(false);
    Pump(100);
    for (wxWindow* child : pane->GetGridCtrl()->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && !pg->GetSelection())
            EXPECT_TRUE(text->GetLabel().empty()) << "old description: " << text->GetLabel();

    // The calibration plan pane docks under the properties at their width, and the cells of a
    // new plan are wide enough for their shape names.
    SendCommand(ID_VIEW_EDITOR);
    Pump(300);
    auto* editor = dynamic_cast<CCPEditWnd*>(Frame().Pane(ID_EDITOR_PANE));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->IsShownOnScreen());
    EXPECT_GE(editor->GetSize().x, 300);
    wxClientDC editorDc(editor->GridControl());
    const int cell = editor->GridControl()->Grid().W;
    for (const std::uint32_t shape : {30649u, 30925u, 30924u, 30708u}) // circle, rectangle, rhomb, lens
        EXPECT_GE(cell, editorDc.GetTextExtent(ToWx(LoadResString(shape))).x + 4) << LoadResString(shape).ToUtf8();
    Frame().Documents()->CloseDocument(*doc, false);
    Pump();
}

TEST_F(FirstUseGui, RestoredWindowPartlyBelowTheScreenComesBackWhollyOnIt)
{
    Close();
    const wxRect area = wxDisplay(0u).GetClientArea();
    {
        std::FILE* f = std::fopen((m_folders->ConfigFolder() / "workspace.ini").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "[Workspace]\nWindow=100 %d 900 700 0\n", area.GetBottom() - 250);
        std::fclose(f);
    }
    ASSERT_TRUE(App().Start());
    Pump(300);
    const wxRect frame = Frame().GetRect();
    EXPECT_TRUE(area.Contains(frame)) << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
}

} // namespace
