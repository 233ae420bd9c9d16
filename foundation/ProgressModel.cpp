/*
 * Turns progress messages into one state record and keeps a view in step with it. OnValue and
 * OnText change the record under the lock, release it and call Changed, which calls Sync at once
 * on the UI thread or queues it from elsewhere. Sync hands the view a copy of the state, so the
 * view never works under the lock.
 */
#include "foundation/ProgressModel.h"

#include "foundation/OutputRouting.h"
#include "foundation/StringTable.h"
#include "foundation/events/UITaskQueue.h"

#include <algorithm>

namespace {

struct SPreset {
    ProgressMsg msg;
    std::uint32_t titleId;
    std::uint32_t descriptionId;
};

constexpr SPreset kPresets[] = {
    {PROGRESS_MASS_DISTRIBUTION, 30903, 30902},
    {PROGRESS_SCAN_PROJECTS, 30909, 30908},
    {PROGRESS_LOAD_CAD, 30901, 30900},
    {PROGRESS_SURFACES, 30905, 30904},
    {PROGRESS_WIREFRAME, 30907, 30906},
};

// English texts of the presets; the shell registers its translations over them.
const SResString kPresetStrings[] = {
    {30900, "Analyzing file"},
    {30901, "Loading CAD geometry ..."},
    {30902, "Analyzing geometry"},
    {30903, "Create mass distribution ..."},
    {30904, "Triangulation ..."},
    {30905, "Preparing surfaces ..."},
    {30906, "Wireframe ..."},
    {30907, "Preparing surfaces ..."},
    {30908, "Analyzing folder:"},
    {30909, "Scan existing Tolmir projects ..."},
};
// Evaluated for its side effect: the texts are registered during static initialization.
const bool registered = (AddResStrings(kPresetStrings), true);

const SPreset* FindPreset(ProgressMsg msg)
{
    for (const SPreset& p : kPresets)
        if (p.msg == msg)
            return &p;
    return nullptr;
}

} // namespace

std::int32_t SProgressState::ShownPosition() const
{
    // std::clamp needs lower <= upper, so an inverted range shows its lower end. In 0 to 100,
    // position 130 shows as 100.
    return upper < lower ? lower : std::clamp(position, lower, upper);
}

int CProgressModel::OnValue(ProgressMsg msg, std::int32_t value)
{
    int handled = 1;
    {
        std::lock_guard guard(m_lock);
        SProgressState& s = m_state;
        // Any value message except the end creates the window, even one answered 0 below. An end
        // without a window changes nothing and skips the view.
        if (!s.exists) {
            if (msg == PROGRESS_END)
                return 1;
            s = SProgressState();
            s.exists = true;
            s.title = u"Main";
            s.description = u"Desc";
        }
        switch (msg) {
        case PROGRESS_END:
            s = SProgressState();
            break;
        case PROGRESS_SHOW:
            s.visible = true;
            break;
        case PROGRESS_HIDE:
            s.visible = false;
            break;
        case PROGRESS_SET_UPPER:
            s.upper = value;
            break;
        case PROGRESS_SET_POS:
            s.position = value;
            break;
        case PROGRESS_POS_TO_UPPER:
            s.position = s.upper;
            break;
        default:
            if (const SPreset* preset = FindPreset(msg)) {
                s.title = LoadResString(preset->titleId);
                s.description = LoadResString(preset->descriptionId);
                s.visible = true;
                // Zero rewinds and keeps the upper bound, a positive value sets the bound and
                // keeps the position, a negative one changes neither.
                if (value == 0)
                    s.position = 0;
                else if (value > 0)
                    s.upper = value;
            } else {
                handled = 0; // the window was still created
            }
        }
    }
    // Outside the lock, because Sync calls State, which takes the same non-recursive mutex.
    Changed();
    return handled;
}

int CProgressModel::OnText(ProgressMsg msg, const CString& text)
{
    {
        std::lock_guard guard(m_lock);
        SProgressState& s = m_state;
        // Unlike values, texts never create the window.
        if (!s.exists || !s.enabled || !s.visible)
            return 0;
        switch (msg) {
        case PROGRESS_TITLE:
            s.title = text;
            break;
        case PROGRESS_DESCRIPTION:
            s.description = text;
            break;
        case PROGRESS_LABEL2:
            s.label2 = text;
            break;
        default:
            return 0;
        }
    }
    Changed();
    return 1;
}

SProgressState CProgressModel::State() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

void CProgressModel::SetView(IProgressView* view)
{
    m_view = view;
}

void CProgressModel::Sync()
{
    // Cleared before the state is read: a report that arrives after the read then queues a new
    // task. Cleared afterwards, that report could stay unshown.
    m_syncPending.store(false);
    if (m_view)
        m_view->ApplyProgress(State());
}

void CProgressModel::Changed()
{
    if (IsMainThread()) {
        Sync();
        return;
    }
    // One task at a time: the task shows the newest state whenever it runs.
    if (m_syncPending.exchange(true))
        return;
    // The weak pointer lets the model die with a task still queued. It needs a model owned by a
    // shared_ptr; otherwise it is empty and the task does nothing.
    RunOnMainThread([weak = weak_from_this()] {
        if (const std::shared_ptr<CProgressModel> model = weak.lock())
            model->Sync();
    });
}

void CProgressModel::Install(const std::shared_ptr<CProgressModel>& model)
{
    // The callbacks share ownership, so the model lives at least until they are replaced or
    // removed.
    SetProgressCallbacks([model](ProgressMsg msg, std::int32_t value) { return model->OnValue(msg, value); },
                         [model](ProgressMsg msg, const CString& text) { return model->OnText(msg, text); });
}

void CProgressModel::Uninstall()
{
    SetProgressCallbacks(nullptr, nullptr);
}
