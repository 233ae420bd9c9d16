// The project's mass-distribution commands and the update check: scanning a folder of 200
// project files (time per file, the 15-pass project with varied stocks), reading a curve file
// of 100,000 lines, and how long OnCheckForUpdates keeps its caller against a server that
// never answers (the check itself runs on a worker).

#include "bench/FifteenPassProject.h"
#include "app/core/UpdateCheck.h"
#include "document/MassDistCommands.h"
#include "document/TolmirDoc.h"
#include "drawing/sheet/Schablonenbau.h"
#include "foundation/Output.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/DocOptions.h"
#include "foundation/settings/GlobalSettings.h"
#include "massdist/MDSettings.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

struct STempFolder {
    fs::path path;
    explicit STempFolder(const char* name)
    {
        path = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~STempFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The fifteen-pass project with the stock at `size` mm, as a file's bytes.
std::vector<std::uint8_t> ProjectBytes(double size)
{
    auto plan = testsupport::FifteenPassPlan();
    SRMData data = plan->GetStock()->GetData();
    data.size = size;
    plan->GetStock()->SetDataDirect(data);
    return benchsupport::ProjectFileBytes(*plan);
}

// The scan of 200 project files into an empty project; the time is per file.
void BM_ScanProjects(benchmark::State& state)
{
    constexpr int kFiles = 200;
    STempFolder folder("tolmir-scan-bench");
    for (int i = 0; i < kFiles; ++i) {
        const auto bytes = ProjectBytes(40.0 + (i % 20));
        std::ofstream out(folder.path / ("project" + std::to_string(i) + ".prj"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    SMDdesc& profile = GetMDProfiles().Profiles()[GetCurrentMDSettingsIndex()];
    const SMDdesc saved = profile;
    profile.scan_files = kFiles;
    profile.scan_smin = 0.0;
    profile.scan_smax = 1000.0;
    SetOutputCallback([](std::int32_t, const CString&) {});
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CTolmirDoc>();
        doc->OnNewDocument();
        // The new project's own rebuild would compete with the scan for the cores and the lock.
        doc->StopUpdateThread();
        state.ResumeTiming();
        const mdcmd::SScanResult r = mdcmd::ScanProjects(*doc, folder.path);
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        if (r.added != kFiles) {
            state.SkipWithError(("curves from " + std::to_string(r.added) + " of " + std::to_string(r.files) +
                                 " projects").c_str());
            break;
        }
        doc->OnCloseDocument();
        doc.reset();
        CEventManager::ProcessEvents();
        state.ResumeTiming();
    }
    SetOutputCallback({});
    profile = saved;
    // Time per file: the iteration's time / 200.
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_ScanProjects)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading a curve file of 100,000 lines as the import does.
void BM_ReadCurveFile(benchmark::State& state)
{
    STempFolder folder("tolmir-curve-bench");
    const fs::path path = folder.path / "long.mas";
    {
        CPoint2DArray points;
        for (int i = 0; i < 100'000; ++i)
            points.Points().push_back({0.5 * i, 1000.0 + 300.0 * ((i * 7919) % 101) / 101.0});
        mdcmd::WriteCurveFile(path, points);
    }
    for (auto _ : state) {
        auto file = mdcmd::ReadCurveFile(path);
        benchmark::DoNotOptimize(file);
    }
}
BENCHMARK(BM_ReadCurveFile)->Unit(benchmark::kMillisecond);

// OnCheckForUpdates against a loopback port that takes connections and never answers: the
// caller only starts a worker. One call per repetition, each with a checker of its own, as at
// start-up; the worker is aborted and joined when the checker ends (not timed).
void BM_CheckForUpdatesReturns(benchmark::State& state)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(fd, 64);
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string address = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    UpdateGlobalSettings([](SGlobalSettings& s) { s.update_check = true; });
    SetOutputCallback([](std::int32_t, const CString&) {});
    {
        update::CUpdateChecker checker(
            [&address] {
                update::SUpdateCheckSettings s;
                s.address = address;
                s.version = CString("4.30");
                return s;
            },
            [](const CString&) {});
        for (auto _ : state)
            checker.OnCheckForUpdates();
    }
    SetOutputCallback({});
    ::close(fd);
}
BENCHMARK(BM_CheckForUpdatesReturns)->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(8);

} // namespace
