// The update check against a loopback HTTPS server whose certificate authority is made at test
// time with the openssl tool: what the published text means, what is told, what is refused,
// and that quitting never waits for a hanging server.

#include "../ScopedUserFolders.h"
#include "app/core/UpdateCheck.h"
#include "foundation/Output.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/GlobalSettings.h"
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace update;

namespace {

namespace fs = std::filesystem;

// A test authority and a server certificate for 127.0.0.1 and localhost, made once per run.
struct STestCertificates {
    fs::path folder;
    fs::path ca, cert, key;
    // Becomes true only if every openssl step succeeded and the certificate exists. The fixture
    // skips its tests when it is false.
    bool ok = false;

    static const STestCertificates& Get()
    {
        // A local static, so the keys are made at the first call and shared by all the tests of
        // the run.
        static const STestCertificates certificates = Make();
        return certificates;
    }

private:
    static STestCertificates Make()
    {
        STestCertificates c;
        // The process id in the name keeps test programs that run at the same time out of each
        // other's files.
        c.folder = fs::temp_directory_path() / ("tolmir-tls-" + std::to_string(::getpid()));
        fs::create_directories(c.folder);
        c.ca = c.folder / "ca.pem";
        c.cert = c.folder / "server.pem";
        c.key = c.folder / "server.key";
        const std::string f = c.folder.string();
        const std::string script =
            "cd '" + f + "' && " +
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
            "-days 2 -subj /CN=Tolmir-Test-CA >/dev/null 2>&1 && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
            "-subj /CN=localhost >/dev/null 2>&1 && "
            "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
            "-extfile san.ext >/dev/null 2>&1";
        c.ok = std::system(script.c_str()) == 0 && fs::exists(c.cert);
        return c;
    }
};

// One HTTPS server on a loopback port. It answers every request with its body (or a redirect
// to an http address); a silent one accepts no connection, so the TLS handshake never starts.
class CTlsServer {
public:
    enum class EMode { answer, silent, redirectToHttp };

    // Prepares the TLS context and a listening socket, and starts the worker last, when everything
    // Serve() reads is in place.
    CTlsServer(EMode mode, std::string body = {}) : m_mode(mode), m_body(std::move(body))
    {
        const auto& certs = STestCertificates::Get();
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(m_ctx, certs.cert.c_str());
        SSL_CTX_use_PrivateKey_file(m_ctx, certs.key.c_str(), SSL_FILETYPE_PEM);
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so that tests cannot collide over one.
        // getsockname() then tells which it was, and m_port keeps it for the addresses.
        addr.sin_port = 0;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(m_fd, 8);
        socklen_t len = sizeof(addr);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // The silent server listens without a thread. The system itself completes the TCP
        // connection from the listen queue, so a client gets connected and then waits for a TLS
        // reply that does not come.
        if (m_mode != EMode::silent)
            m_worker = std::make_unique<platform::CWorkerThread>([this](std::stop_token stop) { Serve(stop); });
    }
    ~CTlsServer()
    {
        // The worker goes first, because Serve() uses both the socket and the context that are
        // released after it.
        m_worker.reset();
        ::close(m_fd);
        SSL_CTX_free(m_ctx);
    }
    std::string Address() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int Port() const { return m_port; }
    // Counts accepted TCP connections, including those whose TLS handshake failed afterwards.
    int Connections() const { return m_connections.load(); }
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Runs on the worker thread and handles one client at a time until a stop is requested.
    void Serve(std::stop_token stop)
    {
        while (!stop.stop_requested()) {
            pollfd p {m_fd, POLLIN, 0};
            // Waits at most 20 ms, so a stop request is noticed soon even when no client comes. A
            // blocking accept() would hold up the destructor.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            // Counted before the handshake, so a client that rejects the certificate is still seen
            // as one connection.
            ++m_connections;
            // Without this limit, a client that connects and then sends nothing would keep the
            // worker inside a read, where it does not look at the stop request.
            timeval timeout {5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, client);
            // Only 1 means a finished handshake. A client that does not trust the certificate
            // breaks it off, gets no answer, and leaves no entry in the requests.
            if (SSL_accept(ssl) == 1)
                Answer(ssl);
            SSL_free(ssl);
            ::close(client);
        }
    }
    void Answer(SSL* ssl)
    {
        std::string request;
        char buffer[1024];
        // A read may deliver only part of the headers, so the pieces are collected until the blank
        // line that ends them. If the client closes or the time limit passes first, nothing is
        // recorded or answered.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof(buffer));
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        std::string response;
        // The redirect points to this same port, so a client that followed it would show up as a
        // second connection.
        if (m_mode == EMode::redirectToHttp)
            response = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(m_port) +
                       "/version/tolmir_version.txt\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        else
            response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(m_body.size()) +
                       "\r\nConnection: close\r\n\r\n" + m_body;
        SSL_write(ssl, response.data(), static_cast<int>(response.size()));
        SSL_shutdown(ssl);
    }

