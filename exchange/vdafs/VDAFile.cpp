#include "exchange/vdafs/VDAFile.h"
#include "exchange/CadJob.h"
#include "geometry/core/GroupArray.h"

std::unique_ptr<CGroupArray> ReadVdaBytes(CCadJob&, std::string_view)
{
    return nullptr;
}

std::unique_ptr<CGroupArray> ReadVdaFile(CCadJob&)
{
    return nullptr;
}

void WriteVdaFile(CCadJob&, const CGeo&, const SWriterNumbers&)
{
}
