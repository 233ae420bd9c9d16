/*
 * Walks a folder with one loop shared by the flat and the recursive scan, and throws rather than
 * returning a partial list when the walk fails.
 */
#include "foundation/ScanFiles.h"

namespace {

template <class Iterator>
std::vector<std::filesystem::path> Walk(const std::filesystem::path& folder, const std::string& extension,
                                        const char* what)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    std::error_code ec;
    Iterator it(folder, ec);
    const Iterator end;
    while (!ec && it != end) {
        const fs::directory_entry& entry = *it;
        // Kept apart from ec: an entry whose type cannot be read is skipped and the walk goes on.
        std::error_code typeError;
        if (entry.path().extension() == extension && entry.is_regular_file(typeError))
            found.push_back(entry.path());
        // A failed step sets ec and ends the loop, so the check after it sees failures of opening
        // and of stepping alike.
        it.increment(ec);
    }
    // The same words on every standard library, so callers and tests can rely on them.
    if (ec)
        throw fs::filesystem_error(what, folder, ec);
    return found;
}

} // namespace

std::vector<std::filesystem::path> ScanProjectFiles(const std::filesystem::path& folder, const std::string& extension,
                                                    bool recursive)
{
    namespace fs = std::filesystem;
    if (recursive)
        return Walk<fs::recursive_directory_iterator>(folder, extension, "recursive_directory_iterator::operator++");
    return Walk<fs::directory_iterator>(folder, extension, "directory_iterator::operator++");
}
