#pragma once
// The per-user settings files: where they lie, how a file is read into a tree and written from
// one, and how names of the user interface become keys of the tree.

#include "foundation/settings/Archive2Tree.h"
#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <string>

class CArchive2Exception;

// The path of the settings file `name` (without extension) in the settings folder, with ".dat"
// appended; empty when the settings folder is unknown. Creates no folder.
CString GetSettingsFilePath(const CString& name);

// Reads the settings file `name` into `root`. False (and nothing read) when the file does not
// exist; raises CArchive2Exception when it cannot be read or is damaged.
bool LoadSettingsFile(const CString& name, CArchive2Node& root);

// Writes `root` to the settings file `name` through platform::WriteFileSafely.
// Raises CArchive2Exception kind 2 when it cannot be written or is protected (below).
void SaveSettingsFile(const CString& name, const CArchive2Node& root);

// Builds a fresh tree with `write` and saves it as the settings file `name`; a failure is
// reported on the output with `failurePattern` (one %s: the reason) and the values held stay.
// False when the file could not be written or is protected.
bool SaveSettingsFileReporting(const CString& name, const std::function<void(CArchive2Node&)>& write,
                               const CString& failurePattern);

// Keeps a settings file that could not be read beside it as "<name>.dat.bak", so that the
// values written in its place do not destroy what the user had: copied when it can be read,
// else moved there. notKept when there is no such file or neither worked.
enum class ESettingsFileKept { copied, moved, notKept };
ESettingsFileKept KeepSettingsFile(const CString& name);

// A settings file that could not be read and not be kept is protected for the rest of the run:
// SaveSettingsFile refuses it (kind 2), SaveSettingsFileReporting skips it without a report.
// Protecting every file serves a settings folder that is not the user's. The start-up lifts
// the protection before it reads the files.
void ProtectSettingsFile(const CString& name);
void ProtectAllSettingsFiles();
void UnprotectSettingsFiles();
bool IsSettingsFileProtected(const CString& name);

// Names of setups and profiles become tree keys as UTF-8. Keys read back that are not valid
// UTF-8 come from files of the Windows versions and are taken as Windows-1252.
std::string ToSettingsKey(const CString& name);
CString FromSettingsKey(const std::string& key);

// The place of the child `key` among the children of `parent` in key order, the order in
// which loaders append stored entries; the number of children when there is no such child.
std::int32_t ChildPosition(const CArchive2Node& parent, const std::string& key);

// Fills `pattern` (one %s) with `text` through FillPattern, which reads neither of them as a
// printf format, and writes the result to the "Application" output channel.
void LogMessage(const CString& pattern, const CString& text);

// Reports a failed save: the pattern with the exception's message.
void ReportSettingsSaveFailure(const CString& pattern, const CArchive2Exception& e);

