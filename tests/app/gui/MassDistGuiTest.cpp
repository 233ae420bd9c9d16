// The mass-distribution commands in the frame: their state follows the active project's curves,
// a copied curve's page becomes the current page, and Derive waits for CAD geometry.

#include "GuiFixture.h"

#include "app/core/MainFrameLayout.h"
#include "app/wx/DocumentTabs.h"
#include "document/MassDistCommands.h"
#include "document/TolmirDoc.h"
#include "geometry/core/GroupArray.h"
#include "inspector/SelectedMassDissCurve.h"
#include "massdist/MDSettings.h"
#include "massdist/Massenverteilung.h"
#include "rolling/CPOwner.h"

namespace {

using MassDistGui = GuiTest;

TEST_F(MassDistGui, CurveCommandsFollowTheProjectAndTheCopyGetsThePage)
{
    EXPECT_FALSE(Frame().Commands().IsEnabled(mdcmd::ID_NEW_CURVE)) << "no project";
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(Frame().Commands().IsEnabled(mdcmd::ID_DELETE_ALL));
    EXPECT_FALSE(Frame().Commands().IsEnabled(mdcmd::ID_CURVE_COPY)) << "no curve selected";
    SendCommand(mdcmd::ID_NEW_CURVE);
    {
        CCPOwnerLock lock(doc);
        CMasListArray& curves = doc->GetMassenverteilung()->Curves();
        ASSERT_EQ(curves.GetSize(), 1);
        SMDCurveProps props = curves[0].GetProperties();
        props.bSelected = 1;
        curves[0].SetProperties(props);
    }
    EXPECT_TRUE(Frame().Commands().IsEnabled(mdcmd::ID_DELETE_ALL));
    SendCommand(mdcmd::ID_CURVE_COPY);
    Pump();
    EXPECT_TRUE(doc->IsModified());
    doc->SetModifiedFlag(false); // closes without asking
    auto* page = dynamic_cast<CSelectedMassDissCurve*>(Frame().GetSelectedObject());
    ASSERT_NE(page, nullptr);
    CCPOwnerLock lock(doc);
    const CMasListArray& curves = doc->GetMassenverteilung()->Curves();
    ASSERT_EQ(curves.GetSize(), 2);
    EXPECT_EQ(page->GetCurveId(), curves[1].GetId());
}

TEST_F(MassDistGui, DeriveWaitsForGeometry)
{
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(Frame().Commands().IsEnabled(mdcmd::ID_DERIVE)) << "the new project has no CAD geometry";
    EXPECT_TRUE(Frame().Commands().IsEnabled(mdcmd::ID_DERIVE_FILES));
    doc->SetGeometryFromObject(std::make_unique<CGroupArray>(CString("part")));
    EXPECT_TRUE(Frame().Commands().IsEnabled(mdcmd::ID_DERIVE));
    doc->SetModifiedFlag(false);
}

} // namespace
