/*
 * Passes a surface failure's text to the base exception and keeps the surface's address.
 */
#include "geometry/surfaces/GeoException.h"

#include <utility>

// An empty message becomes a general sentence.
CGeoException::CGeoException(std::string message, const CSurface* surface)
    : CExceptionBase(message.empty() ? std::string("A surface operation failed.") : std::move(message), 0, -1, "???"),
      m_surface(surface)
{
}
