#pragma once
// The real STEP files of the shared CAD data, found at run time: TOLMIR_CAD_DATA/step, else
// shared/data/cad/step beside the checkout or one level further up.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace benchstep {

namespace fs = std::filesystem;

// The folder, or an empty path when it is absent.
inline fs::path StepFolder()
{
    fs::path folder;
    if (const char* env = std::getenv("TOLMIR_CAD_DATA")) {
        folder = fs::path(env) / "step";
    } else {
        const fs::path source = TOLMIR_SOURCE_DIR;
        for (const fs::path& base : {source.parent_path(), source.parent_path().parent_path()}) {
            std::error_code ec;
            if (fs::is_directory(base / "shared" / "data" / "cad" / "step", ec)) {
                folder = base / "shared" / "data" / "cad" / "step";
                break;
            }
        }
    }
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return {};
    return folder;
}

// Its .stp and .step files, sorted.
inline std::vector<fs::path> StepFiles()
{
    std::vector<fs::path> files;
    const fs::path folder = StepFolder();
    std::error_code ec;
    if (folder.empty())
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".stp" || ext == ".step" || ext == ".STP" || ext == ".STEP"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The largest of them, or an empty path.
inline fs::path LargestStepFile()
{
    fs::path largest;
    std::uintmax_t size = 0;
    std::error_code ec;
    for (const fs::path& path : StepFiles()) {
        const std::uintmax_t bytes = fs::file_size(path, ec);
        if (!ec && bytes > size) {
            size = bytes;
            largest = path;
        }
    }
    return largest;
}

} // namespace benchstep
