// The document view in its project tab: view kinds and 2D mode through the frame's commands, a
// geometry import into an active and an inactive project, and spine digitizing with the mouse.

#include "CanvasCapture.h"
#include "GuiFixture.h"
#include "PlanProject.h"

#include "../../exchange/CadDataFolder.h"

#include "app/wx/DocumentTabs.h"
#include "document/TolmirDoc.h"
#include "geometry/core/GroupArray.h"
#include "inspector/PageFactory.h"
#include "inspector/SelectedObject.h"
#include "massdist/Massenverteilung.h"
#include "view/wx/CadCanvas.h"
#include "foundation/settings/IsoColorSettings.h"
#include "geometry/mesh/Trirep.h"
#include "view/render/IsoStore.h"
#include "view/render/Renderer.h"
#include "foundation/events/CEventManager.h"
#include "testsupport/TechnologyPlan.h"
#include "view/wx/DocumentView.h"
#include "testsupport/geometry/SurfacesOf.h"

#include <cstdlib>
#include <vector>

namespace {

class CSpinePage final : public CSelectedObject {
public:
    explicit CSpinePage(CTolmirDoc* doc) : m_doc(doc) {}
    EPageKind GetPageKind() const override { return EPageKind::SpineLine; }
    CTolmirDoc* GetDocument() const override { return m_doc; }

private:
    CTolmirDoc* m_doc;
};

// Whatever a test's checks find, its project closes without asking to be saved.
struct SUnmodified {
    CTolmirDoc& doc;
    ~SUnmodified() { doc.SetModifiedFlag(false); }
};

class DocumentViewGui : public GuiTest {
protected:
    CDocumentViewWindow& Window(CTolmirDoc& doc) { return *Frame().Documents()->GetViewWindow(doc); }
    CTolmirDoc& NewProject()
    {
        SendCommand(ID_FILE_NEW);
        Pump();
        return *Frame().GetActiveDocument();
    }
    static void Mouse(CCadCanvas& canvas, wxEventType type, int x, int y)
    {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = y;
        event.SetEventObject(&canvas);
        canvas.GetEventHandler()->ProcessEvent(event);
    }
};

} // namespace

TEST_F(DocumentViewGui, KindCommandsAnd2DModeThroughTheFrame)
{
    CTolmirDoc& doc = NewProject();
    CTolmirView& view = Window(doc).View();
    EXPECT_EQ(Frame().GetActiveDocumentView(), static_cast<CActiveDocumentView*>(&view));
    EXPECT_EQ(view.GetKind(), 3);
    SendCommand(20450); // 2D mode
    EXPECT_TRUE(view.IsPage2DShown());
    SendCommand(20353); // mass distribution: one presentation only
    Pump();
    EXPECT_EQ(view.GetKind(), 5);
    EXPECT_FALSE(view.Is2DMode());
    SendCommand(20350);
    Pump();
    EXPECT_EQ(view.GetKind(), 3);
    EXPECT_FALSE(view.IsPage2DShown()); // back in 3D
    EXPECT_TRUE(Frame().Commands().IsChecked(20350).value_or(false));
}

TEST_F(DocumentViewGui, AnImportSwitchesOnlyTheActiveProjectsView)
{
    CTolmirDoc& first = NewProject();
    CTolmirDoc& second = NewProject();
    ASSERT_EQ(Frame().GetActiveDocument(), &second);
    first.SetGeometry(std::make_unique<CGroupArray>(CString("Imported")));
    Pump();
    EXPECT_EQ(Window(first).View().GetKind(), 3);
    second.SetGeometry(std::make_unique<CGroupArray>(CString("Imported")));
    Pump();
    EXPECT_EQ(Window(second).View().GetKind(), 1);
}

