#pragma once
// The shared collection of real CAD files lies beside the checkout (../shared/data/cad, or one
// level further up for a worktree), or where TOLMIR_CAD_DATA points. It is read in place, never
// copied into the project; tests that need it skip where it is absent.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

namespace cad_data {

// The folder of one kind of file ("step", "iges", ...), or empty when there is none.
inline std::filesystem::path Folder(const std::string& kind)
{
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("TOLMIR_CAD_DATA")) {
        std::error_code ec;
        return fs::is_directory(fs::path(env) / kind, ec) ? fs::path(env) / kind : fs::path();
    }
    const fs::path source = TOLMIR_SOURCE_DIR;
    for (const fs::path& base : {source.parent_path(), source.parent_path().parent_path()}) {
        const fs::path candidate = base / "shared" / "data" / "cad" / kind;
        std::error_code ec;
        if (fs::is_directory(candidate, ec))
            return candidate;
    }
    return {};
}

// The files below the folder with one of the extensions (lower case, with the dot, compared
// without regard to case), sorted.
inline std::vector<std::filesystem::path> Files(const std::filesystem::path& folder,
                                                std::initializer_list<const char*> extensions)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// One named file of a kind, or empty when the collection or the file is absent.
inline std::filesystem::path File(const std::string& kind, const std::string& name)
{
    const std::filesystem::path folder = Folder(kind);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_regular_file(folder / name, ec))
        return {};
    return folder / name;
}

} // namespace cad_data
