#pragma once
// The progress window as data. Long operations report from any thread; the model answers at
// once under its lock and the window follows on the UI thread: a report made there is shown
// at once, reports of other threads are gathered into one pending UI task, so a worker that
// reports a million positions costs the UI thread a few repaints, not a million.

#include "foundation/Progress.h"
#include "platform/CString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct SProgressState {
    bool exists = false;   // the window is there (from the first report to message 1)
    bool visible = false;
    bool enabled = true;
    bool cancelEnabled = false;
    CString title;
    CString description;
    CString label2;
    std::int32_t lower = 0;
    std::int32_t upper = 100;
    std::int32_t position = 0;

    // The position inside the range (a report outside it shows the nearest end).
    std::int32_t ShownPosition() const;
};

// The window's side: shows the state. UI thread only.
class IProgressView {
public:
    virtual ~IProgressView() = default;
    virtual void ApplyProgress(const SProgressState& state) = 0;
};

class CProgressModel : public std::enable_shared_from_this<CProgressModel> {
public:
    // The two progress callbacks. Any thread.
    int OnValue(ProgressMsg msg, std::int32_t value);
    int OnText(ProgressMsg msg, const CString& text);

    SProgressState State() const;

    // The view that follows the model; null detaches it. UI thread.
    void SetView(IProgressView* view);
    // Shows the current state in the view now. UI thread.
    void Sync();

    // Installs OnValue and OnText as the process's progress callbacks.
    static void Install(const std::shared_ptr<CProgressModel>& model);
    static void Uninstall();

private:
    void Changed();

    mutable std::mutex m_lock; // guards m_state; leaf lock
    SProgressState m_state;
    std::atomic<bool> m_syncPending{false};
    IProgressView* m_view = nullptr; // UI thread
};
