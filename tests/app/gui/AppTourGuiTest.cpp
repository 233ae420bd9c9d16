// A tour of the running application with nothing installed by the test: a new project and its
// designed plan, an edit and its undo, a shared STEP part imported, an iso-colour analysis of
// it in the frame, a face clicked and one chosen in the explorer, a derivation and a plan edit.
// Each step reads what the user meets: the frame's pixels, the properties pane, the project's
// mass distribution after the background rebuild.

#include "CanvasCapture.h"
#include "ExplorerClick.h"
#include "GuiFixture.h"

#include "../../exchange/CadDataFolder.h"
#include "app/wx/DocumentTabs.h"
#include "app/wx/ProjectExplorer.h"
#include "app/wx/PropertiesWnd.h"
#include "document/MassDistCommands.h"
#include "document/TolmirDoc.h"
#include "foundation/entity/Entity.h"
#include "foundation/settings/IsoColorSettings.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/Surface.h"
#include "inspector/PropertyItem.h"
#include "inspector/SelectedGeos.h"
#include "inspector/SelectedIsoColorSettings.h"
#include "inspector/explorer/GeoEntry.h"
#include "massdist/MasListItem.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "view/render/GLContext.h"
#include "view/render/GLTarget.h"
#include "view/render/IsoStore.h"
#include "view/render/Renderer.h"
#include "view/wx/CadCanvas.h"
#include "view/wx/DocumentView.h"


#include <algorithm>
#include <ctime>
#include <map>
#include <set>

namespace {

constexpr std::int32_t kImportCad = 31447;
constexpr std::uint32_t kDraftAngle = 20756; // iso quantity 7

std::filesystem::path StepPart()
{
    const std::filesystem::path folder = cad_data::Folder("step");
    return folder.empty() ? folder : folder / "trj1_t4m-pe.stp";
}

class AppTourGui : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_design = GetGlobalTridesign();
        CTridesign coarse = m_design;
        coarse.sektol = 2.0;
        SetGlobalTridesign(coarse);
        // The tour's project is left unsaved.
        Frame().Documents()->askSave = [](const wxString&) { return int(wxNO); };
        Frame().ShowPane(&Pane(), true);
        Frame().Raise();
        Pump();
    }
    void TearDown() override
    {
        Frame().SetSelectedObject(nullptr);
        GuiTest::TearDown();
        SetGlobalTridesign(m_design);
    }

    CDocumentViewWindow& Window(CTolmirDoc& doc) { return *Frame().Documents()->GetViewWindow(doc); }
    CPropertiesWnd& Pane() { return *dynamic_cast<CPropertiesWnd*>(Frame().GetPropertiesWnd()); }

    static bool Rebuilt(CTolmirDoc& doc)
    {
        CCPOwnerLock lock(&doc);
        return lock.GetPlan()->GetDirty() == 0;
    }
    void WaitForRebuild(CTolmirDoc& doc)
    {
        // The settle time of the rebuild thread, then its pass.
        Pump(1200);
        ASSERT_TRUE(PumpUntil([&doc] { return Rebuilt(doc); }, 120000));
        Pump(50);
    }
    // The curves' write times count whole seconds, and a rebuild may start at once when the
    // edit sets its dirty bits: before an edit whose rewrite is checked, the clock moves past
    // the last write.
    void PumpPastSecond(std::int64_t written)
    {
        ASSERT_TRUE(PumpUntil([written] { return static_cast<std::int64_t>(std::time(nullptr)) > written; }, 3000));
    }

    // The plan's curves (type -> points) and section positions as the project holds them.
    struct SPlanMassDist {
        std::map<std::int32_t, CPoint2DArray> curves;
        std::map<std::int32_t, std::int64_t> times; // when the rebuild last wrote each
        std::int32_t oldCurves = 0;
        std::vector<double> positions;
        std::vector<double> expectedPositions; // cumulative lengths of the finished product
        std::int32_t passes = 0;
    };
    static SPlanMassDist ReadPlanMassDist(CTolmirDoc& doc)
    {
        CCPOwnerLock lock(&doc);
        SPlanMassDist out;
        const CMassenverteilung* md = doc.GetMassenverteilung();
        for (std::int64_t i = 0; i < md->Curves().GetSize(); ++i) {
            const std::int32_t type = md->Curves()[i].GetProperties().nType;
            if (type == MDTYPE_OLD_FINISHED)
                ++out.oldCurves;
            if (type >= MDTYPE_FINISHED && type <= MDTYPE_PASS_LAST && !out.curves.count(type)) {
                out.curves[type] = md->Curves()[i].GetPoints();
                out.times[type] = md->Curves()[i].GetProperties().nTime;
            }
        }
        out.positions = md->StoredSectionPositions();
        CKaliberplan* plan = lock.GetPlan();
        out.passes = plan->GetPassCount();
        const CWalzprodukt* finished = plan->GetLastProduct();
        double x = 0.0;
        for (int j = 0; j < finished->GetSize(); ++j) {
            if (j > 0)
                x += finished->GetAt(j)->GetParams().length;
            out.expectedPositions.push_back(x);
        }
        return out;
    }
    static void ExpectPlanCurvesAndPositions(const SPlanMassDist& m)
    {
        EXPECT_TRUE(m.curves.count(MDTYPE_FINISHED)) << "the finished product's curve";
        for (std::int32_t pass = 0; pass < std::min(m.passes, 7); ++pass)
            EXPECT_TRUE(m.curves.count(MDTYPE_PASS_FIRST + pass)) << "the curve of pass " << pass + 1;
        ASSERT_GE(m.expectedPositions.size(), 2u);
        ASSERT_EQ(m.positions.size(), m.expectedPositions.size());
        for (std::size_t j = 0; j < m.positions.size(); ++j)
            EXPECT_NEAR(m.positions[j], m.expectedPositions[j], 1e-9);
    }

    // The frame as the canvas shows it (rows top-down, BGRA).
    std::vector<std::uint8_t> CaptureFrame(CCadCanvas& canvas, CRenderer& renderer, SPoint2& size)
    {
        canvas.Refresh(false);
        canvas.Update();
        Pump(100);
        size = canvas.GetClientSize();
        EXPECT_TRUE(canvas.MakeCurrent());
        std::vector<std::uint8_t> bits = CaptureRendererFrame(renderer, size);
        EXPECT_FALSE(bits.empty());
        bits.resize(std::size_t(size.x) * std::size_t(size.y) * 4);
        return bits;
    }
    // Pixels of strong colour: the iso palette's hues at full saturation, not grey shading.
    static std::size_t SaturatedPixels(const std::vector<std::uint8_t>& bits)
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 3 < bits.size(); i += 4) {
            const int hi = std::max({bits[i], bits[i + 1], bits[i + 2]});
            const int lo = std::min({bits[i], bits[i + 1], bits[i + 2]});
            if (hi > 120 && hi - lo > 100)
                ++n;
        }
        return n;
    }

    CTridesign m_design;
};

} // namespace

