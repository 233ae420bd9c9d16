/*
 * Supplies the empty defaults at which a call ends when no class in the chain declares the
 * operation, the filling and searching of the registry, and the scaling of measures.
 */
#include "exchange/step/STEPEntity.h"

IMPLEMENT_DYNAMIC(CSTEPEntity, CObject)

SP21Result CSTEPEntity::Evaluate(const std::vector<SP21Result>&) const
{
    return {};
}

SP21Result CSTEPEntity::EvaluateComplex(const SP21PartialRecords&) const
{
    return {};
}

void CSTEPEntity::LinkPass(std::uint64_t, SP21Node&, CSTEPEvaluator&) const {}

void CSTEPEntity::PostPass(SP21Result&, const std::vector<SP21Result*>&) const {}

void CSTEPEntityRegistry::Add(std::unique_ptr<const CSTEPEntity> prototype)
{
    if (!prototype || m_byKeyword.contains(prototype->GetKeyword()))
        return;
    // The index must take the raw pointer before the move below empties prototype; the pointer
    // stays valid when the vector grows.
    m_byKeyword.emplace(prototype->GetKeyword(), prototype.get());
    m_prototypes.push_back(std::move(prototype));
}

const CSTEPEntity* CSTEPEntityRegistry::Find(std::string_view keyword) const
{
    const auto it = m_byKeyword.find(keyword);
    return it == m_byKeyword.end() ? nullptr : it->second;
}

double ConvertMeasure(const SP21Unit& unit, double x)
{
    // Prefix codes 2 .. 17: exa .. atto, in the order of ISO 10303-41.
    static constexpr double kPowers[] = {1e18, 1e15, 1e12, 1e9,  1e6,   1e3,   100,   10,
                                         0.1,  0.01, 0.001, 1e-6, 1e-9, 1e-12, 1e-15, 1e-18};
    // Kilo is code 7, index 5, so x = 2 with factor 1 gives 2000.
    const double p = unit.prefix >= 2 && unit.prefix <= 17 ? kPowers[unit.prefix - 2] : 1.0;
    return x * unit.factor * p;
}
