/*
 * Builds the mass-distribution error, replacing an empty message by a general sentence so that the
 * text is not blank.
 */
#include "massdist/MassDisException.h"

#include <utility>

CMassDisException::CMassDisException(std::string message, std::int32_t kind, std::int32_t line)
    : CExceptionBase(message.empty() ? std::string("The mass distribution could not be computed.") : std::move(message),
                     0, line, "Massenverteilung"),
      m_kind(kind)
{
}
