#pragma once
// Finding the project files below a folder (the project scan).

#include <filesystem>
#include <string>
#include <vector>

// The regular files (a link to one counts) whose extension, from the last "." of the name on,
// equals `extension` exactly (case counts: ".prj" does not find "a.PRJ"), in the order of the
// walk. Folders are entered only when `recursive`; links to folders are not followed. A folder
// that cannot be read raises std::filesystem::filesystem_error with the text
// "recursive_directory_iterator::operator++" (recursive) or "directory_iterator::operator++".
std::vector<std::filesystem::path> ScanProjectFiles(const std::filesystem::path& folder, const std::string& extension,
                                                    bool recursive);
