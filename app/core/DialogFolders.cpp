/*
 * Chooses the folder a file dialog opens in and names the key under which the last one is kept;
 * the file system is reached only through the caller's isFolder.
 */
#include "app/core/DialogFolders.h"

std::string LastFolderKey(EFileKind kind)
{
    switch (kind) {
    case EFileKind::project:
        return "Folders/Projects";
    case EFileKind::cadImport:
        return "Settings/CAD directory";
    case EFileKind::cadExport:
        return "Folders/CAD export";
    case EFileKind::drawingExport:
        return "Folders/Drawing export";
    case EFileKind::image:
        return "Folders/Images";
    case EFileKind::curves:
        return "Folders/Curves";
    }
    // Reached only by a value outside the enumeration.
    return "Folders/Other";
}

std::string ChooseDialogFolder(const SDialogFolderCandidates& c, const std::function<bool(const std::string&)>& isFolder)
{
    // The order of this list is the order of preference; empty candidates never reach isFolder.
    for (const std::string* folder : {&c.preferred, &c.last, &c.documents, &c.home})
        if (!folder->empty() && isFolder(*folder))
            return *folder;
    return {};
}

std::string FolderOfPath(const std::string& path)
{
    // "/data/a.x" gives "/data/", and "/a.x" gives "/".
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
