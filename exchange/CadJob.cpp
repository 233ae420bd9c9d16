/*
 * Carries one file operation's state between its caller and the code that reads or writes.
 * Messages gather in the job's log, while read and dropped counts build up per kind until
 * ReportDropped turns them into warnings. BeginProgress has to run before ProgressDue, which
 * divides by the total it sets.
 */
#include "exchange/CadJob.h"

#include "exchange/text/TextLines.h"

#include <algorithm>
#include <climits>
#include <cstring>

CCadJob::CCadJob(const CString& path, std::stop_token stop)
    : m_path(path), m_native(path.ToUtf8()), m_stop(std::move(stop))
{
}

CString CCadJob::FileName() const
{
    const int slash = std::max(m_path.ReverseFind(u'\\'), m_path.ReverseFind(u'/'));
    return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

void CCadJob::Report(std::int32_t code, std::int32_t line)
{
    m_log.Append({m_path, code, line});
}

void CCadJob::ReportAs(const CString& file, std::int32_t code, std::int32_t line)
{
    m_log.Append({file, code, line});
}

bool CCadJob::Stopped()
{
    if (!m_stop.stop_requested())
        return false;
    if (!m_stopLogged) {
        m_stopLogged = true;
        Report(CADMSG_ABORTED);
    }
    return true;
}

void CCadJob::BeginProgress(std::int64_t total)
{
    m_progressTotal = total > 0 ? total : 1;
    m_progressLast = -1;
}

bool CCadJob::ProgressDue(std::int64_t done)
{
    // Totals beyond 2^56 would overflow the product; no file this program reads comes near.
    const std::int64_t percent = (done * 100 + m_progressTotal / 2) / m_progressTotal;
    // With a total of 200, done 1 gives (100 + 100) / 200 = 1 and is due; done 2 gives 1 again and
    // is not.
    if (percent <= m_progressLast)
        return false;
    m_progressLast = percent;
    return true;
}

CCadJob::SKindCount& CCadJob::Kind(const char* kind)
{
    // Kinds match by text, but only the pointer is kept, so the string must outlive the counts.
    for (SKindCount& k : m_kinds)
        if (std::strcmp(k.kind, kind) == 0)
            return k;
    return m_kinds.emplace_back(SKindCount{kind});
}

void CCadJob::CountRead(const char* kind, std::int64_t n)
{
    Kind(kind).read += n;
}

void CCadJob::CountDropped(const char* kind, std::int64_t n)
{
    Kind(kind).dropped += n;
}

void CCadJob::ReportDropped()
{
    auto clamp = [](std::int64_t v) { return static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX)); };
    // A kind dropped without being counted as read still gets a sensible total: 3 dropped and 0
    // read gives 3 of 3.
    for (const SKindCount& k : m_kinds)
        if (k.dropped > 0)
            m_log.Append({CString(k.kind), CADMSG_DROPPED, -1, clamp(k.dropped), clamp(std::max(k.read, k.dropped))});
    m_kinds.clear();
}

bool ReadJobFile(CCadJob& job, SFileBytes& bytes)
{
    if (job.Path().IsEmpty()) {
        job.Report(CADMSG_INVALID_PATH);
        return false;
    }
    if (!ReadFileBytes(job.NativePath(), bytes, job.StopToken())) {
        if (!job.Stopped())
            job.Report(CADMSG_CANNOT_OPEN);
        return false;
    }
    return true;
}
