#pragma once
// Geometry data the kernel refuses: a curve or surface whose degrees, counts, knots, weights or
// angles no valid object can carry. It is refused data (a member of the exception family), so a
// reader that met it in a file drops that element and says so; a caller's broken precondition (an
// index outside an array, counts of two arguments that differ) stays CInvalidArgException or
// std::invalid_argument and is never caught as refused data. So whatever a file can hold and the
// kernel cannot carry (an order, knots, multiplicities, weights, a count beyond a cap, an empty
// trim loop, a number that is not finite) raises this type, and the readers catch this type and
// the other refused-data kinds only, never std::invalid_argument.

#include "platform/ExceptionBase.h"

#include <string>

class CRefusedGeometry : public CExceptionBase {
public:
    explicit CRefusedGeometry(std::string message, std::int32_t line = -1, const char* file = "???")
        : CExceptionBase(message.empty() ? std::string("The geometry data was refused.") : std::move(message), 0,
                         line, file)
    {
    }
};