    EMode m_mode;
    std::string m_body;
    SSL_CTX* m_ctx = nullptr;
    int m_fd = -1;
    int m_port = 0;
    // Written by the worker and read by the test thread without the mutex, hence atomic.
    std::atomic<int> m_connections {0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::unique_ptr<platform::CWorkerThread> m_worker;
};

// Lines written to the Application and debug channels (from any thread).
struct SLines {
    std::mutex mutex;
    std::vector<std::string> application;
    std::vector<std::string> debug;
    // The callback keeps a pointer to this object, so the object must stay in place while the
    // callback is set, and the destructor takes the callback away again.
    SLines()
    {
        SetOutputCallback([this](std::int32_t channel, const CString& text) {
            std::lock_guard lock(mutex);
            if (channel == OUTPUT_APPLICATION)
                application.push_back(text.ToUtf8());
            else if (channel == OUTPUT_DEBUG)
                debug.push_back(text.ToUtf8());
        });
    }
    ~SLines() { SetOutputCallback({}); }
    // Returns a copy made under the lock, since a check on another thread may add a line at the
    // same moment.
    std::vector<std::string> Application()
    {
        std::lock_guard lock(mutex);
        return application;
    }
};

const std::string kNoConnection = "Cannot check for Updates: No Internet connection.";
const std::string kLatest = "You are using the latest Version of Tolmir.";

// Gives each test its own recorder for output lines and its own list of offered updates. Both
// start empty, but a test that loops over several cases has to separate them itself.
struct UpdateCheck : ::testing::Test {
    SLines lines;
    std::vector<std::string> offered;

