#include "foundation/Output.h"

#include "foundation/StringTable.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

struct OutputState {
    std::mutex lock; // leaf lock, never held while the callback runs
    std::shared_ptr<const OutputCallback> callback;
};

OutputState& State()
{
    static OutputState state;
    return state;
}

} // namespace

void SetOutputCallback(OutputCallback callback)
{
    std::shared_ptr<const OutputCallback> next;
    if (callback)
        next = std::make_shared<const OutputCallback>(std::move(callback));
    OutputState& state = State();
    std::lock_guard guard(state.lock);
    state.callback = std::move(next);
}

void WriteOutput(std::int32_t channel, const CString& text)
{
    std::shared_ptr<const OutputCallback> callback;
    {
        OutputState& state = State();
        std::lock_guard guard(state.lock);
        callback = state.callback;
    }
    if (callback) {
        (*callback)(channel, text);
        return;
    }
    // Debug lines are for a callback that asks for them (a test, a trace): standard output is
    // what a user running the program from a terminal reads.
    if (channel == OUTPUT_DEBUG)
        return;
    // One write per line so that lines of different threads do not mix.
    const std::string line = text.ToUtf8() + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void WriteOutputId(std::int32_t channel, std::uint32_t id)
{
    WriteOutput(channel, LoadResString(id));
}
