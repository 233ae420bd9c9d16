#pragma once
// The failure of the mass-distribution computations (derivation from CAD geometry, spine line);
// the document's derive command catches it and shows its text.

#include "foundation/Exceptions.h"

#include <cstdint>
#include <string>

class CMassDisException : public CExceptionBase {
public:
    CMassDisException(std::string message, std::int32_t kind, std::int32_t line = -1);
    CMassDisException(const CMassDisException&) = default;
    std::int32_t Kind() const { return m_kind; }

private:
    std::int32_t m_kind;
};
