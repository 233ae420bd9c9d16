#pragma once

// The text of the STEP file our export writes for a group, under a fixed file name and time
// stamp so that files compare byte for byte.

#include "exchange/step/STEPExport.h"
#include "geometry/core/GroupArray.h"

#include <string>

namespace step_test {

inline std::string StepExportText(const CGroupArray& group, const char* fileName)
{
    return PrintStepFile(BuildStepExport(group, MakeStepExportHeader(fileName, "2026-03-05T14:07:09+0100"), nullptr));
}

} // namespace step_test
