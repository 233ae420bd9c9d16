// The spread of one position: its section's new width-to-height ratio after the reduction.

#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/SpreadTables.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

// Works on a copy of the section's record and stores the new ratio through SetCSdata. 0 means the
// position has no place in a plan or no section; 1 also covers the cases where nothing is changed:
// the first pass, a shape that does not spread, no previous section.
int CWalzposition::CalcSpread()
{
    const int pass = PassIndex();
    const int index = m_pPlan ? IndexInProduct() : -1;
    if (pass < 0 || index < 0 || !m_section)
        return 0;
    SCSData next = m_section->GetCSdata();
    if (!IsOvalLikeType(next.type) || pass < 1)
        return 1;
    const CWalzposition* before = m_pPlan->GetPosition(pass - 1, index);
    CQuerschnitt* previous = before ? before->GetQuerschnitt() : nullptr;
    if (!previous)
        return 1;
    previous->UpdateProductContour();
    previous->UpdateToolContour();
    const double red = next.reduction;
    const std::uint32_t previousType = previous->GetCSdata().type;
    double result = 1.001; // no spread beyond what the previous pass already stands for
    if (IsOvalLikeType(previousType)) {
        // Only the reduction beyond the equivalent one counts, rescaled to what is left: red 0.4
        // with m 0.2 looks up 0.2 / 0.8 = 0.25. At or below m the 1.001 stays.
        const double m = m_pPlan->EquivalentReduction(pass, index);
        if (red > m)
            result = LookupSpreadTable((red - m) / (1.0 - m), m_params.spread_table);
    } else if ((previousType & SECTION_SHAPE_MASK) == SECTION_ROUND
               && (next.type & SECTION_SHAPE_MASK) == SECTION_OVAL && m_pPlan->GetDatabase() == 1) {
        result = m_pPlan->RoundToOvalSpread(pass, index, red);
    } else {
        result = LookupSpreadTable(red, m_params.spread_table);
    }
    next.ratio = result;
    m_section->SetCSdata(next, 1);
    return 1;
}
