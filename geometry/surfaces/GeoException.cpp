#include "geometry/surfaces/GeoException.h"

#include <utility>

CGeoException::CGeoException(std::string message, const CSurface* surface)
    : CExceptionBase(std::move(message), 0, -1, "???"), m_surface(surface)
{
}
