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

#include <set>

namespace {

using MassDistGui = GuiTest;

// Curves are told apart by id alone: the test takes the set of ids after each command and removes
// those already known, so exactly one id must remain each time.
TEST_F(MassDistGui, CurveCommandsFollowTheProjectAndTheCopyGetsThePage)
{
    EXPECT_FALSE(Frame().Commands().IsEnabled(mdcmd::ID_NEW_CURVE)) << "no project";
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(Frame().Commands().IsEnabled(mdcmd::ID_CURVE_COPY)) << "no curve selected";
    // The rebuild writes the plan's own curves first; the commands' curves come beside them.
    ASSERT_TRUE(PumpUntil([doc] {
        CCPOwnerLock lock(doc);
        return lock.GetPlan()->GetDirty() == 0;
    }, 60000));
    // Returns a copy of the ids made under the plan lock, so an earlier set stays comparable after
    // later commands change the list.
    const auto ids = [doc] {
        CCPOwnerLock lock(doc);
        std::set<std::int32_t> all;
        const CMasListArray& curves = doc->GetMassenverteilung()->Curves();
        for (std::int64_t i = 0; i < curves.GetSize(); ++i)
            all.insert(curves[i].GetId());
        return all;
    };
    // Taken only once the plan is no longer dirty; a curve the rebuild wrote after this point
    // would count as added. With plan ids 1 and 2, a new curve 3 leaves just 3 after the erase.
    const std::set<std::int32_t> plan = ids();
    SendCommand(mdcmd::ID_NEW_CURVE);
    std::set<std::int32_t> added = ids();
    for (std::int32_t id : plan)
        added.erase(id);
    ASSERT_EQ(added.size(), 1u);
    const std::int32_t curveId = *added.begin();
    {
        // The lock lasts for this block only and is released before the next command is sent. The
        // properties are edited in a local variable, so the selection reaches the curve only
        // through SetProperties.
        CCPOwnerLock lock(doc);
        CMasListItem* curve = doc->GetMassenverteilung()->Curves().FindById(curveId);
        ASSERT_NE(curve, nullptr);
        SMDCurveProps props = curve->GetProperties();
        props.bSelected = 1;
        curve->SetProperties(props);
    }
    EXPECT_TRUE(Frame().Commands().IsEnabled(mdcmd::ID_DELETE_ALL));
    SendCommand(mdcmd::ID_CURVE_COPY);
    Pump();
    EXPECT_TRUE(doc->IsModified());
    doc->SetModifiedFlag(false); // closes without asking
    // The cast gives null when nothing or another kind of page is current, so this also checks the
    // page type.
    auto* page = dynamic_cast<CSelectedMassDissCurve*>(Frame().GetSelectedObject());
    ASSERT_NE(page, nullptr);
    std::set<std::int32_t> copies = ids();
    for (std::int32_t id : plan)
        copies.erase(id);
    // The source curve is still in the list beside its copy and has to go too.
    copies.erase(curveId);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(page->GetCurveId(), *copies.begin());
}

TEST_F(MassDistGui, DeriveWaitsForGeometry)
{
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(Frame().Commands().IsEnabled(mdcmd::ID_DERIVE)) << "the new project has no CAD geometry";
    EXPECT_TRUE(Frame().Commands().IsEnabled(mdcmd::ID_DERIVE_FILES));
    // A group built from just a name is enough to enable the command; no CAD file is read.
    doc->SetGeometryFromObject(std::make_unique<CGroupArray>(CString("part")));
    EXPECT_TRUE(Frame().Commands().IsEnabled(mdcmd::ID_DERIVE));
    doc->SetModifiedFlag(false);
}

} // namespace
