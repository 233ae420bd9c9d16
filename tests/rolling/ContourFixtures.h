#pragma once
// Fixtures of the contour tests: section records outside a plan, a section whose outline the
// test gives, and checks that a contour and a record hold only finite numbers.

#include "geometry/curves/Composite.h"
#include "rolling/Querschnitt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace contourtest {

inline SCSData Record(std::uint32_t type, double area, double ratio = 1.5)
{
    SCSData d;
    CQuerschnitt::InitSectionData(d);
    d.type = type;
    d.target_area = area;
    d.area = area;
    d.ratio = ratio;
    d.flash_corner_radius_front = 3.0;
    d.flash_corner_radius_rear = 3.0;
    d.reduction = 0.1;
    return d;
}

inline std::unique_ptr<CQuerschnitt> Section(const SCSData& d) { return CQuerschnitt::CreateWithType(d); }

inline const CComposite* Half(const CQuerschnitt& s, ContourSlot slot)
{
    const CGeo* g = s.GetContourSlot(slot);
    return g && g->IsComposite() ? static_cast<const CComposite*>(g) : nullptr;
}

// Twice the sum of the product halves' areas.
inline double SectionArea(const CQuerschnitt& s)
{
    const CComposite* b = Half(s, SLOT_PRODUCT_BOTTOM);
    const CComposite* t = Half(s, SLOT_PRODUCT_TOP);
    return b && t ? 2.0 * (b->GetTotalArea() + t->GetTotalArea()) : NAN;
}

inline bool FinitePoint(const CVertex& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Every member's ends (and an arc's centre and radius) finite, and the members joined.
inline void ExpectSoundChain(const CComposite& c)
{
    ASSERT_GT(c.GetSize(), 0);
    CVertex last;
    bool first = true;
    for (std::int32_t i = 0; i < c.GetSize(); ++i) {
        const CGeo* g = c.GetAt(i);
        ASSERT_TRUE(g);
        EXPECT_TRUE(FinitePoint(g->GetStartPoint()) && FinitePoint(g->GetEndPoint())) << "member " << i;
        if (g->IsCircle()) {
            EXPECT_TRUE(FinitePoint(g->GetCenter()) && std::isfinite(g->GetRadius())) << "member " << i;
        }
        if (!first) {
            EXPECT_LT((g->GetStartPoint() - last).Length(), 1e-6) << "gap before member " << i;
        }
        last = g->GetEndPoint();
        first = false;
    }
}

// The first forty doubles of the record (every one before the asymmetric values) and those.
inline void ExpectFiniteRecord(const SCSData& d)
{
    const double* v = &d.area;
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(std::isfinite(v[i])) << "double " << i;
}

// A section whose outline the test builds.
class OutlineSection : public CQuerschnitt {
public:
    OutlineSection(const SCSData& d, std::function<int(CComposite&, SCSData&)> build) : m_build(std::move(build))
    {
        m_data = d;
    }
    int BuildContour() override
    {
        ++builds;
        return m_build(Work(), m_data);
    }
    int builds = 0;

private:
    std::function<int(CComposite&, SCSData&)> m_build;
};

} // namespace contourtest
