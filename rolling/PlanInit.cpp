// A new plan: the defaults every new project starts from.
#include "rolling/Fertigprodukt.h"
#include "rolling/Kaliberplan.h"

namespace {

constexpr double kFirstLength = 1.0;
constexpr double kSecondLength = 200.0;
constexpr double kSecondFillet = 10.0;

} // namespace

// Clears the plan first, then sets stock and rolls, since the finished product is derived from the
// stock's data. Always returns 1.
int CKaliberplan::InitNew()
{
    Clear();
    m_limits = std::make_unique<CGrenzabnahme>();
    SetStock(std::make_unique<CAusgangsmaterial>());
    m_stock->LoadDefaults();
    auto rolls = std::make_unique<CWalzenabmessung>();
    rolls->SetDataDirect(NewPlanRollData());
    SetRollDimensions(std::move(rolls));

    TruncateProducts();
    m_coldDimensions = 1;
    SCSData data;
    // Both positions start from this one section record and differ only in their parameters.
    m_stock->GetProductData(data, 3);
    SRPParams first{};
    first.length = kFirstLength;
    SRPParams second{};
    second.length = kSecondLength;
    second.fillet_radius = kSecondFillet;
    auto finished = std::make_unique<CWalzprodukt>();
    finished->AddPosition(CWalzposition::CWalzpositionFromData(first, data));
    finished->AddPosition(CWalzposition::CWalzpositionFromData(second, data));
    // Scales the lengths 1 and 200 before the product is handed over to the plan.
    CFertigprodukt::ScaleLength(*finished, GetWarmFactor());
    ReplaceFinishedProduct(0, std::move(finished));
    m_passCount = 2;

    // The pass count has to be set by now; products come before the 3D bodies.
    BuildPassesFromRules();
    BuildProductsExact();
    Build3DProducts();
    Build3DToolSegments();
    return 1;
}
