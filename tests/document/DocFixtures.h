#pragma once
// The project document without a shell window: a fake shell that records what the document
// asks of it, a document whose background rebuild builds nothing (so a test never waits for
// real product geometry), project files assembled record by record for any document version,
// and a temporary folder.

#include "../ArchiveBytes.h"
#include "../FileContent.h"
#include "rolling/SectionData.h" // before the plan records, which name its types
#include "../rolling/PlanArchive.h"
#include "document/DocShell.h"
#include "document/TolmirDoc.h"
#include "drawing/sheet/Schablonenbau.h"
#include "drawing/templates/Schablone.h"
#include "foundation/Output.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/DocOptions.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace doctest {

struct CFakeShell : IDocumentShell {
    std::vector<std::string> messages;
    int viewUpdates = 0;
    int cleared = 0;
    int pumps = 0;
    int quitAfterPumps = -1; // answer "quit" from this pump on
    SImportFileChoice choice;
    std::int32_t dialogCode = 0;

    void ShowMessage(const CString& text, bool) override { messages.push_back(text.ToUtf8()); }
    void UpdateAllViews(CTolmirDoc&, std::int32_t) override { ++viewUpdates; }
    void ClearProperties() override { ++cleared; }
    void TitleChanged(CCADDocEx&) override {}
    bool PumpWaitingMessages() override
    {
        ++pumps;
        return quitAfterPumps >= 0 && pumps > quitAfterPumps;
    }
    std::int32_t ImportFileDialog(SImportFileChoice& out, bool) override
    {
        out = choice;
        return dialogCode;
    }
};

// Installed for a scope.
struct SShellScope {
    CFakeShell shell;
    SShellScope() { SetDocumentShell(&shell); }
    ~SShellScope() { SetDocumentShell(nullptr); }
};

// A clock that never reaches the rebuild time: the tests decide when a pass has run (the rebuild
// thread's redraw a second after a new plan would otherwise count among a test's updates
// whenever it runs that long, as under the thread sanitizer). It still waits in real time, and
// stops when told.
class CHeldClock : public CUpdateClock {
public:
    std::int64_t NowMs() override { return std::numeric_limits<std::int64_t>::min() / 2; }
    void Wait(std::int64_t ms, CUpdateSignal& signal) override { signal.WaitFor(std::min<std::int64_t>(ms, 10)); }
};

// A document whose rebuild thread runs the given builds (none by default).
class CTestDoc : public CTolmirDoc {
public:
    std::function<void(CKaliberplan&)> build = [](CKaliberplan&) {};
    // The plan's curves and section positions in the mass distribution after a pass (off: the
    // tests of the curve commands see only their own curves).
    bool planCurves = false;
    CUpdateClock* clock = nullptr;
    // The thread uses `build`: it ends before the members do.
    ~CTestDoc() override { StopUpdateThread(); }
    // What the rebuild thread calls after a pass.
    void RedrawFromRebuild() { MakeUpdateContext().redraw(); }

protected:
    SUpdateThreadContext MakeUpdateContext() override
    {
        SUpdateThreadContext c = CTolmirDoc::MakeUpdateContext();
        c.buildProducts = [this](CKaliberplan& plan) { build(plan); };
        c.buildTools = [](CKaliberplan&) {};
        c.clock = clock;
        if (!planCurves)
            c.massDist = [](CKaliberplan&, CMassenverteilung*) { return false; };
        return c;
    }
};

// Lines written to the project channel while it lives.
struct SProjectOutput {
    std::vector<std::string> lines;
    SProjectOutput()
    {
        SetOutputCallback([this](std::int32_t channel, const CString& text) {
            if (channel == OUTPUT_PROJECT)
                lines.push_back(text.ToUtf8());
        });
    }
    ~SProjectOutput() { SetOutputCallback({}); }
    bool Has(const std::string& line) const
    {
        for (const auto& l : lines)
            if (l == line)
                return true;
        return false;
    }
};

struct STempFolder {
    std::filesystem::path path;
    STempFolder()
    {
        path = std::filesystem::temp_directory_path() /
               ("tolmir-doc-" + std::to_string(::getpid()) + "-" + std::to_string(Counter()++));
        std::filesystem::create_directories(path);
    }
    ~STempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    static std::atomic<int>& Counter()
    {
        static std::atomic<int> n {0};
        return n;
    }
};

inline std::vector<std::uint8_t> Bytes(const std::filesystem::path& path)
{
    const std::string s = FileContent(path);
    return {s.begin(), s.end()};
}

// A project file without its header's save time (magic, version, time: 12 bytes), so two saves
// of one state compare equal.
inline std::vector<std::uint8_t> WithoutSaveTime(std::vector<std::uint8_t> bytes)
{
    if (bytes.size() >= 12)
        std::fill(bytes.begin() + 4, bytes.begin() + 12, 0);
    return bytes;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Delivers what was posted so far and runs the UI tasks.
inline void Idle()
{
    CEventManager::ProcessEvents();
    RunUITasks();
}

// One object written alone at a version: a new-class record and its data. Records that hold no
// objects of their own can be put together into a file this way.
inline std::vector<std::uint8_t> ObjectRecord(const CObject& object, std::uint16_t version)
{
    CArchive ar(CArchive::store);
    ar.SetDocumentVersion(version);
    ar.WriteObject(&object);
    ar.Flush();
    return ar.GetData();
}

struct SFileSpec {
    std::uint16_t version = 282;
    std::uint16_t kind = 2;
    bool magic = true;
    STemplateLayout layout; // of the sheet record
};

// A project file of any version: header, a plan of two passes, an empty mass distribution,
// the sheet settings and the document options as that version has them.
inline std::vector<std::uint8_t> ProjectFile(const SFileSpec& spec)
{
    ArchiveBytes b;
    const std::uint16_t v = spec.version;
    if (spec.magic) {
        b.u16(0x4D53).u16(v);
        if (v >= 278)
            b.u64(1700000000);
        else if (v >= 263)
            b.u32(1700000000);
        if (v >= 263)
            b.u16(spec.kind);
    }
    plantest::SOldPlan plan;
    plan.version = v;
    const std::vector<std::uint8_t> planBytes = plantest::OldPlanBytes(plan);
    b.bytes.insert(b.bytes.end(), planBytes.begin(), planBytes.end());
    if (v != 0) {
        b.newClass("CMassenverteilung").u8(1);
        b.u64(0).u8(0); // radius 0.0, section type
        if (v >= 278)
            b.newClass("CMasListArray").u32(0).u32(1);
        else
            b.nullObject().nullObject().nullObject().nullObject();
    }
    if (v >= 258) {
        CSchablonenbau sheet;
        sheet.layout = spec.layout;
        sheet.PackLayout();
        const auto s = ObjectRecord(sheet, v);
        b.bytes.insert(b.bytes.end(), s.begin(), s.end());
    }
    if (v >= 260) {
        CDocOptions options;
        const auto o = ObjectRecord(options, v);
        b.bytes.insert(b.bytes.end(), o.begin(), o.end());
    }
    return b.bytes;
}

} // namespace doctest
