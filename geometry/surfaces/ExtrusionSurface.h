#pragma once
// A surface of linear extrusion: a profile curve swept along a direction (the STEP reader's
// surface of linear extrusion; the face builder turns it into a surface).

#include "geometry/core/Geo.h"

#include <memory>

class CExtrusionSurface : public CGeo {
    DECLARE_SERIAL(CExtrusionSurface)
public:
    // No profile, zero direction.
    CExtrusionSurface() = default;
    // Keeps a deep copy of the profile (null when its class cannot be copied).
    CExtrusionSurface(const CGeo& profile, const CVektor& direction);
    CExtrusionSurface(const CExtrusionSurface&) = delete;
    CExtrusionSurface& operator=(const CExtrusionSurface&) = delete;

    // The profile by its own transform; the direction through the 3x3 block, normalized.
    void Transform(const CMatrix& m) override;

    const CGeo* GetProfile() const { return m_profile.get(); }
    const CVektor& GetDirection() const { return m_direction; }

private:
    std::unique_ptr<CGeo> m_profile;
    CVektor m_direction;
};