TEST_F(AppTourGui, NewEditImportIsoClickDeriveAndPlanEditThroughTheRunningApplication)
{
    const std::filesystem::path part = StepPart();
    if (part.empty() || !std::filesystem::exists(part))
        GTEST_SKIP() << "shared CAD files absent";

    // New: the designed plan's curves and the finished product's section positions are written
    // by the document's own rebuild thread.
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    WaitForRebuild(*doc);
    const SPlanMassDist designed = ReadPlanMassDist(*doc);
    ExpectPlanCurvesAndPositions(designed);

    // An edit and its undo: each rebuild writes the curves of the passes anew.
    PumpPastSecond(designed.times.at(MDTYPE_PASS_FIRST + 1));
    {
        CCPOwnerLock lock(doc);
        lock.GetPlan()->TakeSnapshot();
        const SCPSnapshot before = lock.GetPlan()->GetSnapshot();
        CWalzposition* position = lock.GetPlan()->GetPosition(1, 0);
        ASSERT_NE(position, nullptr);
        const std::uint32_t type = lock.GetPlan()->GetSectionData(1, 0).type;
        position->ChangeSectionType(type == SECTION_ROUND ? SECTION_OVAL : SECTION_ROUND);
        doc->RecordCPChange(CString("Section type"), before);
        doc->Touch();
    }
    WaitForRebuild(*doc);
    const SPlanMassDist edited = ReadPlanMassDist(*doc);
    ExpectPlanCurvesAndPositions(edited);
    EXPECT_GT(edited.times.at(MDTYPE_PASS_FIRST + 1), designed.times.at(MDTYPE_PASS_FIRST + 1))
        << "the edited pass's curve is written anew";
    EXPECT_EQ(designed.oldCurves, 0);
    PumpPastSecond(edited.times.at(MDTYPE_PASS_FIRST + 1));
    SendCommand(ID_EDIT_UNDO);
    doc->Touch();
    WaitForRebuild(*doc);
    const SPlanMassDist undone = ReadPlanMassDist(*doc);
    ExpectPlanCurvesAndPositions(undone);
    EXPECT_GT(undone.times.at(MDTYPE_PASS_FIRST + 1), edited.times.at(MDTYPE_PASS_FIRST + 1));

    // The shared STEP part: the view shows the CAD geometry.
    Frame().Documents()->importDialog = [&](SImportFileChoice& choice, bool) {
        choice = {CString(part.string()), 5, true};
        return 0;
    };
    SendCommand(kImportCad);
    ASSERT_NE(doc->GetGeometry(), nullptr);
    Pump();
    CTolmirView& view = Window(*doc).View();
    CCadCanvas& canvas = Window(*doc).Canvas();
    ASSERT_EQ(view.GetKind(), 1);
    CRenderer* renderer = view.GetRenderer();
    ASSERT_NE(renderer, nullptr);
    view.ZoomAll();
    SPoint2 size;
    const std::vector<std::uint8_t> plain = CaptureFrame(canvas, *renderer, size);

    // The iso-colour analysis: the renderer made the shared store, so the meshes get tiles;
    // the settings page shows the data range and sets the limits from it; the frame is coloured.
    ASSERT_NE(GetGLIsoStore(), nullptr) << "made by the view's renderer";
    SendCommand(kDraftAngle);
    ASSERT_TRUE(PumpUntil([&view] { return view.GetPendingIsoMeshes() == 0; }, 60000));
    Pump();
    Frame().SetSelectedObject(std::make_unique<CSelectedIsoColorSettings>());
    Pump();
    CPropertyGrid& grid = Pane().GetGrid();
    CPropertyItem* minimum = grid.FindItemByData(337);
    CPropertyItem* maximum = grid.FindItemByData(338);
    ASSERT_TRUE(minimum && maximum);
    const auto [low, high] = GetGLIsoStore()->Map().GetValueRange();
    ASSERT_LE(low, high) << "the analysis stored values";
    EXPECT_DOUBLE_EQ(std::get<double>(minimum->GetValue()), double(low));
    EXPECT_DOUBLE_EQ(std::get<double>(maximum->GetValue()), double(high));
    EXPECT_LT(std::get<double>(minimum->GetValue()), std::get<double>(maximum->GetValue()));
    Pane().OnPropertyChanged(grid.FindItemByData(339)); // "Set interval limits"
    Pump();
    const SIsoLimits limits = GetIsoColorSettings().GetLimits();
    EXPECT_EQ(limits.lower, std::floor(double(low)));
    EXPECT_EQ(limits.upper, std::ceil(double(high)));
    const std::vector<std::uint8_t> coloured = CaptureFrame(canvas, *renderer, size);
    EXPECT_GT(SaturatedPixels(coloured), SaturatedPixels(plain) + std::size_t(size.x * size.y / 100))
        << "the analysis colours the part";
    Frame().SetSelectedObject(nullptr);
    Pump();

    // A face clicked in the frame: the properties pane shows its geometry page.
    CSurface* face = nullptr;
    SPoint2 at {0, 0};
    ASSERT_TRUE(canvas.MakeCurrent());
    for (int y = size.y / 8; y < size.y && !face; y += size.y / 8)
        for (int x = size.x / 8; x < size.x && !face; x += size.x / 16)
            if (CGeo* g = renderer->PickSurface(x, y); g && g->IsSurface()) {
                face = static_cast<CSurface*>(g);
                at = {x, y};
            }
    ASSERT_NE(face, nullptr) << "a face under some pixel of the frame";
    face->SetName(CString("picked face"));
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetPosition({at.x, at.y});
        event.SetEventObject(&canvas);
        canvas.GetEventHandler()->ProcessEvent(event);
    }
    Pump();
    EXPECT_TRUE(face->IsSelected());
    auto* page = dynamic_cast<CSelectedGeos*>(Frame().GetSelectedObject());
    ASSERT_NE(page, nullptr) << "the geometry page";
    EXPECT_EQ(page->m_bViewBound, 1);
    CPropertyItem* name = grid.FindItemByData(CSelectedGeos::ID_NAME);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::get<CString>(name->GetValue()), CString("picked face"));
    EXPECT_NE(Pane().FindMirror(name), nullptr) << "the row is in the window";
    EXPECT_NE(grid.FindItemByData(CSelectedGeos::ID_COLOR), nullptr);
    CPropertyItem* visible = grid.FindItemByData(CSelectedGeos::ID_VISIBLE);
    ASSERT_NE(visible, nullptr);
    EXPECT_NE(Pane().FindMirror(visible), nullptr);

    // The same from the explorer's geometry entry of another face.
    Frame().SetSelectedObject(nullptr);
    Pump();
    auto* explorer = dynamic_cast<CProjectExplorerWnd*>(Frame().Pane(ID_EXPLORER_PANE));
    ASSERT_NE(explorer, nullptr);
    CProjectExplorerEntryGeo* other = nullptr;
    CGeo* otherGeo = nullptr;
    for (CProjectExplorerEntry* e : explorer->Explorer().GetAllEntries())
        if (auto* g = dynamic_cast<CProjectExplorerEntryGeo*>(e); g && g->GetGeoId() != face->GetId())
            if (CGeo* geo = dynamic_cast<CGeo*>(CEntity::FromId(g->GetGeoId())); geo && geo->IsSurface()) {
                other = g;
                otherGeo = geo;
                break;
            }
    ASSERT_NE(other, nullptr);
    {
        CProjectExplorerTreeCtrl* tree = explorer->Tree();
        Frame().ShowPane(explorer, true);
        tree->ExpandAll();
        ClickExplorerEntry(*tree, other);
        PumpUntil([otherGeo] { return otherGeo->IsSelected(); });
    }
    EXPECT_TRUE(otherGeo->IsSelected());
    EXPECT_FALSE(face->IsSelected());
    page = dynamic_cast<CSelectedGeos*>(Frame().GetSelectedObject());
    ASSERT_NE(page, nullptr) << "the explorer's selection makes the geometry page too";
    name = grid.FindItemByData(CSelectedGeos::ID_NAME);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::get<CString>(name->GetValue()), otherGeo->GetName());

    // The derivation from the part, then an edit of the finished product: the plan's curves
    // and the section positions are there beside the derived curve, and the finished product's
    // curve of before stays as the "Old:" curve.
    const auto curveCount = [doc] {
        CCPOwnerLock lock(doc);
        return doc->GetMassenverteilung()->Curves().GetSize();
    };
    const std::int64_t before = curveCount();
    SendCommand(mdcmd::ID_DERIVE);
    Pump();
    EXPECT_EQ(curveCount(), before + 1) << "the derived curve";
    PumpPastSecond(undone.times.at(MDTYPE_FINISHED));
    {
        CCPOwnerLock lock(doc);
        lock.GetPlan()->TakeSnapshot();
        const SCPSnapshot before = lock.GetPlan()->GetSnapshot();
        const int last = lock.GetPlan()->GetPassCount();
        CWalzposition* position = lock.GetPlan()->GetPosition(last, 1);
        ASSERT_NE(position, nullptr);
        const std::uint32_t type = lock.GetPlan()->GetSectionData(last, 1).type;
        position->ChangeSectionType(type == SECTION_ROUND ? SECTION_OVAL : SECTION_ROUND);
        doc->RecordCPChange(CString("Section type"), before);
        doc->Touch();
    }
    WaitForRebuild(*doc);
    const SPlanMassDist after = ReadPlanMassDist(*doc);
    ExpectPlanCurvesAndPositions(after);
    EXPECT_GT(after.times.at(MDTYPE_FINISHED), undone.times.at(MDTYPE_FINISHED));
    EXPECT_EQ(after.oldCurves, 1) << "the finished product's curve before the edit";
}

TEST_F(AppTourGui, AViewWithoutAnOpenGLContextTellsTheUserInAMessageBox)
{
    ASSERT_EQ(GetRendererCount(), 0) << "no view open yet";
    // A display that gives no context, as the view's first renderer meets it.
    class CNoContext final : public CGLTarget {
    public:
        bool CreateSharedContext() override { return false; }
        void DeleteSharedContext() override {}
        bool MakeCurrent() override { return false; }
        void ReleaseCurrent() override {}
        bool HasWindow() const override { return true; }
        void SwapBuffers() override {}
        void SetSwapInterval(int) override {}
    } none;
    EXPECT_EQ(CreateGLContext(none), nullptr);
    EXPECT_EQ(m_messages, std::vector<std::uint32_t> {IDS_NO_GL_CONTEXT});
    ASSERT_EQ(m_messageTexts.size(), 1u);
    EXPECT_EQ(m_messageTexts[0], "Could not create OpenGL context!");
}
