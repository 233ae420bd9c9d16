/*
 * Fetches a short version text over HTTPS, compares it with the running version, writes the result
 * to the output and offers a newer version to the user. CUpdateChecker takes the settings on the
 * caller's thread and starts a worker, which fetches, cleans and compares the text; the dialog
 * call is then passed to the main thread. A stop token travels from the worker down to curl's
 * progress callback, so that quitting can break off a running transfer. The mutex guards the
 * worker list and the shutdown flag, and once that flag is set no new check starts.
 */
#include "app/core/UpdateCheck.h"

#include "foundation/Output.h"
#include "foundation/StringTable.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/GlobalSettings.h"
#include "platform/WorkerThread.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#ifndef TOLMIR_UPDATE_ADDRESS
#define TOLMIR_UPDATE_ADDRESS ""
#endif

namespace update {

namespace {

const SResString kUpdateStrings[] = {
    {30452, "Current version: %s\n"},
    {30453, "Dont show again"},
    {30454, "Latest version: %s\n"},
    {30455, "You are using the latest Version of Tolmir."},
    {30457, "A new version of Tolmir is available for download: %s."},
    {30458, "Cannot check for Updates: No Internet connection."},
    {30459, "Open Browser"},
    {30474, "Remind me later"},
};

CString Text(std::uint32_t id)
{
    // The static's initializer runs once even when several threads arrive together, and it puts
    // the texts in the table before the first lookup below.
    static const bool registered = (AddResStrings(kUpdateStrings), true);
    (void)registered;
    return LoadResString(id);
}

// "%s" of a pattern takes the text as it is: the published text is never read as a format.
CString Fill(std::uint32_t id, const CString& arg)
{
    const CString pattern = Text(id);
    const std::u16string& p = pattern.Str();
    std::u16string out;
    // Only the first "%s" is replaced: in "Latest version: %s\n" it is found at 16, and copying
    // goes on at 18 with the line break. A pattern without one is returned unchanged.
    const std::size_t at = p.find(u"%s");
    if (at == std::u16string::npos)
        return CString(p);
    out = p.substr(0, at);
    out += arg.Str();
    out += p.substr(at + 2);
    return CString(out);
}

constexpr std::string_view kHttps = "https://";

bool IsHttps(const std::string& address)
{
    // An address that is only the scheme, with no host after it, is refused as well.
    if (address.size() <= kHttps.size())
        return false;
    for (std::size_t i = 0; i < kHttps.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != kHttps[i])
            return false;
    return true;
}

std::string WithSlash(const std::string& address)
{
    return address.ends_with('/') ? address : address + "/";
}

void GlobalInit()
{
    // Both the checker's constructor and a direct fetch come through here, possibly on different
    // threads; curl's global setup must run only once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one transfer, shared by the two curl callbacks below. It must outlive
// curl_easy_perform, as curl holds plain pointers to it.
struct STransfer {
    std::string body;
    bool full = false;
    std::stop_token stop;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<STransfer*>(user);
    const std::size_t n = size * count;
    // The body stays within kMaxVersionBytes, so this cannot go below zero. With 10 bytes of room
    // and 25 arriving, 10 are kept and returning 0 makes curl end with CURLE_WRITE_ERROR.
    const std::size_t room = kMaxVersionBytes - t->body.size();
    t->body.append(data, std::min(n, room));
    if (n > room) {
        // Longer than a version text can be: the first bytes are the answer, the rest is not read.
        t->full = true;
        return 0;
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A value other than 0 makes curl abort the transfer.
    return static_cast<STransfer*>(user)->stop.stop_requested() ? 1 : 0;
}

struct SCurlDelete {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SListDelete {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

std::string DefaultUpdateAddress()
{
    return TOLMIR_UPDATE_ADDRESS;
}

std::string VersionFileUrl(const std::string& address)
{
    // The empty result for other addresses tells FetchVersionText to give up before it touches
    // curl.
    return IsHttps(address) ? WithSlash(address) + kVersionPath : std::string();
}

std::string WebPageUrl(const std::string& address, std::int32_t language)
{
    if (!IsHttps(address))
        return {};
    return WithSlash(address) + (language == 2 ? "index.html" : "index_en.html");
}

CString CleanVersionText(std::string_view raw)
{
    // 8-bit text: bytes above 127 are taken as the Western code page, as the server's
    // plain text would be shown.
    std::string kept;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            continue;
        kept += c;
    }
    // Runs after the control characters are gone, so "2.1 \r\n" becomes "2.1"; spaces left at the
    // end would take part in the comparison.
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return CString::FromCp1252(kept);
}

bool IsNewerVersion(const CString& current, const CString& published)
{
    return current.Str() < published.Str();
}

std::optional<std::string> FetchVersionText(const SUpdateCheckSettings& settings, std::stop_token stop)
{
    const std::string url = VersionFileUrl(settings.address);
    if (url.empty() || stop.stop_requested())
        return std::nullopt;
    GlobalInit();
    std::unique_ptr<CURL, SCurlDelete> curl(curl_easy_init());
    if (!curl)
        return std::nullopt;
    STransfer transfer;
    transfer.stop = stop;
    // Asks caches on the way for a fresh copy. curl does not copy this list, so it has to live
    // until the transfer is over.
    std::unique_ptr<curl_slist, SListDelete> headers(
        curl_slist_append(curl_slist_append(nullptr, "Cache-Control: no-cache"), "Pragma: no-cache"));
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // The address check covers only the first URL; this holds redirects to HTTPS too.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
    // Keeps curl from using signals for its timeouts, which would affect the whole process from a
    // worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Makes an HTTP status of 400 or above an error, so that the server's error page is not taken
    // for a version text.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting is off by default in curl, and without this line OnProgress would not be
    // called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(c);
    if (stop.stop_requested())
        return std::nullopt;
    // A write error counts as success only when OnData caused it by reaching the size limit.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.full))
        return transfer.body;
    return std::nullopt;
}

SUpdateOutcome CheckForUpdate(const SUpdateCheckSettings& settings, std::stop_token stop,
                              const std::function<void(const CString&)>& offer)
{
    const CString& currentVersion = settings.version;
    SUpdateOutcome outcome;
    const std::optional<std::string> body = FetchVersionText(settings, stop);
    if (stop.stop_requested())
        return outcome; // quitting: nothing is told any more
    if (!body) {
        outcome.message = Text(IDS_NO_CONNECTION);
    } else {
        const CString latest = CleanVersionText(*body);
        WriteOutput(OUTPUT_DEBUG, Fill(IDS_LATEST_VERSION, latest));
        WriteOutput(OUTPUT_DEBUG, Fill(IDS_CURRENT_VERSION, currentVersion));
        outcome.newer = IsNewerVersion(currentVersion, latest);
        outcome.message = outcome.newer ? Fill(IDS_NEWER_VERSION, latest) : Text(IDS_UP_TO_DATE);
    }
    WriteOutput(OUTPUT_APPLICATION, outcome.message);
    // Runs on the thread that called this function, so a caller that shows windows must switch
    // threads itself.
    if (outcome.newer && offer)
        offer(outcome.message);
    return outcome;
}

CUpdateChecker::CUpdateChecker(SettingsSource settings, std::function<void(const CString&)> showDialog)
    : m_settings(std::move(settings)),
      m_showDialog(std::make_shared<std::function<void(const CString&)>>(std::move(showDialog)))
{
    GlobalInit();
}

CUpdateChecker::~CUpdateChecker()
{
    Shutdown();
}

void CUpdateChecker::OnCheckForUpdates()
{
    // Asking for a check by hand also switches the stored setting on, and it is saved before the
    // check starts.
    if (!GetGlobalSettings().update_check) {
        UpdateGlobalSettings([](SGlobalSettings& s) { s.update_check = true; });
        SaveGlobalSettings();
    }
    StartCheck();
}

void CUpdateChecker::StartCheck()
{
    // Settings and version are read here, on the caller's thread: the worker touches no shared state.
    const SUpdateCheckSettings settings = m_settings ? m_settings() : SUpdateCheckSettings {};
    std::lock_guard lock(m_mutex);
    // Tested under the lock, so no worker can be added after Shutdown has taken the list.
    if (m_shutDown)
        return;
    // Finished workers stay in the list until the next check starts and clears them here.
    std::erase_if(m_workers, [](const auto& w) { return w->Finished(); });
    auto show = m_showDialog;
    // The worker gets copies of the settings and the shared dialog function, not a pointer to this
    // object.
    m_workers.push_back(std::make_unique<platform::CWorkerThread>([settings, show](std::stop_token stop) {
        CheckForUpdate(settings, stop, [show](const CString& message) {
            RunOnMainThread([show, message] {
                if (*show)
                    (*show)(message);
            });
        });
    }));
}

void CUpdateChecker::Shutdown()
{
    std::vector<std::unique_ptr<platform::CWorkerThread>> workers;
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
        // Taking the list out lets the joins below happen without the lock, so Running and
        // StartCheck are not held up. A second call, as from the destructor, finds an empty list.
        workers.swap(m_workers);
    }
    // Stops are requested for the whole list before the first join, so the workers wind down side
    // by side.
    for (auto& w : workers)
        w->RequestStop();
    workers.clear(); // joins
}

std::size_t CUpdateChecker::Running() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_workers.begin(), m_workers.end(), [](const auto& w) { return !w->Finished(); }));
}

} // namespace update
