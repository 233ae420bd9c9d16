#pragma once
// Where the initial contact gets an outside mesh for the previous pass (an STL file named in
// the pass's contact record). The reader lives in the CAD exchange layer above the rolling
// model, which installs it here at start; without it no outside mesh is read.
//
// ReadExternalMesh opens nothing but a regular file and only reads it. It gives null, never an
// error, when the path names no regular file, no reader is installed, or the reader gives
// null or throws: the caller then keeps its own mesh.

#include "platform/CString.h"

#include <functional>
#include <memory>

class CTrirep;

using ExternalMeshReader = std::function<std::unique_ptr<CTrirep>(const CString& path)>;

// Installs the reader (an empty function removes it). Safe against concurrent reads.
void SetExternalMeshReader(ExternalMeshReader reader);
std::unique_ptr<CTrirep> ReadExternalMesh(const CString& path);
