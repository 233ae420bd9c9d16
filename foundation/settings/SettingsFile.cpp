/*
 * Maps a settings name to a file in the user's data folder and moves whole trees between that file
 * and memory. An empty path means there is no usable location: loading then reports nothing read,
 * and saving raises. When a file cannot be read, KeepSettingsFile sets it aside and, failing that,
 * its name can be put in a shared set of protected names, which both save functions consult before
 * writing. The set has no lock, so it belongs to one thread.
 */
#include "foundation/settings/SettingsFile.h"

#include "foundation/Exceptions.h"
#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/Archive2.h"
#include "platform/UserFolders.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

namespace {

std::filesystem::path PathOf(const CString& name)
{
    const CString path = GetSettingsFilePath(name);
    return path.IsEmpty() ? std::filesystem::path() : std::filesystem::path(path.ToUtf8());
}

// Names of the files protected for this run; the empty name stands for all. UI thread only.
std::set<std::string>& ProtectedFiles()
{
    static std::set<std::string> names;
    return names;
}

} // namespace

CString GetSettingsFilePath(const CString& name)
{
    const CString folder = GetUserDataFolder();
    // Without a settings folder there is no safe place: never fall back to the file system root.
    if (folder.IsEmpty() || name.IsEmpty())
        return CString();
    // The name "settings" gives the folder followed by "/settings.dat".
    return folder + u"/" + name + u".dat";
}

bool LoadSettingsFile(const CString& name, CArchive2Node& root)
{
    const std::filesystem::path path = PathOf(name);
    std::error_code ec;
    // The error_code overload keeps a failed lookup from raising filesystem_error, which a handler
    // for CArchive2Exception would not catch.
    if (path.empty() || !std::filesystem::exists(path, ec))
        return false;
    CArchive2(path).Load(root);
    return true;
}

void SaveSettingsFile(const CString& name, const CArchive2Node& root)
{
    const std::filesystem::path path = PathOf(name);
    if (path.empty() || IsSettingsFileProtected(name))
        throw CArchive2Exception(2, __LINE__);
    CArchive2(path).Save(root);
}

bool SaveSettingsFileReporting(const CString& name, const std::function<void(CArchive2Node&)>& write,
                               const CString& failurePattern)
{
    // Tested before the tree is built, so `write` does not run for a protected file.
    if (IsSettingsFileProtected(name))
        return false; // the user was told at start-up
    try {
        CArchive2Node root;
        write(root);
        SaveSettingsFile(name, root);
        // Reached only when nothing raised. Exceptions other than CArchive2Exception, for example
        // from `write`, pass through to the caller.
        return true;
    } catch (const CArchive2Exception& e) {
        ReportSettingsSaveFailure(failurePattern, e);
        return false;
    }
}

ESettingsFileKept KeepSettingsFile(const CString& name)
{
    const std::filesystem::path path = PathOf(name);
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and can be moved aside.
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return ESettingsFileKept::notKept;
    std::filesystem::path backup = path;
    backup += ".bak";
    // The regular-file test comes first so that a FIFO is not opened for copying. An earlier
    // backup is overwritten: only the latest one is kept.
    if (std::filesystem::is_regular_file(path, ec) &&
        std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, ec) && !ec)
        return ESettingsFileKept::copied;
    // A file we may not read (or no file at all, such as a FIFO) cannot be copied; moving it
    // needs only the folder, and keeps it whole.
    if (::rename(path.c_str(), backup.c_str()) == 0)
        return ESettingsFileKept::moved;
    return ESettingsFileKept::notKept;
}

void ProtectSettingsFile(const CString& name)
{
    ProtectedFiles().insert(name.ToUtf8());
}

void ProtectAllSettingsFiles()
{
    // The empty name cannot clash with a real file, since GetSettingsFilePath gives no path for
    // it.
    ProtectedFiles().insert(std::string());
}

void UnprotectSettingsFiles()
{
    ProtectedFiles().clear();
}

bool IsSettingsFileProtected(const CString& name)
{
    const std::set<std::string>& protectedFiles = ProtectedFiles();
    return protectedFiles.count(std::string()) != 0 || protectedFiles.count(name.ToUtf8()) != 0;
}

std::string ToSettingsKey(const CString& name)
{
    return name.ToUtf8();
}

CString FromSettingsKey(const std::string& key)
{
    // UTF-8 is tried first because its multi-byte sequences could also be read as Windows-1252
    // characters. The bytes C3 A4 become "ä" as UTF-8; a lone E4 is invalid there and becomes "ä"
    // through Windows-1252.
    return CString::IsValidUtf8(key) ? CString::FromUtf8(key) : CString::FromCp1252(key);
}

std::int32_t ChildPosition(const CArchive2Node& parent, const std::string& key)
{
    const auto& children = parent.Children();
    // With children "a", "b" and "d", the key "b" gives 1, but the absent "c" gives 3, the count,
    // not the place where it would be inserted.
    return static_cast<std::int32_t>(std::distance(children.begin(), children.find(key)));
}

void LogMessage(const CString& pattern, const CString& text)
{
    WriteOutput(OUTPUT_APPLICATION, FillPattern(pattern, text));
}

void ReportSettingsSaveFailure(const CString& pattern, const CArchive2Exception& e)
{
    LogMessage(pattern, CString(e.GetErrorMessage()));
}
