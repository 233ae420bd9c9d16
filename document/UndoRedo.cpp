// The undo and redo lists of CTolmirDoc, their commands and the history model.

#include "document/DocShell.h"
#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/StringTable.h"
#include "rolling/Kaliberplan.h"

namespace {

// Runs after a record has changed lists, so views that ask for the undo text or the history rows
// find the new state. Without a shell there is nothing to refresh.
void AfterMove(CTolmirDoc& doc)
{
    if (IDocumentShell* shell = GetDocumentShell()) {
        shell->ClearProperties();
        shell->UpdateAllViews(doc, kDocViewHint);
    }
}

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0x0000FF;  // 0x00BBGGRR
constexpr std::uint32_t kBlue = 0xFF0000;

} // namespace

void CTolmirDoc::RecordChange(std::unique_ptr<CChange> change)
{
    if (!change)
        return;
    m_undo.push_back(std::move(change));
    // The redo records build on a state that the new change has replaced, so they are dropped. A
    // null change returned above and leaves them alone.
    m_redo.clear();
    SetModifiedFlag(true);
}

void CTolmirDoc::RecordCPChange(const CString& description, const SCPSnapshot& snapshot)
{
    RecordChange(std::make_unique<CCPChange>(description, this, snapshot));
}

bool CTolmirDoc::Undo()
{
    if (m_undo.empty())
        return false;
    // Moved only after it applied: a record that throws stays the newest undo record.
    m_undo.back()->Apply();
    // If push_back throws, the pointer has not been moved from and the record is still in m_undo;
    // popping first would destroy it.
    m_redo.push_back(std::move(m_undo.back()));
    m_undo.pop_back();
    SetModifiedFlag(true);
    AfterMove(*this);
    return true;
}

bool CTolmirDoc::Redo()
{
    if (m_redo.empty())
        return false;
    m_redo.back()->ApplyAgain();
    m_undo.push_back(std::move(m_redo.back()));
    m_redo.pop_back();
    SetModifiedFlag(true);
    AfterMove(*this);
    return true;
}

CString CTolmirDoc::GetUndoText() const
{
    return m_undo.empty() ? CString() : FillArgs(docstr::kUndoText, {m_undo.back()->GetText()});
}

CString CTolmirDoc::GetRedoText() const
{
    return m_redo.empty() ? CString() : FillArgs(docstr::kRedoText, {m_redo.back()->GetText()});
}

std::vector<SHistoryRow> CTolmirDoc::GetHistoryRows() const
{
    // With 3 undo and 2 redo records the rows carry 1, 2, 3, 0, 5, 4. The current row has 0, which
    // RestoreHistory ignores, and the record that Redo takes next, the back of m_redo, comes first
    // among the redo rows.
    const auto n = static_cast<std::int32_t>(m_undo.size());
    const auto m = static_cast<std::int32_t>(m_redo.size());
    std::vector<SHistoryRow> rows;
    rows.reserve(static_cast<std::size_t>(n + m + 1));
    rows.push_back({LoadResString(docstr::kInitialProject), 1, kBlack});
    for (std::int32_t i = 0; i < n; ++i) {
        const bool current = i == n - 1;
        rows.push_back({m_undo[static_cast<std::size_t>(i)]->GetText(), current ? 0 : i + 2, current ? kRed : kBlack});
    }
    for (std::int32_t j = m - 1; j >= 0; --j)
        rows.push_back({m_redo[static_cast<std::size_t>(j)]->GetText(), n + j + 1, kBlue});
    return rows;
}

void CTolmirDoc::RestoreHistory(std::int32_t value)
{
    if (value == 0)
        return;
    std::lock_guard guard(m_lock);
    const auto n = static_cast<std::int32_t>(m_undo.size());
    // With 3 undo and 2 redo records, value 5 redoes until one redo record is left, which is one
    // step, and value 4 redoes both. Value 2 undoes until one undo record is left.
    if (value > n) {
        while (static_cast<std::int32_t>(m_redo.size()) > value - n - 1)
            Redo();
    } else if (value - 1 < n) {
        while (static_cast<std::int32_t>(m_undo.size()) > value - 1)
            Undo();
    }
}