TEST_F(DocumentViewGui, TwoDigitizedPointsAndARightClickShowTheSpineLinePage)
{
    SetPageMaker(EPageKind::SpineLine,
                 [](CTolmirDoc& d, std::int64_t) { return std::make_unique<CSpinePage>(&d); });
    CTolmirDoc& doc = NewProject();
    SendCommand(20355);
    Pump();
    CActiveDocumentView* active = Frame().GetActiveDocumentView();
    ASSERT_NE(active, nullptr);
    ASSERT_TRUE(active->StartSpineDigitizing());
    CCadCanvas& canvas = Window(doc).Canvas();
    for (const auto& [x, y] : {std::pair{40, 40}, std::pair{120, 90}}) {
        Mouse(canvas, wxEVT_LEFT_DOWN, x, y);
        Mouse(canvas, wxEVT_LEFT_UP, x, y);
    }
    Mouse(canvas, wxEVT_RIGHT_DOWN, 120, 90);
    Mouse(canvas, wxEVT_RIGHT_UP, 120, 90);
    Pump();
    EXPECT_FALSE(active->IsSpineDigitizing());
    {
        // The new plan's rebuild pass may still be refreshing the distribution: read it as the
        // window does, under the document lock.
        CCPOwnerLock lock(&doc);
        EXPECT_EQ(doc.GetMassenverteilung()->SpinePoints().GetSize(), 2);
    }
    ASSERT_NE(Frame().GetSelectedObject(), nullptr);
    EXPECT_EQ(Frame().GetSelectedObject()->GetPageKind(), EPageKind::SpineLine);
    SetPageMaker(EPageKind::SpineLine, {});
}

namespace {

// The canvas's frame as the image export copies it (blue, green, red, alpha; rows top-down).
std::vector<std::uint8_t> CaptureFrame(CCadCanvas& canvas, CTolmirView& view)
{
    canvas.Refresh();
    canvas.Update();
    PumpToolkit(100);
    if (!canvas.MakeCurrent() || !view.GetRenderer())
        return {};
    return CaptureRendererFrame(*view.GetRenderer(), canvas.GetClientSize());
}

} // namespace

// A key part imported into the project shows its colours in the CAD view when the isolines
// button is pressed, and the legend stands above it, as the plan's products do.
TEST_F(DocumentViewGui, IsolinesColourAnImportedPartInTheCadView)
{
    const auto path = cad_data::File("step", "trj8_k1-ug-214.stp");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    CTolmirDoc& doc = NewProject();
    const bool imported = doc.ImportCADFile(CString(path.string()), 0, true);
    wxString told;
    for (const wxString& text : m_messageTexts)
        told += text + "\n";
    ASSERT_TRUE(imported) << told;
    Pump(200);
    const SUnmodified unmodified{doc};
    CTolmirView& view = Window(doc).View();
    CCadCanvas& canvas = Window(doc).Canvas();
    ASSERT_EQ(view.GetKind(), 1);
    const std::vector<std::uint8_t> shaded = CaptureFrame(canvas, view);
    ASSERT_FALSE(shaded.empty());

    SendCommand(ID_VIEW_ISOLINES);
    std::vector<CGeo*> faces;
    testsupport::CollectSurfaces(*doc.GetGeometry(), faces);
    ASSERT_GT(faces.size(), 5u);
    const auto allStamped = [&] {
        for (CGeo* face : faces)
            if (const CTrirep* mesh = face->GetTrirep<CTrirep>(); mesh && mesh->GetTriangleCount() > 0 &&
                                                                  mesh->GetIsoStamp() != GetIsoLineMode())
                return false;
        return true;
    };
    EXPECT_TRUE(PumpUntil(allStamped, 20000)) << "every meshed face gets its iso values";
    EXPECT_TRUE(Frame().Commands().IsChecked(ID_VIEW_ISOLINES).value_or(false));
    const std::vector<std::uint8_t> iso = CaptureFrame(canvas, view);
    ASSERT_EQ(iso.size(), shaded.size());
    const SPoint2 size = canvas.GetClientSize();
    // The legend's bar (placement 3: the top edge, the middle half of the width) is painted
    // with the palette's colours; the part's pixels change from shading to colours.
    int legendColoured = 0, changed = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const std::size_t i = (std::size_t(y) * size.x + x) * 4;
            const int d = std::abs(iso[i] - shaded[i]) + std::abs(iso[i + 1] - shaded[i + 1]) +
                          std::abs(iso[i + 2] - shaded[i + 2]);
            if (d > 30)
                ++changed;
            const float top = 0.04f * size.x, thick = 0.025f * size.y;
            if (d > 30 && y > top + 2 && y < top + thick - 2 && x > size.x / 4 + 2 && x < 3 * size.x / 4 - 2)
                ++legendColoured;
        }
    EXPECT_GT(legendColoured, 100) << "the legend stands at the top";
    EXPECT_GT(changed, 2000) << "the part shows colours";
}

