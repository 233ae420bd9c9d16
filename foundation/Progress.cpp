/*
 * Keeps the process's two progress callbacks and hands each report to the matching one. A report
 * copies the shared pointer under the lock and calls through the copy after releasing it, so a
 * callback may itself report or exchange the callbacks without a deadlock. A replaced callback can
 * still be running on a thread that copied it earlier; the copy keeps it alive.
 */
#include "foundation/Progress.h"

#include <memory>
#include <mutex>

namespace {

struct SProgressCallbacks {
    std::mutex lock; // leaf lock, never held while a callback runs
    std::shared_ptr<const ProgressValueCallback> value;
    std::shared_ptr<const ProgressTextCallback> text;
};

SProgressCallbacks& Callbacks()
{
    static SProgressCallbacks callbacks;
    return callbacks;
}

} // namespace

void SetProgressCallbacks(ProgressValueCallback value, ProgressTextCallback text)
{
    // An empty function leaves its pointer null, which the reports answer with 0.
    std::shared_ptr<const ProgressValueCallback> v;
    std::shared_ptr<const ProgressTextCallback> t;
    if (value)
        v = std::make_shared<const ProgressValueCallback>(std::move(value));
    if (text)
        t = std::make_shared<const ProgressTextCallback>(std::move(text));
    SProgressCallbacks& c = Callbacks();
    std::lock_guard guard(c.lock);
    c.value = std::move(v);
    c.text = std::move(t);
}

int ReportProgress(ProgressMsg msg, std::int32_t value)
{
    std::shared_ptr<const ProgressValueCallback> callback;
    {
        SProgressCallbacks& c = Callbacks();
        std::lock_guard guard(c.lock);
        callback = c.value;
    }
    return callback ? (*callback)(msg, value) : 0;
}

int ReportProgressText(ProgressMsg msg, const CString& text)
{
    std::shared_ptr<const ProgressTextCallback> callback;
    {
        SProgressCallbacks& c = Callbacks();
        std::lock_guard guard(c.lock);
        callback = c.text;
    }
    return callback ? (*callback)(msg, text) : 0;
}
