#include "exchange/ExchangeHooks.h"

#include "exchange/stl/STLFile.h"
#include "geometry/mesh/Trirep.h"
#include "rolling/ExternalMesh.h"

void InstallExchangeHooks()
{
    // Each read runs a job of its own, so it may run on the update thread beside an import.
    SetExternalMeshReader([](const CString& path) { return ReadStlMesh(path); });
}