    void SetUp() override
    {
        // Skipping here keeps the test body from running, so a machine without the openssl tool
        // reports skipped tests and not failures.
        if (!STestCertificates::Get().ok)
            GTEST_SKIP() << "the openssl tool could not make the test certificates";
    }
    // Settings with which a check succeeds: the test authority is the trusted one and the running
    // version is fixed at 4.30. Tests of a refusal change one part of them.
    static SUpdateCheckSettings Settings(const std::string& address)
    {
        SUpdateCheckSettings s;
        s.address = address;
        s.caFile = STestCertificates::Get().ca.string();
        s.connectTimeout = std::chrono::milliseconds(3000);
        s.totalTimeout = std::chrono::milliseconds(5000);
        s.version = CString("4.30");
        return s;
    }
    // Runs one check on the calling thread, so the outcome, the output lines and the offered texts
    // are complete when it returns.
    SUpdateOutcome Check(const SUpdateCheckSettings& s)
    {
        return CheckForUpdate(s, {}, [this](const CString& m) { offered.push_back(m.ToUtf8()); });
    }
};

TEST_F(UpdateCheck, PublishedTextsAgainstVersion430)
{
    struct SCase {
        const char* why;
        std::string body;
        bool newer;
        std::string message;
    };
    // 4 + 296 = 300 bytes. Cut at 255, the version is "4.31" followed by 251 times x.
    const std::string longer = "4.31" + std::string(296, 'x');
    // "4.100" is not newer because the first difference is '1' against '3', and '1' sorts lower.
    // The literal with control characters is written in two parts because "\x071" would be read as
    // one longer escape; without those characters the text is "4.31".
    const SCase cases[] = {
        {"a newer version", "4.31", true, "A new version of Tolmir is available for download: 4.31."},
        {"the same version", "4.30", false, kLatest},
        {"a line break is not part of the version", "4.30\n", false, kLatest},
        {"nor are trailing blanks and CR LF", "4.30 \r\n", false, kLatest},
        {"characters are compared, not numbers", "4.100", false, kLatest},
        {"control characters are dropped", "4.3\x07" "1\x1b", true,
         "A new version of Tolmir is available for download: 4.31."},
        {"the text is never a format", "4.31 %s%n", true, "A new version of Tolmir is available for download: 4.31 %s%n."},
        {"only the first 255 bytes are read", longer, true,
         "A new version of Tolmir is available for download: " + longer.substr(0, 255) + "."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CTlsServer server(CTlsServer::EMode::answer, c.body);
        // The offered texts are cleared for each case, while the output lines pile up over the
        // loop, so only the last line is compared.
        offered.clear();
        const SUpdateOutcome outcome = Check(Settings(server.Address()));
        EXPECT_EQ(outcome.newer, c.newer);
        EXPECT_EQ(outcome.message.ToUtf8(), c.message);
        EXPECT_EQ(lines.Application().back(), c.message);
        EXPECT_EQ(offered, c.newer ? std::vector<std::string> {c.message} : std::vector<std::string> {});
    }
    EXPECT_EQ(lines.debug.back(), "Current version: 4.30\n");
}

TEST_F(UpdateCheck, RequestsTheVersionFileUncached)
{
    CTlsServer server(CTlsServer::EMode::answer, "4.30");
    Check(Settings(server.Address()));
    const auto requests = server.Requests();
    // One request per check: the version file is fetched directly, with no other page before it.
    ASSERT_EQ(requests.size(), 1u);
    // rfind() with position 0 matches only at the very start, so this tests the whole request line
    // as a prefix.
    EXPECT_EQ(requests[0].rfind("GET /version/tolmir_version.txt HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("Cache-Control: no-cache"), std::string::npos);
}

TEST_F(UpdateCheck, EveryRefusalEndsInTheOneQuietMessage)
{
    struct SCase {
        const char* why;
        CTlsServer::EMode mode;
        // A function and not a value, because the server's port is known only once the loop has
        // created the server.
        std::function<SUpdateCheckSettings(const CTlsServer&)> settings;
        int connections; // the server saw this many
    };
    const SCase cases[] = {
        {"a server that never answers times out", CTlsServer::EMode::silent,
         [](const CTlsServer& s) {
             SUpdateCheckSettings r = Settings(s.Address());
             // Short limits, because this case has to run into them and would otherwise take
             // seconds.
             r.connectTimeout = r.totalTimeout = std::chrono::milliseconds(300);
             return r;
         },
         0},
        {"a certificate of an authority nobody trusts", CTlsServer::EMode::answer,
         [](const CTlsServer& s) {
             SUpdateCheckSettings r = Settings(s.Address());
             // Without the test authority's file the server's certificate has no trusted issuer.
             // The connection is made, which is why one is counted, but the handshake fails.
             r.caFile.clear();
             return r;
         },
         1},
        {"an http address is not even tried", CTlsServer::EMode::answer,
         [](const CTlsServer& s) { return Settings("http://127.0.0.1:" + std::to_string(s.Port()) + "/"); }, 0},
        {"a redirect to http is not followed", CTlsServer::EMode::redirectToHttp,
         [](const CTlsServer& s) { return Settings(s.Address()); }, 1},
        {"no address means no network access", CTlsServer::EMode::answer,
         [](const CTlsServer&) { return Settings(""); }, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The body announces a newer version, so a text accepted by mistake would show up as an
        // update and not pass for the quiet message.
        CTlsServer server(c.mode, "4.31");
        offered.clear();
        const SUpdateOutcome outcome = Check(c.settings(server));
        EXPECT_FALSE(outcome.newer);
        EXPECT_EQ(lines.Application().back(), kNoConnection);
        EXPECT_TRUE(offered.empty());
        // Tells a refusal before any network access (0) from one during or after the connection
        // (1). For the redirect it also shows that no second connection followed.
        EXPECT_EQ(server.Connections(), c.connections);
    }
}

TEST_F(UpdateCheck, TheWebPageIsTheConfiguredOneByLanguage)
{
    // Language 2 gets the plain index page and language 1 the English one. A missing slash at the
    // end of the address is added.
    EXPECT_EQ(WebPageUrl("https://example.org/tolmir/", 2), "https://example.org/tolmir/index.html");
    EXPECT_EQ(WebPageUrl("https://example.org/tolmir", 1), "https://example.org/tolmir/index_en.html");
    EXPECT_EQ(WebPageUrl("http://example.org/", 1), "");
    // The scheme is recognised in any letter case, and the address is passed on as it was written.
    // Other schemes give an empty text.
    EXPECT_EQ(VersionFileUrl("HTTPS://example.org"), "HTTPS://example.org/version/tolmir_version.txt");
    EXPECT_EQ(VersionFileUrl("ftp://example.org/"), "");
}

TEST_F(UpdateCheck, TheCommandSwitchesTheStartUpCheckOnAndOffersTheDialogAsAUITask)
{
    ScopedUserFolders folders;
    std::filesystem::create_directories(folders.ConfigFolder());
    // Starts from the switched-off setting, so that the checks below can only pass if the command
    // itself turns it on and saves it.
    UpdateGlobalSettings([](SGlobalSettings& s) { s.update_check = false; });
    CTlsServer server(CTlsServer::EMode::answer, "4.31");
    std::vector<std::string> dialogs;
    {
        CUpdateChecker checker([&server] { return Settings(server.Address()); },
                               [&dialogs](const CString& m) { dialogs.push_back(m.ToUtf8()); });
        checker.OnCheckForUpdates();
        EXPECT_TRUE(GetGlobalSettings().update_check);
        EXPECT_FALSE(std::filesystem::is_empty(folders.ConfigFolder())) << "and saved";
        // The check runs in the background, so the test polls for its end, for at most 500 times
        // 10 ms, about five seconds.
        for (int i = 0; i < 500 && checker.Running() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(dialogs.empty()) << "the dialog waits for the user-interface thread";
        // Runs the queued dialog task on this thread. The test fills and reads dialogs on one
        // thread only, so that vector needs no lock.
        RunUITasks();
    }
    EXPECT_EQ(dialogs, std::vector<std::string> {"A new version of Tolmir is available for download: 4.31."});
    // Equal vectors also mean that the output got exactly one line, with the same text as the
    // dialog.
    EXPECT_EQ(lines.Application(), dialogs) << "the output line comes first, then the dialog";
}

TEST_F(UpdateCheck, QuittingDuringAHangingCheckAbortsItAtOnce)
{
    CTlsServer server(CTlsServer::EMode::silent);
    // Measured across the block below, so the time includes the checker's destructor, which is the
    // part under test.
    const auto start = std::chrono::steady_clock::now();
    {
        CUpdateChecker checker(
            [&server] {
                SUpdateCheckSettings s = Settings(server.Address());
                // Long enough that a destructor waiting for the transfer would clearly miss the
                // 30-second limit below.
                s.connectTimeout = s.totalTimeout = std::chrono::minutes(10);
                return s;
            },
            [](const CString&) {});
        checker.StartCheck();
        // Gives the check time to begin and to hang on the silent server, so that quitting
        // interrupts a transfer under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(checker.Running(), 1u);
    }
    // Far below the time-outs: the transfer was aborted, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(lines.Application().empty()) << "a check cut short by quitting says nothing";
}

} // namespace
