#pragma once
// Small curves and distributions for the mass-distribution tests.

#include "foundation/events/CEventManager.h"
#include "massdist/MDSettings.h"
#include "massdist/Massenverteilung.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace mdtest {

inline CPoint2DArray Points(std::initializer_list<CPoint2D> points)
{
    return CPoint2DArray(std::vector<CPoint2D>(points));
}

inline CMasListItem Curve(std::int32_t type, std::initializer_list<CPoint2D> points, double start = 0.0,
                          const char* name = "curve")
{
    SMDCurveProps props;
    props.strName = CString(name);
    props.nType = type;
    props.dStart = start;
    CMasListItem c(nullptr, props);
    c.PointsForUpdate() = Points(points);
    return c;
}

// Every test starts with the display warm, the start-up profile list and the palette at 0, and
// leaves no posted event behind.
class MassDist : public ::testing::Test {
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }
    static void Restore()
    {
        SetMassDistColdDisplay(false);
        GetMDProfiles().Reset();
        ResetPalette();
        CEventManager::ProcessEvents();
    }
};

} // namespace mdtest
