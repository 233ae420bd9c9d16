// A new plan: the defaults every new project starts from.
#include "rolling/Fertigprodukt.h"
#include "rolling/Kaliberplan.h"

#include <numbers>

namespace {

constexpr double kFirstLength = 1.0;
constexpr double kSecondLength = 200.0;
constexpr double kSecondFillet = 10.0;

// The roll values of a new plan over the constructor defaults.
void NewPlanRollValues(STDData& r)
{
    r.outer_diameter = 370.0;
    r.inner_diameter = 240.0;
    r.flash_size = 3.0;
    r.default_flash_corner_radius = 3.0;
    r.cutter_radius = 3.1;
    for (int i = 0; i < ROLL_SEGMENT_COUNT; ++i) {
        r.segment_width[i] = 100.0;
        r.front_corner_radius[i] = 5.0;
        r.segment_angle[i] = std::numbers::pi / 2.0;
    }
    r.default_leading_groove_depth = 1.5;
    r.default_draft_angle = 0.0;
    r.leading_groove_radius = 5.1;
}

} // namespace

int CKaliberplan::InitNew()
{
    Clear();
    m_limits = std::make_unique<CGrenzabnahme>();
    SetStock(std::make_unique<CAusgangsmaterial>());
    m_stock->LoadDefaults();
    auto rolls = std::make_unique<CWalzenabmessung>();
    STDData r = rolls->GetData();
    NewPlanRollValues(r);
    rolls->SetDataDirect(r);
    SetRollDimensions(std::move(rolls));

    TruncateProducts();
    m_coldDimensions = 1;
    SCSData data;
    m_stock->GetProductData(data, 3);
    SRPParams first{};
    first.length = kFirstLength;
    SRPParams second{};
    second.length = kSecondLength;
    second.fillet_radius = kSecondFillet;
    auto finished = std::make_unique<CWalzprodukt>();
    finished->AddPosition(CWalzposition::CWalzpositionFromData(first, data));
    finished->AddPosition(CWalzposition::CWalzpositionFromData(second, data));
    CFertigprodukt::ScaleLength(*finished, GetWarmFactor());
    ReplaceFinishedProduct(0, std::move(finished));
    m_passCount = 2;

    BuildPassesFromRules();
    // The exact products, the 3D products and the 3D tool segments are left to the geometry
    // rebuild.
    return 1;
}
