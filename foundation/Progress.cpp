#include "foundation/Progress.h"

#include <memory>
#include <mutex>

namespace {

// Reports take a shared copy under the lock and call it outside, so a callback may report
// again or be replaced while it runs.
struct SProgressCallbacks {
    std::mutex mutex;
    std::shared_ptr<const ProgressValueCallback> value;
    std::shared_ptr<const ProgressTextCallback> text;
};

SProgressCallbacks& Callbacks()
{
    static SProgressCallbacks callbacks;
    return callbacks;
}

} // namespace

void SetProgressValueCallback(ProgressValueCallback callback)
{
    auto held = callback ? std::make_shared<const ProgressValueCallback>(std::move(callback)) : nullptr;
    std::lock_guard lock(Callbacks().mutex);
    Callbacks().value = std::move(held);
}

void SetProgressTextCallback(ProgressTextCallback callback)
{
    auto held = callback ? std::make_shared<const ProgressTextCallback>(std::move(callback)) : nullptr;
    std::lock_guard lock(Callbacks().mutex);
    Callbacks().text = std::move(held);
}

int ReportProgress(ProgressMsg msg, int value)
{
    std::shared_ptr<const ProgressValueCallback> callback;
    {
        std::lock_guard lock(Callbacks().mutex);
        callback = Callbacks().value;
    }
    return callback ? (*callback)(msg, value) : 0;
}

void ReportProgressText(ProgressMsg msg, const CString& text)
{
    std::shared_ptr<const ProgressTextCallback> callback;
    {
        std::lock_guard lock(Callbacks().mutex);
        callback = Callbacks().text;
    }
    if (callback)
        (*callback)(msg, text);
}
