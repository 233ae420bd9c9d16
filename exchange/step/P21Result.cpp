#include "exchange/step/P21Result.h"

const SP21Units& SP21UnitsRef::DefaultUnits() noexcept
{
    static const SP21Units units{};
    return units;
}

SP21UnitsRef::SP21UnitsRef(SP21Units units) : m_shared(new SShared{std::move(units)}) {}

void SP21UnitsRef::Release() noexcept
{
    if (m_shared->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_shared;
}

void SP21Result::ThrowUnexpected() const
{
    // Empty and from a numbered instance: one the reader met but could not build. An unset
    // parameter or an undefined reference stays a plain refusal of the file.
    if (m_payload.index() == 0 && instance != 0)
        throw CSTEPEmptyValue(__LINE__, CSTEPException::kCommon, std::string(), line, column, "Unexpected value.");
    throw CSTEPException(__LINE__, CSTEPException::kCommon, std::string(), line, column, "Unexpected value.");
}
