#pragma once
// Reading every settings file at start-up, and the application-wide handlers that write a file
// again whenever its change event arrives. UI thread only.

#include "foundation/events/CEventManager.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One settings file of the start-up: the log line, the file name (no extension), the loader
// (raises CArchive2Exception for a damaged file) and the saver that writes the values held.
struct SSettingsFileLoader {
    const char* logText;
    const char* fileName;
    std::function<void()> load;
    std::function<void()> save;
};

// The files of this layer in the order of the start-up: colour setups, view setups, global
// settings, printer settings, 3D export profiles, 2D export profiles.
std::vector<SSettingsFileLoader> StandardSettingsFiles();

// Makes sure the settings folder exists and is the user's own (one that others may write into
// is closed to them); else shows string 30067 through `showMessage`, reads nothing and writes
// no settings file for the rest of the run. Then removes the temporary files of saves that were
// killed midway, and reads the standard files and then `moreFiles` (the mass-distribution
// profiles), each on its own: a file that cannot be read is kept beside itself as
// "<name>.dat.bak" (copied, or moved when it cannot be copied) and written again with the values
// held; one that cannot be kept is left alone and not written in this run, and the user is told
// once on the output. The others are still read. When any file failed, `showMessage` gets
// string 30049 once. Last, the missing standard view setups are added. Returns false when a
// file failed or the folder could not be used.
bool LoadSettingsFiles(const std::function<void(std::uint32_t stringId)>& showMessage,
                       std::span<const SSettingsFileLoader> moreFiles = {});

// Why the last LoadSettingsFiles could not use the settings folder: the folder (empty when no
// home folder is known) and the system's reason. None when the folder was fit.
struct SSettingsFolderProblem {
    std::string folder;
    std::string reason;
};
std::optional<SSettingsFolderProblem> SettingsFolderProblem();

// The handlers that write the view setups, the 3D and 2D export profiles and the colour setups
// when their change events arrive; they stay registered while the object lives.
class CSettingsSaveHandlers {
public:
    CSettingsSaveHandlers();

private:
    std::vector<CEventHandlerToken> m_tokens;
};

// Every record and list back to its start-up value (before the files are read), and every
// settings file open to saving again.
void ResetSettingsToStartValues();
