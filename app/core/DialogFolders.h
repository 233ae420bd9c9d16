#pragma once
// Where a file dialog opens: the folder the caller asks for (a project's own folder), else the
// folder where the user last opened or saved a file of that kind, else the user's documents
// folder, else the home folder; the first of them that is an existing folder. Not the process's
// current folder, which is wherever the program was started from.

#include <cstdint>
#include <functional>
#include <string>

enum class EFileKind : std::int32_t { project, cadImport, cadExport, drawingExport, image, curves };

// The workspace key that keeps the last folder of a kind ("Settings/CAD directory" for the CAD
// import, which has used it long before the others).
std::string LastFolderKey(EFileKind kind);

struct SDialogFolderCandidates {
    std::string preferred;
    std::string last;
    std::string documents;
    std::string home;
};

// The first candidate that `isFolder` accepts; empty when none does.
std::string ChooseDialogFolder(const SDialogFolderCandidates& candidates,
                               const std::function<bool(const std::string&)>& isFolder);

// The folder of a chosen file's path, with its last '/'; empty without one.
std::string FolderOfPath(const std::string& path);
