#include "exchange/step/P21Result.h"

namespace {

const std::shared_ptr<const SP21Units>& DefaultUnits()
{
    static const std::shared_ptr<const SP21Units> units = std::make_shared<const SP21Units>();
    return units;
}

} // namespace

SP21UnitsRef::SP21UnitsRef() : m_units(DefaultUnits()) {}

SP21UnitsRef::SP21UnitsRef(std::shared_ptr<const SP21Units> units)
    : m_units(units ? std::move(units) : DefaultUnits())
{
}

void SP21Result::ThrowUnexpected() const
{
    // Empty and from a numbered instance: one the reader met but could not build. An unset
    // parameter or an undefined reference stays a plain refusal of the file.
    if (m_payload.index() == 0 && instance != 0)
        throw CSTEPEmptyValue(__LINE__, CSTEPException::kCommon, std::string(), line, column, "Unexpected value.");
    throw CSTEPException(__LINE__, CSTEPException::kCommon, std::string(), line, column, "Unexpected value.");
}
