#pragma once
// The failure of a surface operation (a patch net that does not fit its degrees, too many
// patches). It names the surface it failed on and never dereferences it: the surface may be
// half built and is destroyed while the exception propagates.

#include "foundation/Exceptions.h"

#include <string>

class CSurface;

class CGeoException : public CExceptionBase {
public:
    explicit CGeoException(std::string message, const CSurface* surface = nullptr);
    const CSurface* Surface() const { return m_surface; }

private:
    const CSurface* m_surface;
};
