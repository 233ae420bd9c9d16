#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/ExtrusionSurface.h"

#include <gtest/gtest.h>

namespace {

// Imported trees hold surfaces that cannot be cloned. Pruning used to take the only
// sub-group's members over as clones, so these vanished from the tree.
TEST(GroupPrune, SurfacesWithoutCopiesSurviveTheTakeOver)
{
    CGroupArray imported;
    imported.Add(std::make_unique<CGroupArray>()); // empty: goes
    auto body = std::make_unique<CGroupArray>(CString(u"body"));
    auto* cone = static_cast<CConical*>(body->GetAt(body->Add(std::make_unique<CConical>())));
    const CGeo* extrusion = body->GetAt(body->Add(std::make_unique<CExtrusionSurface>()));
    ASSERT_EQ(CGeo::Clone(cone), nullptr);
    imported.Add(std::move(body));

    imported.Prune();
    EXPECT_EQ(imported.GetName(), CString(u"body"));
    ASSERT_EQ(imported.GetSize(), 2);
    EXPECT_EQ(imported.GetAt(0), cone);
    EXPECT_EQ(imported.GetAt(1), extrusion);
}

} // namespace
