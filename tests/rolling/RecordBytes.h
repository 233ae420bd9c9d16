#pragma once
// Hand-built bytes of the rolling records, field by field.

#include "ArchiveBytes.h"

#include <bit>
#include <cstdint>

namespace plantest {

inline ArchiveBytes& Zeros(ArchiveBytes& b, int n)
{
    for (int i = 0; i < n; ++i)
        b.u8(0);
    return b;
}

// A section record in the current layout, with the class tag already written: all values 0
// except the type, the target area, the ratio and the two roll values.
inline ArchiveBytes& SectionFields(ArchiveBytes& b, std::uint32_t type, double targetArea, double ratio,
                                   double flashSize = 3.2, double leadingGrooveRadius = 489.0)
{
    b.u8(0).u32(0).u32(0).u32(0).u32(type).u32(0).u32(0);
    for (int i = 0; i < 9; ++i)
        b.u32(0);
    F64(b, targetArea);
    F64(b, ratio);
    F64(b, flashSize);
    F64(F64(F64(b, 0.0), 0.0), 0.0);
    F64(b, leadingGrooveRadius);
    for (int i = 0; i < 6 + 10 + 1 + 8; ++i)
        F64(b, 0.0);
    return b;
}

struct SPositionFields {
    double length = 50.0;
    double fillet = 10.0;
    double motion = 0.05;
    double impression = 48.0;
    double rollAngle = 0.25;
    double attack = 0.125;
    double volume = 15000.0;
    double heightFillet = 7.5;
    double reduction = 0.2;
    double flashFront = 2.5;
    double flashRear = 3.5;
    double ratio = 1.0;
    double lengthCorrection = 1.25;
    std::int32_t flashSet = 1;
    std::int32_t grooveDepthSet = 0;
    std::int32_t draftSet = 1;
    std::int32_t linked = 1;
    std::uint8_t spreadTable = 3;
};

// The 234 bytes after the section object.
inline ArchiveBytes& PositionFields(ArchiveBytes& b, const SPositionFields& f)
{
    for (double v : {f.length, f.fillet, f.motion, f.impression, f.rollAngle, f.attack, f.volume, f.heightFillet})
        F64(b, v);
    F64(F64(b, 0.0), 0.0);
    F64(F64(F64(b, f.reduction), f.flashFront), f.flashRear);
    F64(F64(b, 0.0), 0.0);
    F64(b, f.ratio);
    F64(F64(b, 0.0), 0.0);
    F64(b, f.lengthCorrection);
    for (int i = 0; i < 7; ++i)
        F64(b, 0.0);
    b.u32(static_cast<std::uint32_t>(f.flashSet)).u32(static_cast<std::uint32_t>(f.grooveDepthSet));
    b.u32(static_cast<std::uint32_t>(f.draftSet)).u32(static_cast<std::uint32_t>(f.linked));
    b.u8(f.spreadTable);
    return Zeros(b, 9);
}

} // namespace plantest
