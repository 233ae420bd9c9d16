// The document view in its project tab: view kinds and 2D mode through the frame's commands, a
// geometry import into an active and an inactive project, and spine digitizing with the mouse.

#include "GuiFixture.h"

#include "app/wx/DocumentTabs.h"
#include "document/TolmirDoc.h"
#include "geometry/core/GroupArray.h"
#include "inspector/PageFactory.h"
#include "inspector/SelectedObject.h"
#include "massdist/Massenverteilung.h"
#include "view/wx/CadCanvas.h"
#include "view/wx/DocumentView.h"

namespace {

class CSpinePage final : public CSelectedObject {
public:
    explicit CSpinePage(CTolmirDoc* doc) : m_doc(doc) {}
    EPageKind GetPageKind() const override { return EPageKind::SpineLine; }
    CTolmirDoc* GetDocument() const override { return m_doc; }

private:
    CTolmirDoc* m_doc;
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
    EXPECT_EQ(doc.GetMassenverteilung()->SpinePoints().GetSize(), 2);
    ASSERT_NE(Frame().GetSelectedObject(), nullptr);
    EXPECT_EQ(Frame().GetSelectedObject()->GetPageKind(), EPageKind::SpineLine);
    SetPageMaker(EPageKind::SpineLine, {});
}
