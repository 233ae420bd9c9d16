#pragma once
// What the export driver gives the writers (exchange/CadImport.h runs the exports): the number
// format per file type from the profile's `precision` n and `decimal_point`, and the mesh design
// of the STL export.
//
//   EDX, IGES: n digits, integer tolerance 1e-8 at n = 0, else 10^-n (table values: not a tolerance)
//   VDA-FS:    min(n, 16) digits, 1e-10 at n = 0, else 10^-min(n, 16) (table values: not a tolerance)
//   STL:       n digits, 10^-n (1 at n = 0, where only an exact integer is written as one)
// 10^-n is computed as 1 / 10^n.

#include "exchange/text/NumberFormat.h"
#include "foundation/settings/Tridesign.h"

#include <cstdint>

struct S3DExportSettingsTolmir;

SWriterNumbers ExportNumbers(std::int32_t type, std::uint8_t precision, bool decimalPoint);
// {max(stl_sektol, 0.001), max(stl_trisize, 0.01), pi/6, 1, TRIDESIGN_DEFAULT}
CTridesign StlExportDesign(const S3DExportSettingsTolmir& settings);