namespace {

// Pixels along the middle of the iso legend's bar, less its ends: how many are of a blue hue
// (the rainbow has them, the green-to-red ramp none) and how many of a green one.
struct SLegendHues {
    int blue = 0, green = 0, all = 0;
};
SLegendHues LegendHues(const std::vector<std::uint8_t>& frame, SPoint2 size)
{
    const CCADViewEx::SIsoLegendLayout l = CCADViewEx::LayoutIsoLegend(GetIsoColorSettings(), size.x, size.y);
    SLegendHues hues;
    const int y = int((l.top + l.bottom) / 2);
    for (int x = int(l.left) + 4; x < int(l.right) - 4; ++x) {
        const std::size_t i = (std::size_t(y) * size.x + x) * 4; // blue, green, red, alpha
        const int b = frame[i], g = frame[i + 1], r = frame[i + 2];
        hues.blue += b > 150 && b > r + 60 && b > g + 20;
        hues.green += g > 150 && g > r + 60 && g > b + 60;
        ++hues.all;
    }
    return hues;
}

} // namespace

// The legend of the iso display shows the palette the part is drawn with: from the first frame
// after a start with a quantity and the rainbow kept from the last run, and again when the
// palette changes on the settings page.
TEST_F(DocumentViewGui, TheIsoLegendFollowsThePaletteFromTheStartAndOnEveryChange)
{
    // A fresh process's shared store holds the default green-to-red ramp until the settings
    // give it theirs.
    if (CGLIsoStore* store = GetGLIsoStore())
        store->SetPalette(MakeDefaultIsoPalette(), true);
    UpdateIsoColorSettings([](SIsoColorSettings& s) {
        s.line_mode = 7; // the draft angle
        s.color_map = 0; // the rainbow
    });
    CTolmirDoc* made = NewPlanProject(testsupport::RoundOvalRoundPlan);
    ASSERT_NE(made, nullptr);
    CTolmirDoc& doc = *made;
    const SUnmodified unmodified{doc};
    CTolmirView& view = Window(doc).View();
    CCadCanvas& canvas = Window(doc).Canvas();
    ASSERT_EQ(view.GetKind(), 3);
    SendCommand(ID_VIEW_ISOLINES);
    ASSERT_TRUE(PumpUntil([&] { return view.GetPendingIsoMeshes() == 0; }, 20000));
    Pump(200);
    const SPoint2 size = canvas.GetClientSize();
    const SLegendHues rainbow = LegendHues(CaptureFrame(canvas, view), size);
    ASSERT_GT(rainbow.all, 100);
    EXPECT_GT(rainbow.blue, rainbow.all / 10) << "the rainbow's blue";

    // The green-to-red ramp chosen on the settings page.
    UpdateIsoColorSettings([](SIsoColorSettings& s) { s.color_map = 1; });
    CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY);
    Pump(300);
    const SLegendHues ramp = LegendHues(CaptureFrame(canvas, view), size);
    EXPECT_EQ(ramp.blue, 0) << "no blue in the green-to-red ramp";
    EXPECT_GT(ramp.green, ramp.all / 10) << "the ramp's green";
}
