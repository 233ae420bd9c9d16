#include "foundation/events/IdlePass.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/Output.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/IdleProcessing.h"
#include "foundation/events/UITaskQueue.h"

#include <exception>

namespace {

void Report(const CString& text)
{
    LogMessage(LOG_SEVERE, "Idle processing: " + text.ToUtf8());
    WriteOutput(OUTPUT_APPLICATION, text);
}

template <class Work>
bool RunCaught(Work work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        Report(DescribeException(e));
    } catch (...) {
        Report(u"Unexpected error.");
    }
    return false;
}

} // namespace

void RunIdlePass()
{
    RunCaught(CEventManager::ProcessEvents);
    // The tasks after a throwing one went back to the queue: the next pass comes at once.
    if (!RunCaught(RunUITasks))
        WakeUIThread();
}
