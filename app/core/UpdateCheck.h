#pragma once
// The update check: one HTTPS GET of "<address>version/tolmir_version.txt" on a worker of the
// platform, the result on the "Application" output channel and, when the published version is
// newer, a dialog offered to the user-interface thread as a task.
//
// - The address is the application's configuration (the build gives its default); an empty
//   one, or one that is not "https://", means no network access and the message 30458.
// - Certificate and host checks stay on; connect time-out 10 s, whole transfer 20 s; at most
//   255 bytes are read; no cache; redirects only to https.
// - The published text is data: trailing blanks, CR and LF are trimmed before the comparison
//   (plain, case-sensitive characters), control characters are dropped, and it is only ever an
//   argument of a text pattern, never a pattern itself. The web page command opens the
//   configured page, never anything the server sent.
// - The owner (CUpdateChecker) joins its workers; at its end the transfers are aborted first,
//   so quitting never waits for the time-outs and no worker outlives the program.

#include "platform/CString.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class CWorkerThread;
}

namespace update {

inline constexpr std::uint32_t IDS_CURRENT_VERSION = 30452; // "Current version: %s\n"
inline constexpr std::uint32_t IDS_DONT_SHOW_AGAIN = 30453;
inline constexpr std::uint32_t IDS_LATEST_VERSION = 30454;  // "Latest version: %s\n"
inline constexpr std::uint32_t IDS_UP_TO_DATE = 30455;
inline constexpr std::uint32_t IDS_NEWER_VERSION = 30457;   // "... available for download: %s."
inline constexpr std::uint32_t IDS_NO_CONNECTION = 30458;
inline constexpr std::uint32_t IDS_OPEN_BROWSER = 30459;
inline constexpr std::uint32_t IDS_REMIND_LATER = 30474;
inline constexpr std::int32_t ID_WEB_PAGE = 3930;
inline constexpr std::int32_t ID_UPDATE_CHECK_OFF = 3931;

inline constexpr std::size_t kMaxVersionBytes = 255;
inline constexpr const char* kVersionPath = "version/tolmir_version.txt";

struct SUpdateCheckSettings {
    std::string address; // base address of the web pages, "https://host/folder/"
    std::string caFile;  // certificates to trust besides the system's (tests); empty: the system's only
    std::chrono::milliseconds connectTimeout {10'000};
    std::chrono::milliseconds totalTimeout {20'000};
    CString version; // the program's version ("ProductVersion")
};

// The address the build gives when the configuration names none.
std::string DefaultUpdateAddress();

// "<address>/version/tolmir_version.txt"; empty when the address is not an https address.
std::string VersionFileUrl(const std::string& address);
// The product page of command 3930: "index.html" for German (language 2), else "index_en.html";
// empty when the address is not an https address.
std::string WebPageUrl(const std::string& address, std::int32_t language);

// The published text as shown: control characters dropped, trailing blanks trimmed.
CString CleanVersionText(std::string_view raw);
// True when the program's version orders before the published one (both cleaned).
bool IsNewerVersion(const CString& current, const CString& published);

// The transfer alone: the published bytes (at most 255), or none on any failure or when
// `stop` was requested.
std::optional<std::string> FetchVersionText(const SUpdateCheckSettings& settings, std::stop_token stop);

// The outcome of one check.
struct SUpdateOutcome {
    bool newer = false;
    CString message; // the line written to the Application channel
};
// The whole check on the calling thread: the transfer, the debug lines, the message on the
// Application channel, and when a newer version exists `offer` with the message.
SUpdateOutcome CheckForUpdate(const SUpdateCheckSettings& settings, std::stop_token stop,
                              const std::function<void(const CString&)>& offer);

// The three buttons of the dialog: label id and command, in order.
struct SUpdateButton {
    std::uint32_t label;
    std::int32_t command;
};
inline constexpr SUpdateButton kUpdateButtons[] = {
    {IDS_OPEN_BROWSER, ID_WEB_PAGE}, {IDS_REMIND_LATER, 0}, {IDS_DONT_SHOW_AGAIN, ID_UPDATE_CHECK_OFF}};

// Owns the running checks. Each check runs on its own platform worker; finished ones are
// dropped at the next start. The destructor aborts the transfers and joins every worker.
class CUpdateChecker {
public:
    using SettingsSource = std::function<SUpdateCheckSettings()>;
    // `showDialog` runs on the user-interface thread (a queued task) with the message.
    CUpdateChecker(SettingsSource settings, std::function<void(const CString&)> showDialog);
    ~CUpdateChecker();
    CUpdateChecker(const CUpdateChecker&) = delete;
    CUpdateChecker& operator=(const CUpdateChecker&) = delete;

    // Command 31468 and the start-up: switches "update_check" on (and saves the global
    // settings) when it is off, then starts a check and returns at once.
    void OnCheckForUpdates();
    // Starts a check without touching the setting (the start-up, which checked it).
    void StartCheck();
    // Aborts the transfers and waits for the workers; later starts are refused.
    void Shutdown();
    // Checks still running.
    std::size_t Running() const;

private:
    SettingsSource m_settings;
    std::shared_ptr<std::function<void(const CString&)>> m_showDialog;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<platform::CWorkerThread>> m_workers;
    bool m_shutDown = false;
};

} // namespace update
