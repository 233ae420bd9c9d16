#include "rolling/ExternalMesh.h"

#include "geometry/mesh/Trirep.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::mutex& ReaderLock()
{
    static std::mutex m;
    return m;
}

ExternalMeshReader& Reader()
{
    static ExternalMeshReader reader;
    return reader;
}

} // namespace

void SetExternalMeshReader(ExternalMeshReader reader)
{
    const std::lock_guard<std::mutex> lock(ReaderLock());
    Reader() = std::move(reader);
}

std::unique_ptr<CTrirep> ReadExternalMesh(const CString& path)
{
    ExternalMeshReader reader;
    {
        const std::lock_guard<std::mutex> lock(ReaderLock());
        reader = Reader();
    }
    if (!reader || path.GetLength() == 0)
        return nullptr;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path.ToUtf8()), ec) || ec)
        return nullptr; // folders, devices and pipes are never opened
    try {
        return reader(path);
    } catch (...) {
        // Whatever the file does to the reader, the contact keeps the tessellated mesh.
        return nullptr;
    }
}
