#pragma once
// One CAD import or export: the file it works on, its own message log, the stop request of the
// thread it runs on, a progress throttle and the counts of what was read but could not be built.
//
// Every reader and writer takes a CCadJob&. The driver (exchange/CadImport.h) makes one per
// operation and hands its entries to the caller's log afterwards; a reader used directly (the
// STL hook of the initial contact reads on the update thread) makes its own, so two reads on
// two threads share nothing. A job is used by one thread at a time; only its log is guarded,
// because the owner may look at it while the reader appends.

#include "exchange/CadMessage.h"
#include "platform/CString.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

class CCadJob {
public:
    explicit CCadJob(const CString& path, std::stop_token stop = {});
    CCadJob(const CCadJob&) = delete;
    CCadJob& operator=(const CCadJob&) = delete;

    const CString& Path() const { return m_path; }
    // The text behind the path's last '\' or '/'.
    CString FileName() const;
    // The path in the file system's encoding.
    const std::string& NativePath() const { return m_native; }

    CCadMessageLog& Log() { return m_log; }
    // Appends {path, code, line}.
    void Report(std::int32_t code, std::int32_t line = -1);
    void ReportAs(const CString& file, std::int32_t code, std::int32_t line = -1);

    // Whether the owner asked the job to end.
    bool StopRequested() const { return m_stop.stop_requested(); }
    const std::stop_token& StopToken() const { return m_stop; }
    // At a progress point: true when the job is to end; the first time logs code 8.
    bool Stopped();

    // Progress in whole percent of `total` (rounded to the nearest): Due answers true when `done`
    // reaches a percentage above the last one answered, so a reader reports at most 101 times.
    void BeginProgress(std::int64_t total);
    bool ProgressDue(std::int64_t done);

    // What was read of a kind ("facets", "CURVE", ...) and how much of it could not be built.
    void CountRead(const char* kind, std::int64_t n = 1);
    void CountDropped(const char* kind, std::int64_t n = 1);
    // One code-26 warning per kind with something dropped, in the order the kinds were first
    // counted; the counts start again.
    void ReportDropped();

    // The text of a failure the user is to see beside the log (a failed STEP read); shown by
    // the driver's caller on its own thread after the job.
    void SetFailureText(const CString& text) { m_failureText = text; }
    const CString& FailureText() const { return m_failureText; }

private:
    struct SKindCount {
        const char* kind;
        std::int64_t read = 0;
        std::int64_t dropped = 0;
    };
    SKindCount& Kind(const char* kind);

    CString m_path;
    std::string m_native;
    CCadMessageLog m_log;
    std::stop_token m_stop;
    bool m_stopLogged = false;
    std::int64_t m_progressTotal = 0;
    std::int64_t m_progressLast = -1;
    std::vector<SKindCount> m_kinds;
    CString m_failureText;
};

struct SFileBytes;

// Reads the job's file whole into `bytes`. An empty path is code 1 (invalid path), a file that
// cannot be read code 2; a stopped read reports nothing more (the stop is logged once by the job).
bool ReadJobFile(CCadJob& job, SFileBytes& bytes);
